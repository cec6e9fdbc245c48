// Per-chart settings of the order-flow studies (TPO, volume profile, heatmap) and the
// Renko parameters: defaults of a new chart, the JSON object writers and the readers.
//
// Readers take the value and its source: JsonSource::Tree for a parsed value tree (members
// met in key byte order, the last of a repeated key kept), JsonSource::Text when the record
// comes straight from text (repeated keys refused, positions in the error texts).
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "korvane-core/chart_types/renko.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/market/heatmap_colormap.h"

namespace korvane::chart_types {

enum class TpoAlignment : std::uint8_t { Daily = 0, Weekly = 1, CustomMinutes = 2 };

struct TpoTimezone {
  enum class Kind : std::uint8_t { Utc = 0, Local = 1, FixedOffsetMinutes = 2 };
  Kind kind = Kind::Local;
  std::int32_t minutes = 0;  // east of UTC; FixedOffsetMinutes only

  static constexpr TpoTimezone utc() { return {Kind::Utc, 0}; }
  static constexpr TpoTimezone local() { return {Kind::Local, 0}; }
  static constexpr TpoTimezone fixed(std::int32_t m) { return {Kind::FixedOffsetMinutes, m}; }
  friend bool operator==(const TpoTimezone& a, const TpoTimezone& b) {
    return a.kind == b.kind && (a.kind != Kind::FixedOffsetMinutes || a.minutes == b.minutes);
  }
};

enum class VpvrOrigin : std::uint8_t { Right = 0, Left = 1 };
enum class HeatmapAlignment : std::uint8_t { Candle = 0, FixedPixels = 1 };
using market::HeatmapColormap;

struct TpoSettings {
  TpoAlignment alignment = TpoAlignment::Daily;
  std::uint32_t custom_session_minutes = 1440;
  std::uint32_t period_minutes = 30;
  TpoTimezone timezone = TpoTimezone::local();
  bool fixed_ticks = false;
  float tick_size = 1.0f;
  std::uint32_t row_count = 60;
  float profile_width = 0.7f;
  bool show_letters = false;
  bool compressed = false;
  bool show_poc = true;
  bool show_value_area = true;
  float va_pct = 0.7f;
  TpoColor poc_color{240, 190, 60, 255};
  TpoColor va_color{70, 140, 230, 60};
  TpoColor va_edge_color{70, 140, 230, 200};
  bool show_vah_line = true;
  bool show_val_line = true;
  bool show_range_lines = true;
  TpoColor range_line_color{160, 170, 190, 140};
  bool show_single_prints = true;
  TpoColor single_print_color{255, 210, 80, 220};
  bool show_tails = true;
  TpoColor tail_buy_color{34, 197, 94, 200};
  TpoColor tail_sell_color{239, 68, 68, 200};
  std::uint32_t min_tail_length = 3;
  bool show_initial_balance = true;
  std::uint32_t ib_periods = 2;
  TpoColor ib_color{180, 120, 240, 180};
  bool show_volume_profile = true;
  TpoColor volume_color{140, 160, 190, 130};
  float volume_width = 0.35f;
  TpoColor letter_up_color{120, 210, 140, 230};
  TpoColor letter_down_color{230, 130, 130, 230};
  TpoColor letter_mid_color{200, 205, 215, 220};
  TpoColor session_separator_color{110, 120, 140, 180};
  bool show_session_separators = true;
  bool show_day_type_label = true;

  friend bool operator==(const TpoSettings&, const TpoSettings&) = default;
};

struct VpvrSettings {
  ProfileMode mode = ProfileMode::Standard;
  VpvrOrigin origin = VpvrOrigin::Right;
  float profile_width = 0.2f;
  bool show_values = false;
  VpvrColor buy_color{34, 197, 94, 200};
  VpvrColor sell_color{239, 68, 68, 200};
  VpvrColor neutral_color{160, 170, 185, 170};
  bool fixed_ticks = false;
  float tick_size = 10.0f;
  std::uint32_t row_count = 200;
  bool show_poc = false;
  VpvrColor poc_color{220, 175, 45, 255};
  float poc_thickness = 1.5f;
  bool show_value_area = false;
  VpvrColor va_color{60, 140, 220, 70};
  float va_pct = 0.7f;  // stored only: the profile always uses 0.7

