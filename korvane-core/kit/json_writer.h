#pragma once
// Byte-stable JSON text: objects in key byte order (a repeated key keeps its last
// value), numbers in their shortest round-trip form with a decimal point on whole
// floats (120.0), 32-bit floats widened (0.1f -> 0.10000000149011612), NaN and
// infinities as null (but a literal that was read beyond the double range, which stays
// beyond it: 1e400), a value marked to keep its source text (JsonValue::write_source_texts)
// as that text. Plus the field put operations the record writers share.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvane-core/kit/color.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::kit {

enum class JsonStyle : uint8_t {
  Compact,  // no white space
  Pretty,   // two-space indent, "key": value, empty containers as [] and {}
};

std::string to_json_text(const JsonValue& v, JsonStyle style = JsonStyle::Compact);
// `level`: the nesting level the value stands at (pretty lines are indented from it).
void write_json(std::string& out, const JsonValue& v, JsonStyle style = JsonStyle::Compact, int level = 0);
// Compact text with objects in their member order, repeated keys included: what a parsed
// value held before its tree form kept one member per key.
std::string json_text_as_read(const JsonValue& v);

// Shortest text that reads back as d: 120.0, 0.1, 1e20, 1.5e-7, -0.0; non-finite: null.
std::string format_f64(double d);
void append_f64(std::string& out, double d);  // non-finite: null
// Quoted and escaped: \" \\ \b \f \n \r \t, other control characters as \u00XX.
void append_json_string(std::string& out, std::string_view s);

// Put operations: store one key in the object under construction, replacing any
// earlier value under that key.
void put_u8(JsonValue& obj, std::string_view key, uint8_t v);
void put_u32(JsonValue& obj, std::string_view key, uint32_t v);
void put_u64(JsonValue& obj, std::string_view key, uint64_t v);
void put_i64(JsonValue& obj, std::string_view key, int64_t v);
void put_f32(JsonValue& obj, std::string_view key, float v);   // non-finite: null
void put_f64(JsonValue& obj, std::string_view key, double v);  // non-finite: null
void put_bool(JsonValue& obj, std::string_view key, bool v);
void put_str(JsonValue& obj, std::string_view key, std::string_view v);
void put_opt_str(JsonValue& obj, std::string_view key, const std::optional<std::string>& v);  // absent: null
void put_color(JsonValue& obj, std::string_view key, Color c);                                // [r, g, b, a]
void put_opt_color(JsonValue& obj, std::string_view key, const std::optional<Color>& c);      // absent: null
void put_color_f32x4(JsonValue& obj, std::string_view key, const std::array<float, 4>& c);    // each non-finite: null
void put_f64_list(JsonValue& obj, std::string_view key, std::span<const double> v);           // each non-finite: null

JsonValue color_to_value(Color c);  // [r, g, b, a]

}  // namespace korvane::kit
