#include "korvane-app/kept/kept_parts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace korvane::state {
namespace {

// The error of a candidate record built around one part, or none when it reads.
using Test = std::function<std::optional<std::string>(const kit::JsonValue&)>;

kit::JsonValue with_member(const kit::JsonValue& obj, std::string_view key, const kit::JsonValue& v) {
  kit::JsonValue out = obj;
  out.set(key, v);
  return out;
}

kit::JsonValue without_member(const kit::JsonValue& obj, std::string_view key) {
  kit::JsonValue out = kit::JsonValue::object();
  for (std::size_t i = 0; i < obj.size(); ++i)
    if (obj.keys()[i] != key) out.set(obj.keys()[i], obj.items()[i]);
  return out;
}

void append(KeptParts& to, KeptParts&& from) {
  for (KeptPart& p : from) to.push_back(std::move(p));
}

// What tells one scalar value from another to a reader: its kind and value (its place in the
// text only shows in an error's wording).
std::optional<std::string> scalar_key(const kit::JsonValue& v) {
  if (v.is_array() || v.is_object()) return std::nullopt;
  std::string key(1, static_cast<char>(v.kind()));
  key += v.out_of_range() ? '!' : ' ';
  if (v.is_string()) return key += v.as_string();
  std::uint64_t bits = 0;
  if (v.kind() == kit::JsonKind::Float)
    bits = std::bit_cast<std::uint64_t>(v.as_f64());
  else if (!v.is_null())
    bits = v.is_bool() ? v.as_bool() : v.as_u64();
  key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  return key;
}

class Salvager {
 public:
  // `narrow`: the shape's member readers stand for the whole record's.
  Salvager(const RecordShape& shape, bool narrow) : shape_(shape), narrow_(narrow) {}

  // `x` made readable under `test` by taking out its unreadable parts (noted in `kept`), with
  // `b` the defaults at its place (nullptr: none).
  std::optional<kit::JsonValue> visit(const kit::JsonValue& x, const kit::JsonValue* b, const Test& test,
                                      KeptParts& kept) {
    if (!test(x)) return x;
    return repair(x, b, test, kept);
  }

 private:
  // The same for an `x` known not to read.
  std::optional<kit::JsonValue> repair(const kit::JsonValue& x, const kit::JsonValue* b, const Test& test,
                                       KeptParts& kept) {
    if (b && x.is_object() && b->is_object()) return visit_object(x, *b, test, kept);
    if (b && x.is_array() && b->is_array() && !path_.empty()) return visit_list(x, test, kept);
    return std::nullopt;
  }

  std::optional<kit::JsonValue> visit_object(const kit::JsonValue& x, const kit::JsonValue& b, const Test& test,
                                             KeptParts& kept) {
    KeptParts mine;
    kit::JsonValue y = x;
    const bool by_keys = narrow_ && in_lists_ == 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const std::string& key = x.keys()[i];
      const kit::JsonValue& value = x.items()[i];
      // A member the shape reads on its own is tried by itself, not inside the record.
      if (by_keys) keys_.push_back(key);
      PartError alone = by_keys ? shape_.member_error(keys_) : PartError();
      const Test sub =
          alone ? std::move(alone) : Test([&](const kit::JsonValue& c) { return test(with_member(b, key, c)); });
      if (auto error = sub(value)) {
        const kit::JsonValue* defaults = b.find(key);
        path_.push_back({key, std::nullopt, std::nullopt});
        KeptParts inner;
        if (auto fixed = repair(value, defaults, sub, inner)) {
          y.set(key, std::move(*fixed));
          append(mine, std::move(inner));
        } else {
          mine.push_back({path_, false, kept_as_stored(value, std::move(*error)), std::nullopt});
          if (defaults)
            y.set(key, *defaults);
          else
            y = without_member(y, key);
        }
        path_.pop_back();
      }
      if (by_keys) keys_.pop_back();
    }
    // A member that is missing takes its default.
    if (test(y))
      for (std::size_t i = 0; i < b.size(); ++i)
        if (!y.find(b.keys()[i])) y.set(b.keys()[i], b.items()[i]);
    if (test(y)) return std::nullopt;
    append(kept, std::move(mine));
    return y;
  }

  // An unreadable entry of a list, noted as it is met; its kept part is only made once the list
  // reads, so a list that cannot read costs no error texts.
  // A list may hold millions of them: the rare error texts and entries read with members kept
  // lie beside, by index.
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  struct Unread {
    std::size_t at;     // in the stored list
    std::size_t slot;   // where it stays as a slot of the read list, or kNone
    std::size_t error;  // its error text in `worded`, or kNone while not worded
    std::size_t inner;  // the parts kept of an entry read with members of its own kept, or kNone
  };

