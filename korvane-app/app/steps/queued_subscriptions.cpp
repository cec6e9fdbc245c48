// Subscription of the symbols windows queued.
#include <utility>

#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/subscription.h"
#include "korvane-app/market/symbol_upkeep.h"
#include "korvane-app/panels/requests.h"

namespace korvane::app {

// Symbols queued in the sink are gathered into one list and subscribed in a single call. The
// window request table runs subscribe_queued_symbols again, which catches symbols raised after
// this step in the frame.
void subscribe_queued_symbols(App& app) {
  std::vector<std::string> queued;
  for (auto& r : app.requests.sink.take<panels::SubscribeSymbol>()) queued.push_back(std::move(r.symbol));
  live_market::subscribe_symbols(*app.market, live_market::market_services(app.runtime.get(), app.clock),
                                 std::move(queued));
}

void step_queued_subscriptions(App& app, FrameContext& frame) {
  (void)frame;
  subscribe_queued_symbols(app);
}

}  // namespace korvane::app
