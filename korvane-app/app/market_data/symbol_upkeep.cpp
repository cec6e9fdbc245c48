/*
 * Runs the symbol upkeep steps by passing the App's market, chart windows and link state to the
 * market library's overloads. Nothing is computed here; the one step with work of its own first
 * empties the request sink.
 */
#include "korvane-app/app/market_data/symbol_upkeep.h"

#include <utility>

#include "korvane-app/app/app.h"
#include "korvane-app/app/market_data/subscription.h"
#include "korvane-app/panels/requests.h"

namespace korvane::app {

std::vector<std::string> collect_unused_symbols(App& app, std::chrono::steady_clock::time_point now,
                                                bool bootstrap_ready) {
  return collect_unused_symbols(*app.market, app.charts.windows, now, bootstrap_ready);
}

void resubscribe_relay_routes(App& app) { resubscribe_relay_routes(*app.market, app.charts.windows); }

void subscribe_unrouted_charts(App& app) {
  subscribe_unrouted_charts(*app.market, app.charts.windows, market_services(app));
}

void subscribe_queued_symbols(App& app) {
  std::vector<std::string> queued;
  // take hands over the queued requests, so their strings can be moved out instead of copied.
  for (auto& r : app.requests.sink.take<panels::SubscribeSymbol>()) queued.push_back(std::move(r.symbol));
  subscribe_symbols(*app.market, market_services(app), std::move(queued));
}

void apply_pending_symbols(App& app) {
  apply_pending_symbols(*app.market, app.charts.windows, app.workspaces.links, market_services(app));
}

}  // namespace korvane::app
