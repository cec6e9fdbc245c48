#pragma once
// The Stocks panel: one stock's quote, company, statistics, histories and statements from the
// stock-data vendor, with a symbol search and catalogs to browse.
#include "korvane-app/panels/panel_context.h"

namespace korvane::windows {

void draw_stocks_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
