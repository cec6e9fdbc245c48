/*
 * Puts single named fields into a JSON object by forwarding to the kit's put functions, and builds
 * the object for a line style out of them. line_style_to_value walks the style's field list, and
 * overload resolution on value_field picks the writer that suits each member's type.
 */
#include "korvane-app/drawing/value_fields.h"

#include "korvane-core/kit/json_writer.h"

namespace korvane::drawing {

void value_field_f32(kit::JsonValue& obj, std::string_view key, float value) { kit::put_f32(obj, key, value); }
void value_field_f64(kit::JsonValue& obj, std::string_view key, double value) { kit::put_f64(obj, key, value); }
void value_field_bool(kit::JsonValue& obj, std::string_view key, bool value) { kit::put_bool(obj, key, value); }
void value_field_string(kit::JsonValue& obj, std::string_view key, std::string_view value) {
  kit::put_str(obj, key, value);
}

// Solid and values outside the enumerators share the last return, so the result is never empty.
// The text must match the names the drawing reader accepts.
std::string_view line_dash_name(LineDash dash) {
  switch (dash) {
    case LineDash::Dashed:
      return "Dashed";
    case LineDash::Dotted:
      return "Dotted";
    case LineDash::Solid:
      break;
  }
  return "Solid";
}

namespace {

// These overloads cover the member types found in LineStyle. A member of a new type needs its own
// overload here.
void value_field(kit::JsonValue& obj, std::string_view key, const ColorRgba& value) {
  kit::put_color_f32x4(obj, key, value);
}
void value_field(kit::JsonValue& obj, std::string_view key, float value) { value_field_f32(obj, key, value); }
void value_field(kit::JsonValue& obj, std::string_view key, LineDash value) {
  value_field_string(obj, key, line_dash_name(value));
}
void value_field(kit::JsonValue& obj, std::string_view key, bool value) { value_field_bool(obj, key, value); }

}  // namespace

std::expected<kit::JsonValue, kit::JsonError> line_style_to_value(const LineStyle& style) {
  kit::JsonValue obj = kit::JsonValue::object();
  // Keys come from the field list, so a new member of an already covered type is written without a
  // change here.
  visit_part_fields(style, [&](std::string_view key, const auto& m) { value_field(obj, key, m); });
  return obj;
}

}  // namespace korvane::drawing
