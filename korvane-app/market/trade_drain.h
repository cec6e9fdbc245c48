#pragma once
// Live trades into candles: once per frame every symbol's trade ring is drained (at most 4096
// trades), fed to the symbol's one-minute aggregator and merged into its shared series; the
// forming bar of every other chart, comparison overlay and live footprint of the symbol moves.
#include <cstddef>

#include "korvane-app/market/chart_window.h"

namespace korvane::kit {
class Clock;
}

namespace korvane::live_market {

struct MarketState;

inline constexpr std::size_t kTradeDrainBudget = 4096;
// The newest bar's live changes reach the charts at most this often (a new bar at once).
inline constexpr std::int64_t kLiveReleaseMs = 250;

// Returns the number of trades taken in. Sees only the market and the charts it moves. Ends by
// releasing the symbols whose trades waited long enough or opened a minute bar.
std::size_t drain_live_trades(MarketState& market, ChartWindows& charts, const kit::Clock& clock);
// Sorts, de-duplicates and gap-fills every live series (a clean series costs one scan).
void normalize_live_series(MarketState& market, ChartWindows& charts);

}  // namespace korvane::live_market
