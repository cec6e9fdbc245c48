#pragma once
// Loose vendor figures. `Raw`: a JSON string holding a decimal number, a JSON number,
// or null, read as an optional double; it never fails. `Wire`: text-or-integer fields,
// as the quarter form ("Q4") or the factor form ("1.5"), failing with
// "data did not match any variant of untagged enum Wire".

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-core/kit/json_reader.h"

namespace korvane::kit {

// The whole text must be [+-] digits with at most one point (one digit at least),
// optional exponent; or [+-] inf / infinity / nan in any case. No trimming.
std::optional<double> parse_vendor_decimal(std::string_view s);

// Raw: string -> parsed (absent when it does not parse); number -> double (absent for
// a literal beyond the double range); null, booleans, arrays, objects -> absent.
std::optional<double> decode_raw_number(const JsonValue& v);
// As a RecordReader field: r.field_with_or("open", std::optional<double>{}, raw_field).
inline std::expected<std::optional<double>, JsonError> raw_field(const JsonValue& v, JsonSource) {
  return decode_raw_number(v);
}

// Wire, quarter form: null -> absent; string unchanged; signed 64-bit integer -> "Q" + n.
std::expected<std::optional<std::string>, JsonError> decode_wire_number(const JsonValue& v, JsonSource src);
// Wire, factor form: null -> absent; string unchanged; signed 64-bit integer -> n; any
// other number x -> whole: saturated to signed 64-bit; else shortest text, no exponent.
std::expected<std::optional<std::string>, JsonError> decode_wire_integer(const JsonValue& v, JsonSource src);

}  // namespace korvane::kit
