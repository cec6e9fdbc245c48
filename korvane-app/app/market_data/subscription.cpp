/*
 * Forwards the App's calls to the market library's functions of the same names, unpacking its
 * market, runtime and clock.
 */
#include "korvane-app/app/market_data/subscription.h"

#include "korvane-app/app/app.h"

namespace korvane::app {

MarketServices market_services(App& app) { return market_services(app.runtime.get(), app.clock); }

void subscribe_symbol_feed(App& app, const std::string& symbol) {
  subscribe_symbol_feed(*app.market, market_services(app), symbol);
}

}  // namespace korvane::app
