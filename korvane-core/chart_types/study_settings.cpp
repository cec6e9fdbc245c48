#include "korvane-core/chart_types/study_settings.h"

#include <array>
#include <limits>

#include "korvane-core/kit/json_writer.h"

namespace korvane::chart_types {

namespace {

using kit::JsonError;
using kit::JsonSource;
using kit::JsonValue;

constexpr std::array<std::string_view, 3> kTpoAlignments{"Daily", "Weekly", "CustomMinutes"};
constexpr std::array<std::string_view, 3> kTpoTimezones{"Utc", "Local", "FixedOffsetMinutes"};
constexpr std::array<std::string_view, 2> kVpvrOrigins{"Right", "Left"};
constexpr std::array<std::string_view, 2> kHeatmapAlignments{"Candle", "FixedPixels"};
constexpr std::array<std::string_view, 9> kColormaps{"Korvane", "Viridis", "Plasma",    "Inferno", "Magma",
                                                     "Hot",     "Cool",    "Grayscale", "Jet"};
// The older name of variant 0 is still read; the error lists every accepted name.
constexpr std::array<kit::EnumAlias, 1> kColormapAliases{{{"DepthClassic", 0}}};
constexpr std::array<std::string_view, 10> kColormapListed{"DepthClassic", "Korvane", "Viridis", "Plasma",    "Inferno",
                                                           "Magma",        "Hot",     "Cool",    "Grayscale", "Jet"};

template <std::size_t N>
std::string_view name_of(std::size_t i, const std::array<std::string_view, N>& names) {
  return i < N ? names[i] : names[0];
}

JsonValue timezone_value(TpoTimezone tz) {
  if (tz.kind == TpoTimezone::Kind::FixedOffsetMinutes) {
    JsonValue o = JsonValue::object();
    kit::put_i64(o, "FixedOffsetMinutes", tz.minutes);
    return o;
  }
  return JsonValue(name_of(static_cast<std::size_t>(tz.kind), kTpoTimezones));
}

}  // namespace

std::string_view tpo_alignment_name(TpoAlignment a) { return name_of(static_cast<std::size_t>(a), kTpoAlignments); }
std::string_view vpvr_origin_name(VpvrOrigin o) { return name_of(static_cast<std::size_t>(o), kVpvrOrigins); }
std::string_view heatmap_alignment_name(HeatmapAlignment a) {
  return name_of(static_cast<std::size_t>(a), kHeatmapAlignments);
}

// ---- writers ----

JsonValue tpo_settings_to_value(const TpoSettings& s) {
  JsonValue o = JsonValue::object();
  kit::put_str(o, "alignment", tpo_alignment_name(s.alignment));
  kit::put_u32(o, "custom_session_minutes", s.custom_session_minutes);
  kit::put_u32(o, "period_minutes", s.period_minutes);
  o.set("timezone", timezone_value(s.timezone));
  kit::put_bool(o, "fixed_ticks", s.fixed_ticks);
  kit::put_f32(o, "tick_size", s.tick_size);
  kit::put_u32(o, "row_count", s.row_count);
  kit::put_f32(o, "profile_width", s.profile_width);
  kit::put_bool(o, "show_letters", s.show_letters);
  kit::put_bool(o, "compressed", s.compressed);
  kit::put_bool(o, "show_poc", s.show_poc);
  kit::put_bool(o, "show_value_area", s.show_value_area);
  kit::put_f32(o, "va_pct", s.va_pct);
  json_map_put_rgba_object(o, "poc_color", s.poc_color);
  json_map_put_rgba_object(o, "va_color", s.va_color);
  json_map_put_rgba_object(o, "va_edge_color", s.va_edge_color);
  kit::put_bool(o, "show_vah_line", s.show_vah_line);
  kit::put_bool(o, "show_val_line", s.show_val_line);
  kit::put_bool(o, "show_range_lines", s.show_range_lines);
  json_map_put_rgba_object(o, "range_line_color", s.range_line_color);
  kit::put_bool(o, "show_single_prints", s.show_single_prints);
  json_map_put_rgba_object(o, "single_print_color", s.single_print_color);
  kit::put_bool(o, "show_tails", s.show_tails);
  json_map_put_rgba_object(o, "tail_buy_color", s.tail_buy_color);
  json_map_put_rgba_object(o, "tail_sell_color", s.tail_sell_color);
  kit::put_u32(o, "min_tail_length", s.min_tail_length);
  kit::put_bool(o, "show_initial_balance", s.show_initial_balance);
  kit::put_u32(o, "ib_periods", s.ib_periods);
  json_map_put_rgba_object(o, "ib_color", s.ib_color);
  kit::put_bool(o, "show_volume_profile", s.show_volume_profile);
  json_map_put_rgba_object(o, "volume_color", s.volume_color);
  kit::put_f32(o, "volume_width", s.volume_width);
  json_map_put_rgba_object(o, "letter_up_color", s.letter_up_color);
  json_map_put_rgba_object(o, "letter_down_color", s.letter_down_color);
  json_map_put_rgba_object(o, "letter_mid_color", s.letter_mid_color);
  json_map_put_rgba_object(o, "session_separator_color", s.session_separator_color);
  kit::put_bool(o, "show_session_separators", s.show_session_separators);
  kit::put_bool(o, "show_day_type_label", s.show_day_type_label);
  return o;
}

JsonValue vpvr_settings_to_value(const VpvrSettings& s) {
  JsonValue o = JsonValue::object();
  kit::put_str(o, "mode", profile_mode_name(s.mode));
  kit::put_str(o, "origin", vpvr_origin_name(s.origin));
  kit::put_f32(o, "profile_width", s.profile_width);
  kit::put_bool(o, "show_values", s.show_values);
  json_map_put_rgba_object(o, "buy_color", s.buy_color);
  json_map_put_rgba_object(o, "sell_color", s.sell_color);
  json_map_put_rgba_object(o, "neutral_color", s.neutral_color);
  kit::put_bool(o, "fixed_ticks", s.fixed_ticks);
  kit::put_f32(o, "tick_size", s.tick_size);
  kit::put_u32(o, "row_count", s.row_count);
  kit::put_bool(o, "show_poc", s.show_poc);
  json_map_put_rgba_object(o, "poc_color", s.poc_color);
  kit::put_f32(o, "poc_thickness", s.poc_thickness);
  kit::put_bool(o, "show_value_area", s.show_value_area);
  json_map_put_rgba_object(o, "va_color", s.va_color);
  kit::put_f32(o, "va_pct", s.va_pct);
  return o;
}

JsonValue renko_params_to_value(const RenkoParams& p) {
  JsonValue o = JsonValue::object();
  kit::put_f32(o, "brick_size", p.brick_size);
  if (p.atr_period)
    kit::put_u64(o, "atr_period", *p.atr_period);
  else
    o.set("atr_period", JsonValue());
  return o;
}

JsonValue heatmap_settings_to_value(const HeatmapSettings& s) {
  JsonValue o = JsonValue::object();
  kit::put_str(o, "colormap", market::heatmap_colormap_name(s.colormap));
  kit::put_str(o, "alignment", heatmap_alignment_name(s.alignment));
  kit::put_u32(o, "depth_levels", s.depth_levels);
  kit::put_u32(o, "sample_interval_ms", s.sample_interval_ms);
  kit::put_u32(o, "history_slots", s.history_slots);
  kit::put_u32(o, "price_rows", s.price_rows);
  kit::put_f32(o, "intensity_gamma", s.intensity_gamma);
  kit::put_f32(o, "intensity_threshold", s.intensity_threshold);
  kit::put_f32(o, "max_percentile", s.max_percentile);
  kit::put_bool(o, "show_mid_line", s.show_mid_line);
  kit::put_bool(o, "show_last_price_line", s.show_last_price_line);
  kit::put_bool(o, "show_candle_overlay", s.show_candle_overlay);
  kit::put_u8(o, "candle_alpha", s.candle_alpha);
  kit::put_bool(o, "split_bid_ask", s.split_bid_ask);
  json_map_put_rgba_object(o, "bid_tint", s.bid_tint);
  json_map_put_rgba_object(o, "ask_tint", s.ask_tint);
  kit::put_bool(o, "auto_fit_to_buffer", s.auto_fit_to_buffer);
  kit::put_bool(o, "use_log_scale", s.use_log_scale);
  kit::put_f32(o, "min_column_px", s.min_column_px);
  return o;
}

void json_map_put_tpo_settings(JsonValue& obj, const TpoSettings& s) {
  obj.set("tpo_settings", tpo_settings_to_value(s));
}
void json_map_put_vpvr_settings(JsonValue& obj, const VpvrSettings& s) {
  obj.set("vpvr_settings", vpvr_settings_to_value(s));
}
void json_map_put_renko_params(JsonValue& obj, const RenkoParams& p) {
  obj.set("renko_params", renko_params_to_value(p));
}
void json_map_put_heatmap_settings(JsonValue& obj, const HeatmapSettings& s) {
  obj.set("heatmap_settings", heatmap_settings_to_value(s));
}

// ---- enumeration readers ----

namespace {
// `at` places errors in text mode: the enumeration's own value.
std::expected<TpoTimezone, JsonError> timezone_variant(const kit::EnumTag& tag, const JsonValue& at, JsonSource src) {
  auto idx = kit::match_variant(tag.name, at, src, kTpoTimezones);
  if (!idx) return std::unexpected(std::move(idx.error()));
  if (*idx != 2) {
    if (auto ok = kit::expect_unit_data(tag, at, src); !ok) return std::unexpected(std::move(ok.error()));
    return *idx == 0 ? TpoTimezone::utc() : TpoTimezone::local();
  }
  auto data = kit::expect_newtype_data(tag, at, src);
  if (!data) return std::unexpected(std::move(data.error()));
  auto m = kit::decode<std::int32_t>(**data, src);
  if (!m) return std::unexpected(std::move(m.error()));
  return TpoTimezone::fixed(*m);
}

std::expected<TpoAlignment, JsonError> alignment_variant(const kit::EnumTag& tag, const JsonValue& at, JsonSource src) {
  auto idx = kit::match_variant(tag.name, at, src, kTpoAlignments);
  if (!idx) return std::unexpected(std::move(idx.error()));
  if (auto ok = kit::expect_unit_data(tag, at, src); !ok) return std::unexpected(std::move(ok.error()));
  return static_cast<TpoAlignment>(*idx);
}
}  // namespace

std::expected<TpoAlignment, JsonError> tpo_alignment_variant_id(std::string_view name, const JsonValue* content) {
  return alignment_variant({name, content}, content ? *content : JsonValue(), JsonSource::Tree);
}

std::expected<TpoTimezone, JsonError> tpo_timezone_from_variant(std::string_view name, const JsonValue* content) {
  return timezone_variant({name, content}, content ? *content : JsonValue(), JsonSource::Tree);
}

std::expected<TpoAlignment, JsonError> read_tpo_period_value(const JsonValue& v, JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  return alignment_variant(*tag, v, src);
}

std::expected<TpoTimezone, JsonError> tpo_timezone_from_value(const JsonValue& v, JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  return timezone_variant(*tag, v, src);
}

std::expected<VpvrOrigin, JsonError> vpvr_origin_from_value(const JsonValue& v, JsonSource src) {
  return read_unit_enum_as<VpvrOrigin>(v, src, kVpvrOrigins);
}

std::expected<HeatmapColormap, JsonError> colormap_from_value(const JsonValue& v, JsonSource src) {
  auto idx = kit::read_unit_enum(v, src, kColormaps, kColormapAliases, kColormapListed);
  if (!idx) return std::unexpected(std::move(idx.error()));
  return static_cast<HeatmapColormap>(*idx);
}

std::expected<HeatmapAlignment, JsonError> read_settings_mode_value(const JsonValue& v, JsonSource src) {
  return read_unit_enum_as<HeatmapAlignment>(v, src, kHeatmapAlignments);
}

// ---- record readers ----

std::expected<TpoSettings, JsonError> read_tpo_settings(const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "TpoSettings", 38);
  const TpoSettings d;
  const auto color = study_color_reader("TpoColor");
  TpoSettings s;
  s.alignment = r.field_with("alignment", read_tpo_period_value);
  s.custom_session_minutes = r.field<std::uint32_t>("custom_session_minutes");
  s.period_minutes = r.field<std::uint32_t>("period_minutes");
  s.timezone = r.field_with_or("timezone", TpoTimezone::local(), tpo_timezone_from_value);
  s.fixed_ticks = r.field<bool>("fixed_ticks");
  s.tick_size = r.field_with_or("tick_size", d.tick_size, f32_or_null_reader(d.tick_size));
  s.row_count = r.field<std::uint32_t>("row_count");
  s.profile_width = r.field_with_or("profile_width", d.profile_width, f32_or_null_reader(d.profile_width));
  s.show_letters = r.field<bool>("show_letters");
  s.compressed = r.field<bool>("compressed");
  s.show_poc = r.field<bool>("show_poc");
  s.show_value_area = r.field<bool>("show_value_area");
  s.va_pct = r.field_with_or("va_pct", d.va_pct, f32_or_null_reader(d.va_pct));
  s.poc_color = r.field_with("poc_color", color);
  s.va_color = r.field_with("va_color", color);
  s.va_edge_color = r.field_with("va_edge_color", color);
  s.show_vah_line = r.field_or<bool>("show_vah_line", true);
  s.show_val_line = r.field_or<bool>("show_val_line", true);
  s.show_range_lines = r.field_or<bool>("show_range_lines", true);
  s.range_line_color = r.field_with_or("range_line_color", d.range_line_color, color);
  s.show_single_prints = r.field<bool>("show_single_prints");
  s.single_print_color = r.field_with("single_print_color", color);
  s.show_tails = r.field<bool>("show_tails");
  s.tail_buy_color = r.field_with("tail_buy_color", color);
  s.tail_sell_color = r.field_with("tail_sell_color", color);
  s.min_tail_length = r.field<std::uint32_t>("min_tail_length");
  s.show_initial_balance = r.field<bool>("show_initial_balance");
  s.ib_periods = r.field<std::uint32_t>("ib_periods");
  s.ib_color = r.field_with("ib_color", color);
  s.show_volume_profile = r.field<bool>("show_volume_profile");
  s.volume_color = r.field_with("volume_color", color);
  s.volume_width = r.field_with_or("volume_width", d.volume_width, f32_or_null_reader(d.volume_width));
  s.letter_up_color = r.field_with("letter_up_color", color);
  s.letter_down_color = r.field_with("letter_down_color", color);
  s.letter_mid_color = r.field_with("letter_mid_color", color);
  s.session_separator_color = r.field_with("session_separator_color", color);
  s.show_session_separators = r.field<bool>("show_session_separators");
  s.show_day_type_label = r.field<bool>("show_day_type_label");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

std::expected<VpvrSettings, JsonError> read_vpvr_settings(const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "VpvrSettings", 16);
  // The writer stores a value that is not finite as null: it reads back as NaN, and the
  // users of the setting fall back to its default.
  const auto f32_null_as_nan = f32_or_null_reader(std::numeric_limits<float>::quiet_NaN());
  const auto color = study_color_reader("VpvrColor");
  VpvrSettings s;
  s.mode = r.field_with("mode", profile_mode_from_value);
  s.origin = r.field_with("origin", vpvr_origin_from_value);
  s.profile_width = r.field_with("profile_width", f32_null_as_nan);
  s.show_values = r.field<bool>("show_values");
  s.buy_color = r.field_with("buy_color", color);
  s.sell_color = r.field_with("sell_color", color);
  s.neutral_color = r.field_with("neutral_color", color);
  s.fixed_ticks = r.field<bool>("fixed_ticks");
  s.tick_size = r.field_with("tick_size", f32_null_as_nan);
  s.row_count = r.field<std::uint32_t>("row_count");
  s.show_poc = r.field<bool>("show_poc");
  s.poc_color = r.field_with("poc_color", color);
  s.poc_thickness = r.field_with("poc_thickness", f32_null_as_nan);
  s.show_value_area = r.field<bool>("show_value_area");
  s.va_color = r.field_with("va_color", color);
  s.va_pct = r.field_with("va_pct", f32_null_as_nan);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

std::expected<RenkoParams, JsonError> read_renko_params(const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "RenkoParams", 2);
  RenkoParams p;
  p.brick_size = r.field_with("brick_size", f32_or_null_reader(std::numeric_limits<float>::quiet_NaN()));
  // Absent or null: no period. The array form still needs both elements.
  if (r.array_form())
    p.atr_period = r.field<std::optional<std::uint64_t>>("atr_period");
  else
    p.atr_period = r.optional_field<std::uint64_t>("atr_period");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

std::expected<HeatmapSettings, JsonError> read_heatmap_settings(const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "HeatmapSettings", 19);
  const HeatmapSettings d;
  const auto color = study_color_reader("HmColor");
  HeatmapSettings s;
  s.colormap = r.field_with("colormap", colormap_from_value);
  s.alignment = r.field_with("alignment", read_settings_mode_value);
  s.depth_levels = r.field<std::uint32_t>("depth_levels");
  s.sample_interval_ms = r.field<std::uint32_t>("sample_interval_ms");
  s.history_slots = r.field<std::uint32_t>("history_slots");
  s.price_rows = r.field<std::uint32_t>("price_rows");
  s.intensity_gamma = r.field_with_or("intensity_gamma", d.intensity_gamma, f32_or_null_reader(d.intensity_gamma));
  s.intensity_threshold =
      r.field_with_or("intensity_threshold", d.intensity_threshold, f32_or_null_reader(d.intensity_threshold));
  s.max_percentile = r.field_with_or("max_percentile", d.max_percentile, f32_or_null_reader(d.max_percentile));
  s.show_mid_line = r.field<bool>("show_mid_line");
  s.show_last_price_line = r.field<bool>("show_last_price_line");
  s.show_candle_overlay = r.field<bool>("show_candle_overlay");
  s.candle_alpha = r.field<std::uint8_t>("candle_alpha");
  s.split_bid_ask = r.field<bool>("split_bid_ask");
  s.bid_tint = r.field_with("bid_tint", color);
  s.ask_tint = r.field_with("ask_tint", color);
  s.auto_fit_to_buffer = r.field<bool>("auto_fit_to_buffer");
  s.use_log_scale = r.field<bool>("use_log_scale");
  s.min_column_px = r.field_with_or("min_column_px", d.min_column_px, f32_or_null_reader(d.min_column_px));
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

}  // namespace korvane::chart_types
