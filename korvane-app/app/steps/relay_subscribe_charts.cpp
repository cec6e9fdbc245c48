// Relay subscription of charts whose symbol is not routed yet.
#include "korvane-app/app/market_data/symbol_upkeep.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_relay_subscribe_charts(App& app, FrameContext& frame) {
  (void)frame;
  subscribe_unrouted_charts(app);
}

}  // namespace korvane::app
