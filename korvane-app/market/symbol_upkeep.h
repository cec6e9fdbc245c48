#pragma once
// The per-frame symbol bookkeeping: collection of symbols nothing shows, relay
// resubscription, subscription of unrouted charts and queued symbols, link groups and chart
// symbol changes.
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/market/chart_window.h"

namespace korvane::live_market {

struct MarketState;
struct MarketServices;

inline constexpr std::chrono::seconds kSymbolGcInterval{30};

// Every 30 s (once `bootstrap_ready`): drops the live state of every symbol no chart,
// comparison overlay or panel of `panel_symbols` (those with a symbol of their own) shows,
// stops its tasks and unsubscribes it at the relay. Returns the dropped symbols.
std::vector<std::string> collect_unused_symbols(MarketState& market, const ChartWindows& charts,
                                                std::chrono::steady_clock::time_point now, bool bootstrap_ready,
                                                std::span<const std::string> panel_symbols = {});

// Takes the relay's resubscription flags every frame; after a lost link, charts of routed
// symbols reload their history.
void resubscribe_relay_routes(MarketState& market, ChartWindows& charts);
// With the relay on: subscribes every chart symbol it does not route yet.
void subscribe_unrouted_charts(MarketState& market, const ChartWindows& charts, const MarketServices& services);
// Subscribes each distinct non-blank symbol once, in byte order.
void subscribe_symbols(MarketState& market, const MarketServices& services, std::vector<std::string> symbols);
// Carries out the charts' symbol changes: subscribes, resets the chart's data and passes the
// symbol on to the other members of its link group (they take it next frame).
void apply_pending_symbols(MarketState& market, ChartWindows& charts, const linking::LinkState& links,
                           const MarketServices& services);

}  // namespace korvane::live_market
