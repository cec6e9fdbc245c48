#include "korvane-app/kept/kept_parts.h"

#include "korvane-core/kit/json_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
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

// A text that tells one id from another: a scalar's key, a container's text.
std::string id_text(const kit::JsonValue& id) {
  if (auto key = scalar_key(id)) return std::move(*key);
  return kit::to_json_text(id);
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
    // How many entries of `y` hold each id, counted up to its end as an entry needs its own.
    std::map<std::string, std::size_t> ids_in_y;
    std::size_t counted = 0;
    auto nth_of = [&](const kit::JsonValue& id) {
      for (; counted < y.size(); ++counted)
        if (const kit::JsonValue* other = kept_entry_id(y.items()[counted])) ++ids_in_y[id_text(*other)];
      const auto it = ids_in_y.find(id_text(id));
      return it == ids_in_y.end() ? std::size_t{0} : it->second;
    };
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
          path_.push_back({{}, y.size(), id ? std::optional<kit::JsonValue>(*id) : std::nullopt, id ? nth_of(*id) : 0});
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

void append_step_key(std::string& out, const KeptStep& step) {
  const auto put = [&](char tag, std::string_view text) {
    out += tag;
    out += std::to_string(text.size());
    out += ':';
    out += text;
  };
  if (!step.index) return put('k', step.key);
  if (step.id) {
    put('i', id_text(*step.id));
    out += std::to_string(step.nth);
  } else {
    out += 'n';
    out += std::to_string(*step.index);
  }
  out += ';';
}

std::string step_key(const KeptStep& step) {
  std::string out;
  append_step_key(out, step);
  return out;
}

// The entries of a list by id, found once: a list of many drawings costs its length, not its
// square, however many of its entries a walk looks up.
class EntriesById {
 public:
  explicit EntriesById(std::span<const kit::JsonValue> items) {
    for (std::size_t k = 0; k < items.size(); ++k)
      if (const kit::JsonValue* id = kept_entry_id(items[k])) places_[id_text(*id)].push_back(k);
  }
  // The place of the entry `nth` among those with this id (`text`: its id_text), or none.
  std::optional<std::size_t> find(const std::string& text, std::size_t nth) const {
    const auto it = places_.find(text);
    if (it == places_.end() || nth >= it->second.size()) return std::nullopt;
    return it->second[nth];
  }
  // The entry at `k` now holds `now` where it held `was`.
  void changed(std::size_t k, const kit::JsonValue* was, const kit::JsonValue* now) {
    if (was) {
      auto& of = places_[id_text(*was)];
      of.erase(std::remove(of.begin(), of.end(), k), of.end());
    }
    if (now) {
      auto& of = places_[id_text(*now)];
      of.insert(std::lower_bound(of.begin(), of.end(), k), k);
    }
  }

 private:
  std::map<std::string, std::vector<std::size_t>> places_;
};

// One node of a walk down the kept parts' paths.
class WalkNode {
 public:
  explicit WalkNode(kit::JsonValue& node) : node_(node) {}
  kit::JsonValue& value() { return node_; }
  // The child one step leads to, or nullptr.
  kit::JsonValue* child(const KeptStep& step) {
    if (!step.index) return node_.is_object() ? const_cast<kit::JsonValue*>(node_.find(step.key)) : nullptr;
    if (!node_.is_array()) return nullptr;
    std::optional<std::size_t> at;
    if (step.id) {
      if (!by_id_) by_id_.emplace(node_.items());
      at = by_id_->find(id_text(*step.id), step.nth);
    } else if (*step.index < node_.size()) {
      at = *step.index;
    }
    return at ? &node_.items()[*at] : nullptr;
  }
  // Replaces the child `at` (from child()) with `v`; what lay below it is not walked into.
  void replace(const KeptStep& step, kit::JsonValue* at, const kit::JsonValue& v) {
    if (by_id_) {
      const std::size_t k = static_cast<std::size_t>(at - node_.items().data());
      const kit::JsonValue* was = kept_entry_id(*at);
      std::optional<kit::JsonValue> before = was ? std::optional<kit::JsonValue>(*was) : std::nullopt;
      *at = v;
      by_id_->changed(k, before ? &*before : nullptr, kept_entry_id(*at));
    } else {
      *at = v;
    }
    replaced_.insert(step_key(step));
  }
  void set(const KeptStep& step, const kit::JsonValue& v) {
    node_.set(step.key, v);
    replaced_.insert(step_key(step));
  }
  bool was_replaced(const std::string& key) const { return replaced_.contains(key); }

 private:
  kit::JsonValue& node_;
  std::optional<EntriesById> by_id_;
  std::set<std::string> replaced_;
};

constexpr std::size_t kNoStop = std::numeric_limits<std::size_t>::max();

// Follows each part's path from `root` to the node its first stop(part) steps lead to
// (kNoStop: none) and calls act(parts, node) once at each such node with the parts that stop
// there, in their order: every path is walked once and each list indexed once, whatever the
// number of parts. `act` runs before the walk goes below the node (a child it replaced is not
// gone into), or with `after` once it came back (the walk below met the node as it was).
template <class Stop, class Act>
void walk_kept_paths(kit::JsonValue& root, const KeptParts& kept, Stop&& stop, Act&& act, bool after) {
  using Refs = std::vector<std::size_t>;
  const auto visit = [&](auto& self, kit::JsonValue& value, const Refs& parts, std::size_t depth) -> void {
    WalkNode node(value);
    Refs here;
    std::map<std::string, Refs> below;
    for (std::size_t i : parts) {
      if (stop(kept[i]) == depth)
        here.push_back(i);
      else
        below[step_key(kept[i].path[depth])].push_back(i);
    }
    if (!after && !here.empty()) act(here, node);
    for (const auto& [key, group] : below) {
      if (node.was_replaced(key)) continue;
      if (kit::JsonValue* child = node.child(kept[group.front()].path[depth])) self(self, *child, group, depth + 1);
    }
    if (after && !here.empty()) act(here, node);
  };
  Refs all;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (const std::size_t n = stop(kept[i]); n != kNoStop && n <= kept[i].path.size()) all.push_back(i);
  if (!all.empty()) visit(visit, root, all, 0);
}

// Set-aside entries put back into `list`, each at its stored place among the entries before it
// (past the end: at the end), in the order kept.
void insert_entries(kit::JsonValue& list, const KeptParts& kept, const std::vector<std::size_t>& parts) {
  const std::size_t n = list.size();
  // Where each lands: ever later ones (the rule) are laid out in one pass.
  std::vector<std::size_t> lands;
  lands.reserve(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) lands.push_back(std::min(kept[parts[k]].stored.at, n + k));
  if (std::ranges::adjacent_find(lands, std::greater_equal<>()) != lands.end()) {
    for (std::size_t k = 0; k < parts.size(); ++k) {
      kit::JsonValue out = kit::JsonValue::array();
      out.reserve(list.size() + 1);
      const std::size_t at = std::min(kept[parts[k]].stored.at, list.size());
      for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == at) out.push(kept[parts[k]].stored.raw);
        if (i < list.size()) out.push(std::move(list.items()[i]));
      }
      list = std::move(out);
    }
    return;
  }
  kit::JsonValue out = kit::JsonValue::array();
  out.reserve(n + parts.size());
  std::size_t next = 0, from = 0;
  for (std::size_t at = 0; at < n + parts.size(); ++at) {
    if (next < parts.size() && lands[next] == at)
      out.push(kept[parts[next++]].stored.raw);
    else
      out.push(std::move(list.items()[from++]));
  }
  list = std::move(out);
}

