#pragma once
// The reader of one member of a row record on its own (for a salvage's RecordShape::member_error):
// the row's reader reads each column by itself, so over defaults that read, a record with one
// member in place errs as that member's column does.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvane-app/kept/kept_parts.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::state {

namespace row_member_detail {

using Read = std::optional<std::string> (*)(const kit::JsonValue& one, kit::JsonSource src, const kit::Column& c);

// The readers of T's columns by name, made once: a salvage asks for one per member it meets.
template <class T>
struct Readers {
  std::map<std::string_view, std::pair<Read, kit::Column>, std::less<>> alone;
  std::vector<std::string_view> with_others;  // the columns of a codec of several
  std::size_t field_count = 0;
};

template <class T>
const Readers<T>& readers() {
  static const Readers<T> made = [] {
    Readers<T> out;
    out.field_count = kit::row_field_count<T>();
    T probe{};
    kit::RowFields<T>::visit(probe, [&](const kit::Column& c, auto& m, const auto&... codec) {
      if (!c.in_row) return;
      if constexpr ((kit::ManyColumns<decltype(codec)> || ...)) {
        for (std::string_view name : (std::remove_cvref_t<decltype(codec)>::columns, ...))
          out.with_others.push_back(name);
      } else {
        using M = std::remove_cvref_t<decltype(m)>;
        Read read = [](const kit::JsonValue& one, kit::JsonSource s,
                       const kit::Column& col) -> std::optional<std::string> {
          kit::RecordReader r(one, s, kit::RowFields<T>::name, readers<T>().field_count,
                              kit::RowFields<T>::unknown == kit::UnknownKeys::Refuse
                                  ? kit::RecordReader::Unknown::Refuse
                                  : kit::RecordReader::Unknown::Ignore);
          M member{};
          kit::row_detail::read_column(r, col, member, kit::NoContext{}, std::remove_cvref_t<decltype(codec)>{}...);
          if (auto ok = r.finish(); !ok) return ok.error().to_string();
          return std::nullopt;
        };
        out.alone.emplace(c.name, std::pair{read, c});
      }
    });
    return out;
  }();
  return made;
}

}  // namespace row_member_detail

// A member T does not list reads (T ignores it); one of a codec of several columns is read with
// the others, so it has no reader of its own (empty).
template <class T>
PartError row_member_error(std::string_view key, kit::JsonSource src) {
  const auto& r = row_member_detail::readers<T>();
  if (std::ranges::find(r.with_others, key) != r.with_others.end()) return {};
  const auto it = r.alone.find(key);
  if (it == r.alone.end()) {
    // A row that refuses unknown keys names the known ones in its error: read inside the record.
    if (kit::RowFields<T>::unknown == kit::UnknownKeys::Refuse) return {};
    return [](const kit::JsonValue&) -> std::optional<std::string> { return std::nullopt; };
  }
  // The column's name lives in the row's list, as long as the program.
  return [read = it->second.first, column = it->second.second, src](const kit::JsonValue& v) {
    kit::JsonValue one = kit::JsonValue::object();
    one.set(column.name, v);
    return read(one, src, column);
  };
}

}  // namespace korvane::state
