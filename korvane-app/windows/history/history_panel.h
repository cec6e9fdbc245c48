#pragma once
// The History panel ("Filled orders"): the paper account's closed trades in a chosen period,
// sortable by quantity or net result, with a totals row.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/windows/trading/kept_rows.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

enum class HistorySortColumn : std::uint8_t { Quantity = 0, NetPnl = 1, None = 2 };

// A shown row's cell texts with the figures they were made from; remade only when one changes.
struct HistoryRowTexts {
  static constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();  // equal to nothing: not made yet
  std::array<double, 5> figures{kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure};
  std::optional<double> sl, tp;
  std::array<std::string, 7> cells;
};

struct HistoryPanelState {
  ui::HistoryPeriod period{ui::HistoryPeriod::Kind::AllTime};
  HistorySortColumn sort_column = HistorySortColumn::None;
  bool descending = false;
  std::vector<HistoryRowTexts> row_texts;  // by row index
  KeptRowsPaint rows_paint;
};

// The closed trades in the period, sorted as the state asks (stable; unsorted: newest exit first).
std::vector<const trading::ClosedTrade*> history_rows(const trading::SimAccount& account, const HistoryPanelState& st,
                                                      std::int64_t now_ms);
// A click on a sortable header: new column descending, then ascending, then unsorted.
void history_header_click(HistoryPanelState& st, HistorySortColumn clicked);

void draw_history_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
