// Relay resubscription after a Connected event.
#include "korvane-app/app/market_data/symbol_upkeep.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_relay_resubscribe(App& app, FrameContext& frame) {
  (void)frame;
  resubscribe_relay_routes(app);
}

}  // namespace korvane::app
