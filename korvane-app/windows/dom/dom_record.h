#pragma once
// The stored settings of the DOM panel, read tolerantly and written byte-stable.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "korvane-app/panels/panel_record.h"
#include "korvane-app/state/stored_fields.h"

namespace korvane::windows {

struct PersistedDomState {
  double tick_size = 0.0;
  double default_qty = 0.01;
  uint64_t rows_per_side = 20;
  bool show_own_column = true;
  uint8_t bar_alpha = 80;
  std::vector<double> custom_tick_sizes;
  std::optional<state::Rgba8> bid_bar_override, ask_bar_override, buy_cell_override, sell_cell_override,
      last_trade_override, best_bid_text_override, best_ask_text_override, spread_band_override;
};
std::expected<PersistedDomState, kit::JsonError> dom_settings_from_value(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue dom_settings_to_value(const PersistedDomState& s);

// The kind's stored record as its panel row gives it: "dom" and "dom_by_id" in the panel
// settings; a new panel starts from the stored default.
extern const panels::PanelRecordHooks kDomRecordHooks;

}  // namespace korvane::windows