// Where the salvage set entries of each list aside (by kept_path_key), in stored places.
using SetAsidePlaces = std::map<std::string, std::vector<std::size_t>>;

struct UnknownWalk {
  const SetAsidePlaces& aside;
  std::vector<KeptStep> path;
  KeptParts& kept;
};

void keep_unknown_at(const kit::JsonValue& v, const kit::JsonValue& written, UnknownWalk& w);

// The entries of a stored list and of its written form: an entry with an id meets the written
// one of that id (the nth of that id the nth), one without meets the same place among the
// entries the read kept while none other was left out.
void keep_unknown_in_list(const kit::JsonValue& v, const kit::JsonValue& written, UnknownWalk& w) {
  const auto items = written.items();
  static const std::vector<std::size_t> kNone;
  const auto aside_it = w.aside.empty() ? w.aside.end() : w.aside.find(kept_path_key(w.path));
  const std::vector<std::size_t>& aside = aside_it == w.aside.end() ? kNone : aside_it->second;
  const std::size_t read =
      v.size() - static_cast<std::size_t>(std::ranges::count_if(aside, [&](std::size_t at) { return at < v.size(); }));
  std::optional<EntriesById> by_id;
  std::map<std::string, std::size_t> seen;
  auto next_aside = aside.begin();
  std::size_t skipped = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    while (next_aside != aside.end() && *next_aside < i) ++next_aside;
    if (next_aside != aside.end() && *next_aside == i) {
      ++skipped;  // kept whole, with whatever it holds
      continue;
    }
    const kit::JsonValue& e = v.items()[i];
    const kit::JsonValue* id = kept_entry_id(e);
    std::optional<std::size_t> at;
    std::size_t nth = 0;
    if (id) {
      std::string text = id_text(*id);
      nth = seen[text]++;
      if (!by_id) by_id.emplace(items);
      at = by_id->find(text, nth);
    } else if (read == items.size()) {
      at = i - skipped;
    }
    if (!e.is_object() || !at || *at >= items.size() || !items[*at].is_object()) continue;
    w.path.push_back({{}, *at, id ? std::optional<kit::JsonValue>(*id) : std::nullopt, nth});
    keep_unknown_at(e, items[*at], w);
    w.path.pop_back();
  }
}

