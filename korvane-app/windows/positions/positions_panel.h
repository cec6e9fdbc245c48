#pragma once
// The Positions panel: the paper account's open positions in a chosen period with live P&L,
// a close button per row, totals and "Close All".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/windows/trading/fitted_columns.h"
#include "korvane-app/windows/trading/kept_rows.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

// A row's texts in full and in short form (the same where a column has none), one per column
// but the close button's.
struct PositionTexts {
  std::array<std::string, 9> full, compact;
};

// The table as last built: its rows, their texts and the columns' widths. Rebuilt only when a
// figure the rows show, the language or the room changed.
struct PositionsTable {
  std::vector<trading::SimPosition> rows;
  std::vector<PositionTexts> texts;
  ColumnFit fit;
  ui::Language lang = ui::Language::English;
  float room = -1;
  const void* fonts = nullptr;  // the font atlas the widths were measured with
  std::uint64_t built = 0;      // counts the rebuilds
};

struct PositionsPanelState {
  ui::HistoryPeriod period{ui::HistoryPeriod::Kind::AllTime};
  PositionsTable table;
  KeptRowsPaint rows_paint;
};

void draw_positions_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
