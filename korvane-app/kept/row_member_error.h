#pragma once
// The reader of one member of a row record on its own (for a salvage's RecordShape::member_error):
// the row's reader reads each column by itself, so over defaults that read, a record with one
// member in place errs as that member's column does.
#include <string>
#include <string_view>
#include <type_traits>

#include "korvane-app/kept/kept_parts.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::state {

// A member T does not list reads (T ignores it); one of a codec of several columns is read with
// the others, so it has no reader of its own (empty).
template <class T>
PartError row_member_error(std::string_view key, kit::JsonSource src) {
  using Read = std::optional<std::string> (*)(const kit::JsonValue&, kit::JsonSource, const kit::Column&);
  Read read = nullptr;
  kit::Column column;
  bool alone = true;
  T probe{};
  kit::RowFields<T>::visit(probe, [&](const kit::Column& c, auto& m, const auto&... codec) {
    if (!c.in_row) return;
    if constexpr ((kit::ManyColumns<decltype(codec)> || ...)) {
      for (std::string_view name : (std::remove_cvref_t<decltype(codec)>::columns, ...))
        if (name == key) alone = false;
    } else if (c.name == key) {
      using M = std::remove_cvref_t<decltype(m)>;
      column = c;
      read = [](const kit::JsonValue& one, kit::JsonSource s, const kit::Column& col) -> std::optional<std::string> {
        kit::RecordReader r(one, s, kit::RowFields<T>::name, kit::row_field_count<T>(),
                            kit::RowFields<T>::unknown == kit::UnknownKeys::Refuse
                                ? kit::RecordReader::Unknown::Refuse
                                : kit::RecordReader::Unknown::Ignore);
        M member{};
        kit::row_detail::read_column(r, col, member, kit::NoContext{}, std::remove_cvref_t<decltype(codec)>{}...);
        if (auto ok = r.finish(); !ok) return ok.error().to_string();
        return std::nullopt;
      };
    }
  });
  if (!alone) return {};
  if (!read) {
    // A row that refuses unknown keys names the known ones in its error: read inside the record.
    if (kit::RowFields<T>::unknown == kit::UnknownKeys::Refuse) return {};
    return [](const kit::JsonValue&) -> std::optional<std::string> { return std::nullopt; };
  }
  // The column's name lives in the row's list, as long as the program.
  return [read, column, src](const kit::JsonValue& v) {
    kit::JsonValue one = kit::JsonValue::object();
    one.set(column.name, v);
    return read(one, src, column);
  };
}

}  // namespace korvane::state