void keep_unknown_at(const kit::JsonValue& v, const kit::JsonValue& written, UnknownWalk& w) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string& key = v.keys()[i];
    const kit::JsonValue& value = v.items()[i];
    w.path.push_back({key, std::nullopt, std::nullopt});
    if (const kit::JsonValue* known = written.find(key)) {
      if (value.is_object() && known->is_object()) keep_unknown_at(value, *known, w);
      if (value.is_array() && known->is_array()) keep_unknown_in_list(value, *known, w);
    } else {
      w.kept.push_back({w.path, false, kept_as_stored(value, "unknown member `" + key + "`"), std::nullopt});
    }
    w.path.pop_back();
  }
}

}  // namespace

void keep_unknown_members(const kit::JsonValue& v, const kit::JsonValue& written, KeptParts& kept) {
  if (!v.is_object() || !written.is_object()) return;
  // A list the salvage left entries out of meets its written form past them.
  SetAsidePlaces aside;
  for (const KeptPart& p : kept)
    if (p.entry) aside[kept_path_key(p.path)].push_back(p.stored.at);
  for (auto& [list, places] : aside) std::ranges::sort(places);
  UnknownWalk w{aside, {}, kept};
  keep_unknown_at(v, written, w);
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
  for (KeptPart& p : kept)
    if (!p.entry) p.took.reset();
  walk_kept_paths(
      const_cast<kit::JsonValue&>(written), kept, [](const KeptPart& p) { return p.entry ? kNoStop : p.path.size(); },
      [&](const std::vector<std::size_t>& parts, WalkNode& node) {
        for (std::size_t i : parts) kept[i].took = node.value();
      },
      false);
}

void put_back_kept_parts(kit::JsonValue& written, const KeptParts& kept) {
  // Members first: their places in a list do not count the entries set aside from it.
  walk_kept_paths(
      written, kept, [](const KeptPart& p) { return p.entry || p.path.empty() ? kNoStop : p.path.size() - 1; },
      [&](const std::vector<std::size_t>& parts, WalkNode& node) {
        for (std::size_t i : parts) {
          const KeptPart& p = kept[i];
          const KeptStep& last = p.path.back();
          if (last.index) {
            // A slot of a list: back while it holds what it took.
            kit::JsonValue* slot = node.child(last);
            if (slot && p.took && *slot == *p.took) node.replace(last, slot, p.stored.raw);
            continue;
          }
          if (!node.value().is_object()) continue;
          const kit::JsonValue* now = node.value().find(last.key);
          // A value the user set since the read wins.
          if (p.took ? (now && *now == *p.took) : !now) node.set(last, p.stored.raw);
        }
      },
      false);
  walk_kept_paths(
      written, kept, [](const KeptPart& p) { return p.entry ? p.path.size() : kNoStop; },
      [&](const std::vector<std::size_t>& parts, WalkNode& node) {
        if (node.value().is_array()) insert_entries(node.value(), kept, parts);
      },
      true);
}

std::string kept_path_key(std::span<const KeptStep> path) {
  std::string out;
  for (const KeptStep& step : path) append_step_key(out, step);
  return out;
}

const kit::JsonValue* kept_entry_id(const kit::JsonValue& e) {
  if (!e.is_object()) return nullptr;
  if (const kit::JsonValue* id = e.find("id")) return id;
  return e.size() == 1 && e.items()[0].is_object() ? e.items()[0].find("id") : nullptr;
}

}  // namespace korvane::state
