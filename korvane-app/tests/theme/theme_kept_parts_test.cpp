// One unreadable palette entry, member or custom colour of a stored theme, or a later build's
// member or colour key, costs that alone: the start applies the rest of the theme, the save
// writes the stored text back at its place, and a second start and save write the same bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::ui {
namespace theme_kept_parts {

namespace fs = std::filesystem;

kit::JsonValue tree(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v) << v.error().to_string() << ": " << text;
  return v ? std::move(*v).to_tree() : kit::JsonValue();
}

// The value at `key` under `parent` (an object member, or an array element by index).
const kit::JsonValue* child(const kit::JsonValue& parent, const std::string& key) {
  if (parent.is_array()) {
    const std::size_t i = std::stoul(key);
    return i < parent.size() ? &parent.items()[i] : nullptr;
  }
  return parent.is_object() ? parent.find(key) : nullptr;
}

const kit::JsonValue* at_path(const kit::JsonValue& doc, const std::vector<std::string>& path) {
  const kit::JsonValue* v = &doc;
  for (const std::string& key : path)
    if (!(v = child(*v, key))) return nullptr;
  return v;
}

// `doc` with the value at `path` set to `value`; an empty `value` takes an object member out.
kit::JsonValue with_value(const kit::JsonValue& doc, const std::vector<std::string>& path,
                          const kit::JsonValue* value) {
  if (path.empty()) return value ? *value : kit::JsonValue();
  const std::string& key = path.front();
  const std::vector<std::string> rest(path.begin() + 1, path.end());
  kit::JsonValue out = doc.is_array() ? kit::JsonValue::array() : kit::JsonValue::object();
  bool placed = false;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const bool here = doc.is_array() ? std::to_string(i) == key : doc.keys()[i] == key;
    const kit::JsonValue& item = doc.items()[i];
    if (!here) {
      doc.is_array() ? out.push(item) : out.set(doc.keys()[i], item);
      continue;
    }
    placed = true;
    if (!rest.empty() || value) {
      kit::JsonValue next = with_value(item, rest, value);
      doc.is_array() ? out.push(std::move(next)) : out.set(key, std::move(next));
    }
  }
  if (!placed && value) out.set(key, with_value(kit::JsonValue::object(), rest, value));
  return out;
}

// The text of a value without white space (no case has it inside a string), numbers beyond
// the double range as they were written.
std::string text_of(const kit::JsonValue& v) {
  kit::JsonValue copy = v;
  copy.write_source_texts();
  std::string text = kit::to_json_text(copy);
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

// A Custom theme unlike the default one in every field.
ThemeColors stored_theme() {
  ThemeColors t = default_theme();
  theme_colors_for_preset(t, 7);
  t.preset = ThemePreset::Custom;
  t.custom_colors.accent = premultiply({12, 34, 56, 255});
  t.live() = t.custom_colors;
  t.indicator_palette = {premultiply({1, 2, 3, 255}), premultiply({4, 5, 6, 255}), premultiply({7, 8, 9, 255})};
  t.drawing_color = premultiply({200, 100, 50, 255});
  t.crosshair_style = CrosshairStyle::DotOnly;
  return t;
}

class ThemeKeptParts : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane-theme-kept-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "korvane");
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_)
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  fs::path file() const { return dir_ / "korvane" / "theme.json"; }
  std::string file_text() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void put(const std::string& text) const { std::ofstream(file(), std::ios::binary | std::ios::trunc) << text; }
  // The stored theme's file with `value` at `path`.
  std::string stored_with(const std::vector<std::string>& path, const std::string& value) const {
    const kit::JsonValue v = tree(value);
    return kit::to_json_text(with_value(tree(stored_text_), path, &v), kit::JsonStyle::Pretty);
  }

  fs::path dir_;
  std::optional<std::string> saved_;
  std::string stored_text_ = [] {
    std::string out;
    write_persisted_theme_pretty(out, persisted_theme_from_theme(stored_theme()));
    return out;
  }();
};