  friend bool operator==(const VpvrSettings&, const VpvrSettings&) = default;
};

struct HeatmapSettings {
  HeatmapColormap colormap = HeatmapColormap::Korvane;
  HeatmapAlignment alignment = HeatmapAlignment::Candle;
  std::uint32_t depth_levels = 2048;
  std::uint32_t sample_interval_ms = 250;
  std::uint32_t history_slots = 28800;
  std::uint32_t price_rows = 360;
  float intensity_gamma = 0.85f;
  float intensity_threshold = 0.04f;
  float max_percentile = 0.98f;
  bool show_mid_line = true;
  bool show_last_price_line = true;
  bool show_candle_overlay = true;
  std::uint8_t candle_alpha = 220;
  bool split_bid_ask = false;
  HmColor bid_tint{40, 170, 240, 90};
  HmColor ask_tint{255, 95, 80, 90};
  bool auto_fit_to_buffer = true;
  bool use_log_scale = true;
  float min_column_px = 2.0f;

  friend bool operator==(const HeatmapSettings&, const HeatmapSettings&) = default;
};

std::string_view tpo_alignment_name(TpoAlignment a);
std::string_view vpvr_origin_name(VpvrOrigin o);
std::string_view heatmap_alignment_name(HeatmapAlignment a);

// Record objects (every field, none omitted), stored under the chart keys "tpo_settings",
// "vpvr_settings", "renko_params", "heatmap_settings".
kit::JsonValue tpo_settings_to_value(const TpoSettings& s);
kit::JsonValue vpvr_settings_to_value(const VpvrSettings& s);
kit::JsonValue renko_params_to_value(const RenkoParams& p);
kit::JsonValue heatmap_settings_to_value(const HeatmapSettings& s);

// Name matchers of the two TPO enumerations: the variant name and its content (nullptr when
// the name came as a plain string). Unit variants take no content or null.
std::expected<TpoAlignment, kit::JsonError> tpo_alignment_variant_id(std::string_view name,
                                                                     const kit::JsonValue* content);
std::expected<TpoTimezone, kit::JsonError> tpo_timezone_from_variant(std::string_view name,
                                                                     const kit::JsonValue* content);

// Enumeration readers (string, or an object with exactly one member).
std::expected<TpoAlignment, kit::JsonError> read_tpo_period_value(const kit::JsonValue& v,
                                                                  kit::JsonSource src = kit::JsonSource::Tree);
std::expected<TpoTimezone, kit::JsonError> tpo_timezone_from_value(const kit::JsonValue& v,
                                                                   kit::JsonSource src = kit::JsonSource::Tree);
std::expected<VpvrOrigin, kit::JsonError> vpvr_origin_from_value(const kit::JsonValue& v,
                                                                 kit::JsonSource src = kit::JsonSource::Tree);
// "Korvane" or its older name "DepthClassic".
std::expected<HeatmapColormap, kit::JsonError> colormap_from_value(const kit::JsonValue& v,
                                                                   kit::JsonSource src = kit::JsonSource::Tree);
std::expected<HeatmapAlignment, kit::JsonError> read_settings_mode_value(const kit::JsonValue& v,
                                                                         kit::JsonSource src = kit::JsonSource::Tree);

// Record readers: object or array form; the first problem fails the whole record.
std::expected<TpoSettings, kit::JsonError> read_tpo_settings(const kit::JsonValue& v,
                                                             kit::JsonSource src = kit::JsonSource::Tree);
std::expected<VpvrSettings, kit::JsonError> read_vpvr_settings(const kit::JsonValue& v,
                                                               kit::JsonSource src = kit::JsonSource::Tree);
std::expected<RenkoParams, kit::JsonError> read_renko_params(const kit::JsonValue& v,
                                                             kit::JsonSource src = kit::JsonSource::Tree);
std::expected<HeatmapSettings, kit::JsonError> read_heatmap_settings(const kit::JsonValue& v,
                                                                     kit::JsonSource src = kit::JsonSource::Tree);

// Hooks for kit::decode / kit::read_json_text.
inline std::expected<TpoSettings, kit::JsonError> json_decode(std::type_identity<TpoSettings>, const kit::JsonValue& v,
                                                              kit::JsonSource src) {
  return read_tpo_settings(v, src);
}
inline std::expected<VpvrSettings, kit::JsonError> json_decode(std::type_identity<VpvrSettings>,
                                                               const kit::JsonValue& v, kit::JsonSource src) {
  return read_vpvr_settings(v, src);
}
inline std::expected<RenkoParams, kit::JsonError> json_decode(std::type_identity<RenkoParams>, const kit::JsonValue& v,
                                                              kit::JsonSource src) {
  return read_renko_params(v, src);
}
inline std::expected<HeatmapSettings, kit::JsonError> json_decode(std::type_identity<HeatmapSettings>,
                                                                  const kit::JsonValue& v, kit::JsonSource src) {
  return read_heatmap_settings(v, src);
}

}  // namespace korvane::chart_types
