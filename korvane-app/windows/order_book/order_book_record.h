#pragma once
// The stored settings of the order book panel, read tolerantly and written byte-stable.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "korvane-app/panels/panel_record.h"
#include "korvane-app/state/stored_fields.h"

namespace korvane::windows {

struct PersistedOrderBookSettings {
  uint64_t levels = 20;
  uint8_t decimals = 2;
  bool show_depth_chart = true, show_cumulative_col = true, show_imbalance_bar = true, show_spread_row = true,
       show_per_level_imbalance = false;
  double highlight_large_size = 10.0;
  double default_qty = 0.01;
  std::array<double, 4> qty_presets{0.01, 0.05, 0.1, 0.5};
  bool click_to_trade = false, footer_market_order = false;
  uint8_t footer_tif_idx = 0;
  float heatmap_normal_alpha = 0.25f, heatmap_large_alpha = 0.6f, imbalance_bar_alpha = 0.8f;
  std::optional<state::Rgba8> bid_color_override, ask_color_override, large_color_override;
  double group_size = 0.0;
  std::vector<double> custom_group_sizes;
};
std::expected<PersistedOrderBookSettings, kit::JsonError> orderbook_settings_from_value(const kit::JsonValue& v,
                                                                                        kit::JsonSource src);
kit::JsonValue orderbook_settings_to_value(const PersistedOrderBookSettings& s);

// The kind's stored record as its panel row gives it: "orderbook" and "orderbook_by_id" in the panel
// settings; a new order book starts from the stored default.
extern const panels::PanelRecordHooks kOrderBookRecordHooks;

}  // namespace korvane::windows
