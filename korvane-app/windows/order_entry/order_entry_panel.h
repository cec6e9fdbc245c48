#pragma once
// The Order Entry panel: the main paper order form with the account summary, the last
// refusal, the place button and the account's open orders.
#include "korvane-app/panels/panel_context.h"

namespace korvane::windows {

void draw_order_entry_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
