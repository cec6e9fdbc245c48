#pragma once
// Field helpers shared by the vendor's record readers: the codecs of their field lists,
// list reading and the three sources a record is read from.
//
// The vendor's records are read from answer text (positions, repeated keys refused),
// from a value buffered for several tries (no positions, repeated keys refused, extra
// array elements counted), or from a parsed value tree (last repeated key wins).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/row_codecs.h"
#include "korvane-core/kit/vendor_number.h"

namespace korvane::twelvedata {

using kit::JsonError;
using kit::JsonSource;
using kit::JsonValue;

// A vendor figure: absent when the vendor gave nothing usable.
using Figure = std::optional<double>;
using Text = std::optional<std::string>;

enum class ReadMode : uint8_t { Text, Buffered, Tree };

inline JsonSource source_of(ReadMode m) { return m == ReadMode::Tree ? JsonSource::Tree : JsonSource::Text; }

// Codecs of the vendor's record lists (kit/row_fields.h), read only. A figure column is
// kit::defaulted with RawFigure: the key or the end of the array form may be missing, and
// any value reads as a figure or absent.
struct RawFigure {
  static std::expected<Figure, JsonError> read(const JsonValue& v, JsonSource s) { return kit::raw_field(v, s); }
};
// Text-or-integer, the factor form of kit::decode_wire_integer.
struct WireInteger {
  static std::expected<Text, JsonError> read(const JsonValue& v, JsonSource s) {
    return kit::decode_wire_integer(v, s);
  }
};

// Defines json_decode for T as the reader of T's field list (where the list is in scope).
#define KORVANE_TWELVEDATA_READ_BY_LIST(T)                                                             \
  std::expected<T, JsonError> json_decode(std::type_identity<T>, const JsonValue& v, JsonSource src) { \
    return kit::read_record<T>(v, src);                                                                \
  }

// Ends a record read. A buffered value names the element count of an over-long array
// ("invalid length N, expected K elements in sequence") and carries no position.
std::expected<void, JsonError> finish_record(kit::RecordReader& r, const JsonValue& v, ReadMode mode,
                                             size_t field_count);
// Drops the position of an error met in a buffered value.
JsonError unplaced(JsonError e, ReadMode mode);

// Reads T by its list (kit/row_codecs.h) the way `mode` hands it over, finishing it as
// finish_record does; codecs that take a ReadMode are handed it.
template <class T, class Then = kit::NoStep>
std::expected<T, JsonError> read_vendor_record(const JsonValue& v, ReadMode mode, Then&& then = {}) {
  auto finish = [&](kit::RecordReader& r) { return finish_record(r, v, mode, kit::row_field_count<T>()); };
  return kit::read_record<T>(v, source_of(mode), {}, std::forward<Then>(then), finish, mode);
}

// A list of rows: the value must be an array; each element is read by `read_one`,
// all or nothing.
template <class T, class F>
std::expected<std::vector<T>, JsonError> read_list(const JsonValue& v, JsonSource src, F&& read_one) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const JsonValue& e : v.items()) {
    auto row = read_one(e);
    if (!row) return std::unexpected(std::move(row.error()));
    out.push_back(std::move(*row));
  }
  return out;
}

}  // namespace korvane::twelvedata
