#pragma once
// The per-frame symbol bookkeeping: collection of symbols nothing shows, relay
// resubscription, subscription of unrouted charts and queued symbols, link groups and chart
// symbol changes.
#include <chrono>
#include <string>
#include <vector>

#include "korvane-app/app/charts.h"

namespace korvane::app {

struct App;
struct MarketState;

inline constexpr std::chrono::seconds kSymbolGcInterval{30};

// Every 30 s (once `bootstrap_ready`): drops the live state of every symbol no chart,
// comparison overlay or symbol panel shows, stops its tasks and unsubscribes it at the relay.
// Returns the dropped symbols.
std::vector<std::string> collect_unused_symbols(App& app, std::chrono::steady_clock::time_point now,
                                                bool bootstrap_ready);
// The same over the market and the charts that keep symbols alive.
std::vector<std::string> collect_unused_symbols(MarketState& market, const ChartWindows& charts,
                                                std::chrono::steady_clock::time_point now, bool bootstrap_ready);

void resubscribe_relay_routes(App& app);
void subscribe_unrouted_charts(App& app);
void subscribe_queued_symbols(App& app);
void apply_pending_symbols(App& app);

}  // namespace korvane::app
