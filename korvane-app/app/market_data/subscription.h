#pragma once
// The application's calls into the market library's subscription.
#include <string>

#include "korvane-app/market/subscription.h"

namespace korvane::app {

struct App;

// The application's runtime, clock and history load as the market library sees them.
MarketServices market_services(App& app);

void subscribe_symbol_feed(App& app, const std::string& symbol);

}  // namespace korvane::app
