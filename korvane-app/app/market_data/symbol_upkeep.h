#pragma once
// The frame's symbol upkeep over the application's market, charts and requests; the work
// itself is in the market library.
#include <chrono>
#include <string>
#include <vector>

#include "korvane-app/market/symbol_upkeep.h"

namespace korvane::app {

struct App;

std::vector<std::string> collect_unused_symbols(App& app, std::chrono::steady_clock::time_point now,
                                                bool bootstrap_ready);
void resubscribe_relay_routes(App& app);
void subscribe_unrouted_charts(App& app);
// Takes the symbols windows asked for from the request sink.
void subscribe_queued_symbols(App& app);
void apply_pending_symbols(App& app);

}  // namespace korvane::app
