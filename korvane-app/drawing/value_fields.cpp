#include "korvane-app/drawing/value_fields.h"

#include "korvane-core/kit/json_writer.h"

namespace korvane::drawing {

void value_field_f32(kit::JsonValue& obj, std::string_view key, float value) { kit::put_f32(obj, key, value); }
void value_field_f64(kit::JsonValue& obj, std::string_view key, double value) { kit::put_f64(obj, key, value); }
void value_field_u32(kit::JsonValue& obj, std::string_view key, std::uint32_t value) { kit::put_u32(obj, key, value); }
void value_field_bool(kit::JsonValue& obj, std::string_view key, bool value) { kit::put_bool(obj, key, value); }
void value_field_string(kit::JsonValue& obj, std::string_view key, std::string_view value) {
  kit::put_str(obj, key, value);
}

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

std::expected<kit::JsonValue, kit::JsonError> line_style_to_value(const LineStyle& style) {
  kit::JsonValue obj = kit::JsonValue::object();
  kit::put_color_f32x4(obj, "color", style.color);
  value_field_f32(obj, "width", style.width);
  value_field_string(obj, "dash", line_dash_name(style.dash));
  value_field_bool(obj, "show_label", style.show_label);
  return obj;
}

}  // namespace korvane::drawing
