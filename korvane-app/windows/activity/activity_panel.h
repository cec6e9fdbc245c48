#pragma once
// The Activity panel: the paper account's order events, newest first, one table row each.
#include <cstdint>
#include <string>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/market_overview_data.h"

namespace korvane::windows {

// Cell texts of one event: "14:03:22" (local), the quantity and the price column.
std::string activity_time_text(std::int64_t created_at_ms);
std::string activity_qty_text(const trading::OrderEvent& e);
std::string activity_price_text(const trading::OrderEvent& e);

void draw_activity_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
