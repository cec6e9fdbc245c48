// Relay resubscription after a Connected event.
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/symbol_upkeep.h"

namespace korvane::app {

void step_relay_resubscribe(App& app, FrameContext& frame) {
  (void)frame;
  live_market::resubscribe_relay_routes(*app.market, app.charts.windows);
}

}  // namespace korvane::app
