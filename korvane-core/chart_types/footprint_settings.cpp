#include "korvane-core/chart_types/footprint_settings.h"

#include "korvane-core/kit/json_writer.h"

namespace korvane::chart_types {

kit::JsonValue footprint_settings_to_value(const FootprintSettings& s) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::put_str(o, "render_mode", profile_mode_name(s.render_mode));
  kit::put_str(o, "scale_grading", scale_grading_name(s.scale_grading));
  kit::put_f32(o, "threshold_filter", s.threshold_filter);
  kit::put_bool(o, "skip_grade_filtered", s.skip_grade_filtered);
  kit::put_bool(o, "hide_text", s.hide_text);
  json_map_put_rgba_object(o, "buy_color", s.buy_color);
  json_map_put_rgba_object(o, "sell_color", s.sell_color);
  kit::put_bool(o, "enable_gradient", s.enable_gradient);
  kit::put_bool(o, "show_summary_overlay", s.show_summary_overlay);
  kit::put_bool(o, "poc_enabled", s.poc_enabled);
  json_map_put_rgba_object(o, "poc_color", s.poc_color);
  kit::put_bool(o, "poc_show_outline", s.poc_show_outline);
  kit::put_f32(o, "poc_thickness", s.poc_thickness);
  kit::put_bool(o, "imbalance_enabled", s.imbalance_enabled);
  json_map_put_rgba_object(o, "imbalance_buy_color", s.imbalance_buy_color);
  json_map_put_rgba_object(o, "imbalance_sell_color", s.imbalance_sell_color);
  kit::put_bool(o, "imbalance_skip_zeros", s.imbalance_skip_zeros);
  kit::put_bool(o, "imbalance_show_outline", s.imbalance_show_outline);
  kit::put_bool(o, "imbalance_color_text", s.imbalance_color_text);
  kit::put_f32(o, "imbalance_ratio", s.imbalance_ratio);
  kit::put_f32(o, "imbalance_threshold_filter", s.imbalance_threshold_filter);
  kit::put_u32(o, "stacked_imbalances", s.stacked_imbalances);
  kit::put_bool(o, "show_candles", s.show_candles);
  json_map_put_rgba_object(o, "candle_bull_color", s.candle_bull_color);
  json_map_put_rgba_object(o, "candle_bear_color", s.candle_bear_color);
  json_map_put_candle_layout(o, static_cast<std::uint8_t>(s.candle_layout));
  return o;
}

void json_map_put_footprint_settings(kit::JsonValue& obj, const FootprintSettings& s) {
  obj.set("footprint_settings", footprint_settings_to_value(s));
}

std::expected<FootprintSettings, kit::JsonError> deserialize_footprint_settings(const kit::JsonValue& v,
                                                                                kit::JsonSource src) {
  kit::RecordReader r(v, src, "FootprintSettings", 26);
  const auto color = study_color_reader("FpColor");
  FootprintSettings s;
  s.render_mode = r.field_with("render_mode", profile_mode_from_value);
  s.scale_grading = r.field_with("scale_grading", profile_range_from_value);
  s.threshold_filter = r.field_with_or("threshold_filter", 0.0f, f32_or_null_reader(0.0f));
  s.skip_grade_filtered = r.field<bool>("skip_grade_filtered");
  s.hide_text = r.field<bool>("hide_text");
  s.buy_color = r.field_with("buy_color", color);
  s.sell_color = r.field_with("sell_color", color);
  s.enable_gradient = r.field<bool>("enable_gradient");
  s.show_summary_overlay = r.field<bool>("show_summary_overlay");
  s.poc_enabled = r.field<bool>("poc_enabled");
  s.poc_color = r.field_with("poc_color", color);
  s.poc_show_outline = r.field<bool>("poc_show_outline");
  s.poc_thickness = r.field_with_or("poc_thickness", 1.5f, f32_or_null_reader(1.5f));
  s.imbalance_enabled = r.field<bool>("imbalance_enabled");
  s.imbalance_buy_color = r.field_with("imbalance_buy_color", color);
  s.imbalance_sell_color = r.field_with("imbalance_sell_color", color);
  s.imbalance_skip_zeros = r.field<bool>("imbalance_skip_zeros");
  s.imbalance_show_outline = r.field<bool>("imbalance_show_outline");
  s.imbalance_color_text = r.field<bool>("imbalance_color_text");
  s.imbalance_ratio = r.field_with_or("imbalance_ratio", 3.0f, f32_or_null_reader(3.0f));
  s.imbalance_threshold_filter = r.field_with_or("imbalance_threshold_filter", 0.0f, f32_or_null_reader(0.0f));
  s.stacked_imbalances = r.field<std::uint32_t>("stacked_imbalances");
  s.show_candles = r.field<bool>("show_candles");
  s.candle_bull_color = r.field_with("candle_bull_color", color);
  s.candle_bear_color = r.field_with("candle_bear_color", color);
  s.candle_layout = r.field_with("candle_layout", candle_layout_from_value);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

}  // namespace korvane::chart_types