  std::optional<kit::JsonValue> visit_list(const kit::JsonValue& x, const Test& test, KeptParts& kept) {
    const std::string list = path_.back().key;
    const Test alone = [&](const kit::JsonValue& c) {
      kit::JsonValue one = kit::JsonValue::array();
      one.push(c);
      return test(one);
    };
    // Whether a scalar entry reads alone depends on its value only: each value is tried once.
    std::unordered_map<std::string, bool> scalar_reads;
    std::vector<std::pair<kit::JsonValue, bool>> slot_reads;
    auto reads = [&](const kit::JsonValue& e, std::optional<std::string>& error) {
      auto key = scalar_key(e);
      if (key)
        if (auto it = scalar_reads.find(*key); it != scalar_reads.end()) return it->second;
      error = alone(e);
      if (key) scalar_reads.emplace(std::move(*key), !error);
      return !error;
    };
    auto slot_reads_alone = [&](const kit::JsonValue& slot) {
      for (const auto& [v, ok] : slot_reads)
        if (v == slot) return ok;
      const bool ok = !alone(slot);
      slot_reads.emplace_back(slot, ok);
      return ok;
    };
    std::vector<Unread> unread;
    std::vector<std::string> worded;
    std::vector<KeptParts> inners;
    auto word = [&](std::optional<std::string>& error) {
      if (!error) return kNone;
      worded.push_back(std::move(*error));
      return worded.size() - 1;
    };
    kit::JsonValue y = kit::JsonValue::array();
    ++in_lists_;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const kit::JsonValue& e = x.items()[i];
      std::optional<std::string> error;
      if (reads(e, error)) {
        y.push(e);
        continue;
      }
      if (auto slot = shape_.slot_default ? shape_.slot_default(list, i) : std::nullopt;
          slot && slot_reads_alone(*slot)) {
        unread.push_back({i, y.size(), word(error), kNone});
        y.push(std::move(*slot));
        continue;
      }
      std::optional<kit::JsonValue> fixed;
      KeptParts inner;
      if (shape_.entry_defaults && e.is_object()) {
        // An entry whose identifying members read keeps its other members one by one.
        if (auto defaults = shape_.entry_defaults(list, e); defaults && !alone(*defaults)) {
          const kit::JsonValue* id = e.find("id");
          path_.push_back({{}, y.size(), id ? std::optional<kit::JsonValue>(*id) : std::nullopt});
          fixed = repair(e, &*defaults, alone, inner);
          path_.pop_back();
        }
      }
      if (fixed) {
        y.push(std::move(*fixed));
        inners.push_back(std::move(inner));
        unread.push_back({i, kNone, kNone, inners.size() - 1});
      } else {
        unread.push_back({i, kNone, word(error), kNone});
      }
    }
    --in_lists_;
    if (test(y)) return std::nullopt;
    for (Unread& u : unread) {
      if (u.inner != kNone) {
        append(kept, std::move(inners[u.inner]));
        continue;
      }
      const kit::JsonValue& e = x.items()[u.at];
      std::string error = u.error != kNone ? std::move(worded[u.error]) : alone(e).value_or(std::string());
      if (u.slot == kNone) {
        kept.push_back({path_, true, kept_as_stored(e, std::move(error), u.at), std::nullopt});
        continue;
      }
      path_.push_back({{}, u.slot, std::nullopt});
      kept.push_back({path_, false, kept_as_stored(e, std::move(error)), std::nullopt});
      path_.pop_back();
    }
    return y;
  }

  const RecordShape& shape_;
  const bool narrow_;
  std::vector<KeptStep> path_;
  // The keys down to the member being read while no list lies on the way.
  std::vector<std::string> keys_;
  int in_lists_ = 0;
};

// The id of a list entry: its own member, or that of the one record it tags (a shape's).
const kit::JsonValue* entry_id(const kit::JsonValue& e) {
  if (!e.is_object()) return nullptr;
  if (const kit::JsonValue* id = e.find("id")) return id;
  return e.size() == 1 && e.items()[0].is_object() ? e.items()[0].find("id") : nullptr;
}

// The value at `path` (its first `n` steps) under `root`, or nullptr.
kit::JsonValue* locate(kit::JsonValue& root, const std::vector<KeptStep>& path, std::size_t n) {
  kit::JsonValue* at = &root;
  for (std::size_t s = 0; s < n && at; ++s) {
    const KeptStep& step = path[s];
    if (!step.index) {
      at = at->is_object() ? const_cast<kit::JsonValue*>(at->find(step.key)) : nullptr;
      continue;
    }
    if (!at->is_array()) return nullptr;
    auto items = at->items();
    if (step.id) {
      auto it = std::find_if(items.begin(), items.end(), [&](const kit::JsonValue& e) {
        const kit::JsonValue* id = entry_id(e);
        return id && *id == *step.id;
      });
      at = it == items.end() ? nullptr : &*it;
    } else {
      at = *step.index < items.size() ? &items[*step.index] : nullptr;
    }
  }
  return at;
}

void keep_unknown_at(const kit::JsonValue& v, const kit::JsonValue& written, std::vector<KeptStep>& path,
                     KeptParts& kept);

