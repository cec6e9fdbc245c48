#pragma once
// A table of stored files, each the settled file of a base state with one member or list entry
// made unreadable: started and saved, the file must hold that text at its place and everything
// else as it was; started and saved again, the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::app::testing {

inline std::string slurp_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline kit::JsonValue json_tree(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v) << v.error().to_string() << ": " << text;
  return v ? std::move(*v).to_tree() : kit::JsonValue();
}

struct LossCase {
  const char* what;
  std::vector<std::string> path;                    // down to the member (a number is a list's place)
  std::string value;                                // JSON text; empty: the member taken out
  bool insert = false;                              // put in as a new entry at the path's last place
  std::optional<std::string> saved = std::nullopt;  // what the save writes there, when not `value`
  std::function<void(kit::JsonValue&)> also = {};   // what else the save writes, on the expected file
};

// The value at `path` under `doc` (a number steps into a list), or nullptr.
inline kit::JsonValue* value_at(kit::JsonValue& doc, const std::vector<std::string>& path, std::size_t n) {
  kit::JsonValue* v = &doc;
  for (std::size_t i = 0; i < n && v; ++i) {
    if (v->is_array()) {
      const std::size_t at = std::stoul(path[i]);
      v = at < v->size() ? &v->items()[at] : nullptr;
    } else {
      v = v->is_object() ? const_cast<kit::JsonValue*>(v->find(path[i])) : nullptr;
    }
  }
  return v;
}

// `doc` with the case's change; `value` stands in for the case's value text.
inline void apply_loss_case(kit::JsonValue& doc, const LossCase& c, const std::string& value) {
  kit::JsonValue* parent = value_at(doc, c.path, c.path.size() - 1);
  ASSERT_NE(parent, nullptr) << c.what;
  const std::string& last = c.path.back();
  if (parent->is_array()) {
    const std::size_t at = std::stoul(last);
    kit::JsonValue out = kit::JsonValue::array();
    for (std::size_t i = 0; i <= parent->size(); ++i) {
      if (i == at) {
        if (c.insert)
          out.push(json_tree(value));
        else if (i < parent->size())
          out.push(json_tree(value));
      }
      if (i < parent->size() && !(i == at && !c.insert)) out.push(parent->items()[i]);
    }
    *parent = std::move(out);
  } else if (value.empty()) {
    kit::JsonValue out = kit::JsonValue::object();
    for (std::size_t i = 0; i < parent->size(); ++i)
      if (parent->keys()[i] != last) out.set(parent->keys()[i], parent->items()[i]);
    *parent = std::move(out);
  } else {
    parent->set(last, json_tree(value));
  }
}

// Runs each case: `start_and_save` starts the program from the file and saves it.
template <class StartAndSave>
void run_loss_table(const std::filesystem::path& file, const std::string& base, const std::vector<LossCase>& cases,
                    StartAndSave&& start_and_save) {
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.what);
    kit::JsonValue stored = json_tree(base);
    apply_loss_case(stored, c, c.value);
    kit::JsonValue expected = json_tree(base);
    apply_loss_case(expected, c, c.saved.value_or(c.value));
    if (c.also) c.also(expected);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << kit::to_json_text(stored, kit::JsonStyle::Pretty);
    }
    start_and_save();
    const std::string first = slurp_file(file);
    const kit::JsonValue saved = json_tree(first);
    EXPECT_TRUE(saved == expected) << "saved:\n"
                                   << first << "\nexpected:\n"
                                   << kit::to_json_text(expected, kit::JsonStyle::Pretty);
    start_and_save();
    EXPECT_EQ(slurp_file(file), first) << "a second round wrote other bytes";
  }
}

}  // namespace korvane::app::testing