TEST_F(ThemeKeptParts, OneBadPartCostsItselfAloneAndGoesBackAtItsPlace) {
  const ThemeColors defaults = default_theme();
  const ThemeColors stored = stored_theme();
  struct Case {
    const char* what;
    std::vector<std::string> path;
    std::string value;
  };
  const Case cases[] = {
      {"a palette colour's name", {"indicator_palette", "1"}, R"("red")"},
      {"a palette entry of a wrong type", {"indicator_palette", "0"}, R"({"r":1})"},
      {"a palette component beyond the double range", {"indicator_palette", "2"}, "[1e400,0,0,255]"},
      {"a palette entry beyond the double range", {"indicator_palette", "1"}, "1e400"},
      {"a custom colour's name", {"custom_colors", "accent"}, R"("red")"},
      {"a later build's colour key", {"custom_colors", "glow"}, "[1,2,3,4]"},
      {"a later build's member", {"window_tint"}, R"({"alpha":0.5,"mode":["soft"]})"},
      {"a later build's crosshair", {"crosshair_style"}, R"("Laser")"},
      {"a custom colour of 50,000 numbers (the file a little below its cap)",
       {"custom_colors", "accent"},
       [] {
         std::string list = "[";
         for (int i = 0; i < 50'000; ++i) list += std::to_string(i % 256) + (i % 7 ? ".5," : ",");
         list.back() = ']';
         return list;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = stored_with(c.path, c.value);
    put(text);
    auto loaded = load_theme();
    if (!loaded) {
      ADD_FAILURE() << "not read: " << text;
      continue;
    }

    // The rest of the theme applies; the bad part takes its default.
    const bool palette = c.path.front() == "indicator_palette";
    const bool accent = c.path.back() == "accent";
    const bool crosshair = c.path.front() == "crosshair_style";
    EXPECT_EQ(loaded->preset, ThemePreset::Custom);
    EXPECT_EQ(loaded->drawing_color, stored.drawing_color);
    EXPECT_EQ(loaded->crosshair_style, crosshair ? CrosshairStyle::Cross : stored.crosshair_style);
    EXPECT_EQ(loaded->accent, accent ? defaults.custom_colors.accent : stored.accent);
    EXPECT_EQ(loaded->bg1, stored.bg1);
    ASSERT_EQ(loaded->indicator_palette.size(), stored.indicator_palette.size());
    for (std::size_t i = 0; i < stored.indicator_palette.size(); ++i)
      EXPECT_EQ(loaded->indicator_palette[i],
                palette && std::to_string(i) == c.path[1] ? defaults.indicator_palette[i] : stored.indicator_palette[i])
          << i;

    // The save writes the stored text back at its place and everything else as stored.
    save_theme(*loaded);
    const std::string first = file_text();
    const kit::JsonValue saved = tree(first);
    const kit::JsonValue* back = at_path(saved, c.path);
    EXPECT_TRUE(back && text_of(*back) == text_of(tree(c.value))) << first;
    const kit::JsonValue* was = at_path(tree(stored_text_), c.path);
    EXPECT_EQ(with_value(saved, c.path, was), tree(stored_text_)) << first;

    // A second start and save write the same bytes.
    auto again = load_theme();
    ASSERT_TRUE(again);
    save_theme(*again);
    EXPECT_EQ(file_text(), first);
  }
}

TEST_F(ThemeKeptParts, AValueTheUserSetsWinsOverTheKeptText) {
  std::string text = stored_with({"indicator_palette", "1"}, R"("red")");
  const kit::JsonValue blue = tree(R"("blue")");
  text = kit::to_json_text(with_value(tree(text), {"custom_colors", "accent"}, &blue));
  put(text);
  auto loaded = load_theme();
  ASSERT_TRUE(loaded);
  loaded->indicator_palette[1] = premultiply({90, 91, 92, 255});
  loaded->custom_colors.accent = premultiply({93, 94, 95, 255});
  save_theme(*loaded);
  const kit::JsonValue saved = tree(file_text());
  EXPECT_EQ(text_of(*at_path(saved, {"indicator_palette", "1"})), "[90,91,92,255]");
  EXPECT_EQ(text_of(*at_path(saved, {"custom_colors", "accent"})), "[93,94,95,255]");
  EXPECT_EQ(text_of(*at_path(saved, {"indicator_palette", "0"})), "[1,2,3,255]");
}

// The value form (the state snapshot's "theme", a saved theme's payload) reads and writes the same.
TEST_F(ThemeKeptParts, TheValueFormKeepsTheBadPartToo) {
  kit::JsonValue stored = persisted_theme_to_value(persisted_theme_from_theme(stored_theme()));
  const kit::JsonValue red = tree(R"("red")");
  const kit::JsonValue later = tree("[9,9,9,9]");
  stored = with_value(with_value(stored, {"indicator_palette", "2"}, &red), {"custom_colors", "glow"}, &later);
  auto record = stored_theme_from_value(stored);
  ASSERT_TRUE(record) << record.error().to_string();
  EXPECT_EQ(persisted_theme_to_value(*record), stored);
  const ThemeColors applied = theme_from_persisted(*record);
  EXPECT_EQ(applied.indicator_palette[1], stored_theme().indicator_palette[1]);
  EXPECT_EQ(persisted_theme_to_value(persisted_theme_from_theme(applied)), stored);
  // The strict reader still refuses it.
  EXPECT_FALSE(persisted_theme_from_value(stored));
}

}  // namespace theme_kept_parts
}  // namespace korvane::ui
