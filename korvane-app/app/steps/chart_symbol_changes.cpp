// Chart symbol changes and their propagation to link groups.
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/subscription.h"
#include "korvane-app/market/symbol_upkeep.h"

namespace korvane::app {

void step_chart_symbol_changes(App& app, FrameContext& frame) {
  (void)frame;
  live_market::apply_pending_symbols(*app.market, app.charts.windows, app.workspaces.links,
                                     live_market::market_services(app.runtime.get(), app.clock));
}

}  // namespace korvane::app
