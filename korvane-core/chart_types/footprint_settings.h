// How a chart draws its footprint: shading, colours, POC and imbalance highlighting, candle.
#pragma once

#include <cstdint>
#include <expected>

#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::chart_types {

// One value per JSON column. A member added here also needs a column in the field list of the
// .cpp, or it is neither saved nor loaded.
struct FootprintSettings {
  ProfileMode render_mode = ProfileMode::Standard;
  ScaleGrading scale_grading = ScaleGrading::IndividualCandle;
  float threshold_filter = 0.0f;
  bool skip_grade_filtered = false;
  bool hide_text = false;
  // Channels are in r, g, b, a order, so the last 255 makes this default fully opaque.
  FpColor buy_color{46, 160, 95, 255};
  FpColor sell_color{196, 64, 70, 255};
  bool enable_gradient = true;
  bool show_summary_overlay = true;
  bool poc_enabled = true;
  FpColor poc_color{245, 245, 245, 255};
  bool poc_show_outline = true;
  float poc_thickness = 1.5f;
  bool imbalance_enabled = true;
  FpColor imbalance_buy_color{96, 220, 130, 255};
  FpColor imbalance_sell_color{232, 96, 110, 255};
  bool imbalance_skip_zeros = true;
  bool imbalance_show_outline = true;
  bool imbalance_color_text = true;
  float imbalance_ratio = 3.0f;
  float imbalance_threshold_filter = 0.0f;
  // Unsigned, so a negative count cannot be held.
  std::uint32_t stacked_imbalances = 1;
  bool show_candles = true;
  FpColor candle_bull_color{34, 197, 94, 255};
  FpColor candle_bear_color{239, 68, 68, 255};
  // Hidden by default even though show_candles starts true; the two are separate columns and
  // neither is derived from the other.
  CandleLayout candle_layout = CandleLayout::Hidden;

  // Memberwise, floats included: a record with a NaN in a float member differs even from its own
  // copy.
  friend bool operator==(const FootprintSettings&, const FootprintSettings&) = default;
};

// The record, stored under "footprint_settings".
kit::JsonValue footprint_settings_to_value(const FootprintSettings& s);

// Object (unknown keys skipped; in text mode a repeated key is refused) or 26-element array.
std::expected<FootprintSettings, kit::JsonError> deserialize_footprint_settings(
    const kit::JsonValue& v, kit::JsonSource src = kit::JsonSource::Tree);

// Overload selected by the type_identity tag, which carries the type without needing a settings
// object. Here src has no default, so the caller has to name it.
inline std::expected<FootprintSettings, kit::JsonError> json_decode(std::type_identity<FootprintSettings>,
                                                                    const kit::JsonValue& v, kit::JsonSource src) {
  return deserialize_footprint_settings(v, src);
}

}  // namespace korvane::chart_types
