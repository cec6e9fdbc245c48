#pragma once
// Lists and maps of stored entries where one unreadable entry must not cost the others:
// the readable entries are kept, each unreadable one is set aside as it was stored (with
// its error) and written back unchanged by the next save: what its value tree drops (the
// earlier members of a repeated key, the digits of a number beyond the double range) goes
// back as the source text the parser kept for it.

#include <cstddef>
#include <expected>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {

struct SetAside {
  kit::JsonValue raw;
  std::string error;
  // Its place in the stored list, so a save writes it back there; by default after the entries.
  std::size_t at = std::numeric_limits<std::size_t>::max();
  friend bool operator==(const SetAside&, const SetAside&) = default;
};

// An entry set aside, to be written back with the source text its value kept.
inline SetAside kept_as_stored(const kit::JsonValue& v, std::string error,
                               std::size_t at = std::numeric_limits<std::size_t>::max()) {
  SetAside s{v, std::move(error), at};
  s.raw.write_source_texts();
  return s;
}

template <class T>
struct KeptList {
  std::vector<T> entries;
  std::vector<SetAside> set_aside;
  friend bool operator==(const KeptList&, const KeptList&) = default;
};

template <class T>
struct KeptMap {
  std::map<std::string, T> entries;
  std::map<std::string, SetAside> set_aside;
  friend bool operator==(const KeptMap&, const KeptMap&) = default;
};

// Element i of the array v as read (`r`) into the list, after the ones before it.
template <class T, class R>
void keep_list_entry(KeptList<T>& out, const kit::JsonValue& v, size_t i, R&& r) {
  if (r)
    out.entries.push_back(std::move(*r));
  else
    out.set_aside.push_back(kept_as_stored(v.items()[i], r.error().to_string(), i));
}

// A JSON array read entry by entry; only a value that is not an array fails.
template <class T, class Read>
std::expected<KeptList<T>, kit::JsonError> read_kept_list(const kit::JsonValue& v, kit::JsonSource src, Read&& read) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  KeptList<T> out;
  out.entries.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) keep_list_entry(out, v, i, read(v.items()[i], src));
  return out;
}

// Member i of the object v as read (`r`) into the map: a later member of the same key wins.
template <class T, class R>
void keep_map_member(KeptMap<T>& out, const kit::JsonValue& v, size_t i, R&& r) {
  const std::string& key = v.keys()[i];
  if (r) {
    out.set_aside.erase(key);
    out.entries.insert_or_assign(key, std::move(*r));
  } else {
    out.entries.erase(key);
    out.set_aside.insert_or_assign(key, kept_as_stored(v.items()[i], r.error().to_string()));
  }
}

// A JSON object read member by member (last duplicate wins); only a non-object fails.
template <class T, class Read>
std::expected<KeptMap<T>, kit::JsonError> read_kept_map(const kit::JsonValue& v, kit::JsonSource src, Read&& read) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "a map"));
  KeptMap<T> out;
  for (size_t i = 0; i < v.size(); ++i) keep_map_member(out, v, i, read(v.keys()[i], v.items()[i], src));
  return out;
}

// Calls entry(e) for each entry and kept(s) for each set-aside value, in the stored order: each
// set-aside value at its stored place (`at`, in the order read), those past the end after them.
template <class T, class Entry, class Kept>
void for_each_in_stored_order(const std::vector<T>& entries, const std::vector<SetAside>& set_aside, Entry&& entry,
                              Kept&& kept) {
  std::size_t placed = 0;
  auto next = set_aside.begin();
  for (const T& e : entries) {
    for (; next != set_aside.end() && next->at <= placed; ++next, ++placed) kept(*next);
    entry(e);
    ++placed;
  }
  for (; next != set_aside.end(); ++next) kept(*next);
}

// Writers: the entries with the set-aside values unchanged, each at its stored place (a
// readable entry wins a key).
template <class T, class Write>
kit::JsonValue write_kept_list(const KeptList<T>& list, Write&& write) {
  kit::JsonValue arr = kit::JsonValue::array();
  arr.reserve(list.entries.size() + list.set_aside.size());
  for_each_in_stored_order(
      list.entries, list.set_aside, [&](const T& e) { arr.push(write(e)); },
      [&](const SetAside& s) { arr.push(s.raw); });
  return arr;
}
template <class T, class Write>
kit::JsonValue write_kept_map(const KeptMap<T>& map, Write&& write) {
  kit::JsonValue obj = kit::JsonValue::object();
  for (const auto& [key, s] : map.set_aside) obj.set(key, s.raw);
  for (const auto& [key, e] : map.entries) obj.set(key, write(e));
  return obj;
}

// The codec (kit/row_io.h) of a record's list member whose unreadable entries are set aside
// (C: the entries' codec).
template <class C>
struct KeptListOf {
  static auto read(const kit::JsonValue& v, kit::JsonSource src) {
    using U = typename decltype(C::read(v, src))::value_type;
    return read_kept_list<U>(v, src, [](const kit::JsonValue& e, kit::JsonSource s) { return C::read(e, s); });
  }
  template <class U>
  static kit::JsonValue write(const KeptList<U>& list) {
    return write_kept_list(list, [](const U& e) { return C::write(e); });
  }
};

}  // namespace korvane::state
