// Relay subscription of charts whose symbol is not routed yet.
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/subscription.h"
#include "korvane-app/market/symbol_upkeep.h"

namespace korvane::app {

void step_relay_subscribe_charts(App& app, FrameContext& frame) {
  (void)frame;
  live_market::subscribe_unrouted_charts(*app.market, app.charts.windows,
                                         live_market::market_services(app.runtime.get(), app.clock));
}

}  // namespace korvane::app
