#pragma once
// Field writers for JSON value trees of drawings, alerts and templates: one named field
// inserted into the object under construction (a repeated key keeps the last value).

#include <cstdint>
#include <expected>
#include <string_view>

#include "korvane-app/drawing/shape.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::drawing {

// Widened exactly to 64 bits (0.1f is held as 0.10000000149011612); non-finite: null.
void value_field_f32(kit::JsonValue& obj, std::string_view key, float value);
void value_field_f64(kit::JsonValue& obj, std::string_view key, double value);  // non-finite: null
void value_field_bool(kit::JsonValue& obj, std::string_view key, bool value);
void value_field_string(kit::JsonValue& obj, std::string_view key, std::string_view value);

std::string_view line_dash_name(LineDash dash);

// {"color": [r, g, b, a], "dash": "Solid", "show_label": bool, "width": number}.
std::expected<kit::JsonValue, kit::JsonError> line_style_to_value(const LineStyle& style);

}  // namespace korvane::drawing