// The entries of a stored list and of its written form: an entry with an id meets the written
// one of that id, one without meets the same place while no entry was left out.
// A text that names an id of the kinds lists use (a string or an integer); none for others.
std::optional<std::string> id_key(const kit::JsonValue& id) {
  if (id.is_string()) return "s" + id.as_string();
  if (id.is_integer()) return (id.kind() == kit::JsonKind::Int ? "i" : "u") + std::to_string(id.as_u64());
  return std::nullopt;
}

void keep_unknown_in_list(const kit::JsonValue& v, const kit::JsonValue& written, std::vector<KeptStep>& path,
                          KeptParts& kept) {
  const auto items = written.items();
  // The written entries by id, found once: a list of many drawings costs its length, not its square.
  std::map<std::string, std::size_t> by_id;
  for (std::size_t k = 0; k < items.size(); ++k)
    if (const kit::JsonValue* wid = entry_id(items[k]))
      if (auto key = id_key(*wid)) by_id.emplace(std::move(*key), k);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const kit::JsonValue& e = v.items()[i];
    if (!e.is_object()) continue;
    const kit::JsonValue* id = entry_id(e);
    std::size_t at = i;
    if (id) {
      if (auto key = id_key(*id)) {
        const auto hit = by_id.find(*key);
        at = hit == by_id.end() ? items.size() : hit->second;
      } else {
        auto it = std::find_if(items.begin(), items.end(), [&](const kit::JsonValue& w) {
          const kit::JsonValue* wid = entry_id(w);
          return wid && *wid == *id;
        });
        at = static_cast<std::size_t>(it - items.begin());
      }
    } else if (v.size() != items.size()) {
      continue;
    }
    if (at >= items.size() || !items[at].is_object()) continue;
    path.push_back({{}, at, id ? std::optional<kit::JsonValue>(*id) : std::nullopt});
    keep_unknown_at(e, items[at], path, kept);
    path.pop_back();
  }
}

void keep_unknown_at(const kit::JsonValue& v, const kit::JsonValue& written, std::vector<KeptStep>& path,
                     KeptParts& kept) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string& key = v.keys()[i];
    const kit::JsonValue& value = v.items()[i];
    path.push_back({key, std::nullopt, std::nullopt});
    if (const kit::JsonValue* known = written.find(key)) {
      if (value.is_object() && known->is_object()) keep_unknown_at(value, *known, path, kept);
      if (value.is_array() && known->is_array()) keep_unknown_in_list(value, *known, path, kept);
    } else {
      kept.push_back({path, false, kept_as_stored(value, "unknown member `" + key + "`"), std::nullopt});
    }
    path.pop_back();
  }
}

}  // namespace

void keep_unknown_members(const kit::JsonValue& v, const kit::JsonValue& written, KeptParts& kept) {
  if (!v.is_object() || !written.is_object()) return;
  std::vector<KeptStep> path;
  keep_unknown_at(v, written, path, kept);
}

std::optional<Salvaged> salvage_record(const kit::JsonValue& v, const RecordShape& shape) {
  // A member reader stands for the record's only where the defaults read, as it assumes.
  Salvager salvager(shape, shape.member_error && !shape.error(shape.defaults));
  KeptParts kept;
  auto readable = salvager.visit(v, &shape.defaults, shape.error, kept);
  if (!readable) return std::nullopt;
  return Salvaged{std::move(*readable), std::move(kept)};
}

void note_taken_values(KeptParts& kept, const kit::JsonValue& written) {
  for (KeptPart& p : kept) {
    if (p.entry) continue;
    const kit::JsonValue* at = locate(const_cast<kit::JsonValue&>(written), p.path, p.path.size());
    p.took = at ? std::optional<kit::JsonValue>(*at) : std::nullopt;
  }
}

void put_back_kept_parts(kit::JsonValue& written, const KeptParts& kept) {
  // Members first: their places in a list do not count the entries set aside from it.
  for (const KeptPart& p : kept) {
    if (p.entry || p.path.empty()) continue;
    if (p.path.back().index) {
      // A slot of a list: back while it holds what it took.
      kit::JsonValue* slot = locate(written, p.path, p.path.size());
      if (slot && p.took && *slot == *p.took) *slot = p.stored.raw;
      continue;
    }
    kit::JsonValue* parent = locate(written, p.path, p.path.size() - 1);
    if (!parent || !parent->is_object()) continue;
    const std::string& key = p.path.back().key;
    const kit::JsonValue* now = parent->find(key);
    // A value the user set since the read wins.
    if (p.took ? (now && *now == *p.took) : !now) parent->set(key, p.stored.raw);
  }
  for (const KeptPart& p : kept) {
    if (!p.entry) continue;
    kit::JsonValue* list = locate(written, p.path, p.path.size());
    if (!list || !list->is_array()) continue;
    kit::JsonValue out = kit::JsonValue::array();
    out.reserve(list->size() + 1);
    const std::size_t at = std::min(p.stored.at, list->size());
    for (std::size_t i = 0; i <= list->size(); ++i) {
      if (i == at) out.push(p.stored.raw);
      if (i < list->size()) out.push(std::move(list->items()[i]));
    }
    *list = std::move(out);
  }
}

}  // namespace korvane::state
