#pragma once
// The stored settings of the time-and-sales panel, read tolerantly and written byte-stable.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "korvane-app/panels/panel_record.h"
#include "korvane-app/state/stored_fields.h"

namespace korvane::windows {

struct PersistedTapeSettings {
  uint64_t max_rows = 200;
  bool show_usd_value = true, show_badge_col = true, show_time_col = true;
  float whale_multiplier = 10.0f, small_multiplier = 0.1f;
  uint8_t whale_row_alpha = 90, large_row_alpha = 50;
  std::optional<state::Rgba8> buy_color_override, sell_color_override, whale_color_override;
};
std::expected<PersistedTapeSettings, kit::JsonError> tape_settings_from_value(const kit::JsonValue& v,
                                                                              kit::JsonSource src);
kit::JsonValue tape_settings_to_value(const PersistedTapeSettings& s);

// The kind's stored record as its panel row gives it: "tape" and "tape_by_id" in the panel
// settings; a new panel starts from the stored default.
extern const panels::PanelRecordHooks kTapeRecordHooks;

}  // namespace korvane::windows
