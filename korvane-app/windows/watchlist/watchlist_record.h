#pragma once
// The stored settings of the watchlist panel, read tolerantly and written byte-stable.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "korvane-app/panels/panel_record.h"
#include "korvane-app/state/stored_fields.h"

namespace korvane::windows {

struct PersistedWatchlistSettings {
  bool show_exchange_label = true, show_change_strip = true;
  float row_height = 36.0f;
  bool show_hover_tooltip = true;
  std::optional<state::Rgba8> up_color_override, down_color_override;
  float strip_max_pct = 5.0f;
  uint8_t strip_max_alpha = 80;
};
std::expected<PersistedWatchlistSettings, kit::JsonError> watchlist_settings_from_value(const kit::JsonValue& v,
                                                                                        kit::JsonSource src);
kit::JsonValue watchlist_settings_to_value(const PersistedWatchlistSettings& s);

// The kind's stored record as its panel row gives it: "watchlist_by_id" in the panel settings (the panel reads and
// stores its entry itself).
extern const panels::PanelRecordHooks kWatchlistRecordHooks;

}  // namespace korvane::windows
