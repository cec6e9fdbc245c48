// Subscription of the symbols windows queued.
#include "korvane-app/app/market_data/symbol_upkeep.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_queued_subscriptions(App& app, FrameContext& frame) {
  (void)frame;
  subscribe_queued_symbols(app);
}

}  // namespace korvane::app
