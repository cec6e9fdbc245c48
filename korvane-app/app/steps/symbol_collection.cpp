// Symbol garbage collection. No cloud bootstrap gates this build's frames, so the collection runs once the frame is a
// full one.
#include <string>
#include <vector>

#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/symbol_upkeep.h"

namespace korvane::app {

void step_symbol_collection(App& app, FrameContext& frame) {
  // A pinned panel shows its own symbol; an unpinned one shows a chart's, which the charts keep.
  // A stored pin of a panel no workspace shows keeps nothing.
  std::vector<std::string> pinned;
  for (const auto& [panel, symbol] : app.workspaces.links.panel_manual_symbols)
    if (workspaces::panel_in_use(app.workspaces.model, panel)) pinned.push_back(symbol);
  live_market::collect_unused_symbols(*app.market, app.charts.windows, frame.now(), true, pinned);
}

}  // namespace korvane::app
