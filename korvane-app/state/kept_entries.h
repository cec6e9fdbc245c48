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

// A JSON array read entry by entry; only a value that is not an array fails.
template <class T, class Read>
std::expected<KeptList<T>, kit::JsonError> read_kept_list(const kit::JsonValue& v, kit::JsonSource src, Read&& read) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  KeptList<T> out;
  out.entries.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    auto r = read(v.items()[i], src);
    if (r)
      out.entries.push_back(std::move(*r));
    else
      out.set_aside.push_back(kept_as_stored(v.items()[i], r.error().to_string(), i));
  }
  return out;
}

// A JSON object read member by member (last duplicate wins); only a non-object fails.
template <class T, class Read>
std::expected<KeptMap<T>, kit::JsonError> read_kept_map(const kit::JsonValue& v, kit::JsonSource src, Read&& read) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "a map"));
  KeptMap<T> out;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string& key = v.keys()[i];
    auto r = read(key, v.items()[i], src);
    if (r) {
      out.set_aside.erase(key);
      out.entries.insert_or_assign(key, std::move(*r));
    } else {
      out.entries.erase(key);
      out.set_aside.insert_or_assign(key, kept_as_stored(v.items()[i], r.error().to_string()));
    }
  }
  return out;
}

// Writers: the entries with the set-aside values unchanged, each at its stored place (a
// readable entry wins a key).
template <class T, class Write>
kit::JsonValue write_kept_list(const KeptList<T>& list, Write&& write) {
  kit::JsonValue arr = kit::JsonValue::array();
  arr.reserve(list.entries.size() + list.set_aside.size());
  auto next = list.set_aside.begin();
  for (const T& e : list.entries) {
    for (; next != list.set_aside.end() && next->at <= arr.size(); ++next) arr.push(next->raw);
    arr.push(write(e));
  }
  for (; next != list.set_aside.end(); ++next) arr.push(next->raw);
  return arr;
}
template <class T, class Write>
kit::JsonValue write_kept_map(const KeptMap<T>& map, Write&& write) {
  kit::JsonValue obj = kit::JsonValue::object();
  for (const auto& [key, s] : map.set_aside) obj.set(key, s.raw);
  for (const auto& [key, e] : map.entries) obj.set(key, write(e));
  return obj;
}

}  // namespace korvane::state
