#pragma once
// The Positions panel: the paper account's open positions in a chosen period with live P&L,
// a close button per row, totals and "Close All".
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/widgets/common_widgets.h"

namespace korvane::windows {

struct PositionsPanelState {
  ui::HistoryPeriod period{ui::HistoryPeriod::Kind::AllTime};
};

void draw_positions_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
