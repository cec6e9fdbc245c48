// Turns live trades into bars of one or more timeframes (in practice [M1] per symbol).
// Owned by the GUI thread; no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/timeframe.h"
#include "korvane-core/market/trade_ring.h"

namespace korvane::market {

inline constexpr std::size_t kAggregatorClosedCap = 100000;

struct Aggregator {
  std::vector<Timeframe> timeframes;
  std::vector<CandleSeries> series;  // closed bars per timeframe
  std::vector<std::optional<Candle>> open_bars;
  // Earliest and latest trade time seen in the open bar.
  std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> trade_bounds;
  Trade last_trade;  // side kTradeSideNone until the first trade
};

// Borrowed view of one timeframe: the closed bars and the bar still forming.
struct AggregatedSeriesView {
  const CandleSeries* closed = nullptr;
  const std::optional<Candle>* open = nullptr;
};

Aggregator aggregator_new(std::vector<Timeframe> timeframes);

void aggregator_on_trade(Aggregator& agg, const Trade& trade);

// View of timeframes[i]; requires i < timeframes.size().
AggregatedSeriesView aggregator_view(const Aggregator& agg, std::size_t i);

// Bars (closed rows, then the open bar) before the first bar whose time is above t.
std::size_t aggregated_series_count_until(const AggregatedSeriesView& view, std::int64_t t);

// Copy of the closed rows (same revision) with the open bar pushed when there is one.
CandleSeries aggregated_series_materialize(const AggregatedSeriesView& view);

// The open bar, else the last closed row, else none.
std::optional<Candle> aggregated_series_last(const AggregatedSeriesView& view);

// The frame update's step from an M1 view into the symbol's live one-minute series: replaces an
// empty series, merges into an equal last bar in place, or pushes newer bars with flat fillers
// for missed minutes; then normalizes. `market_hours` feeds allow fewer fillers and a gap limit.
// Returns true when bars were pushed or the series replaced.
bool live_series_update(CandleSeries& live, const AggregatedSeriesView& m1_view, bool market_hours);

// The forming bar of a chart on another timeframe, from one frame's trades (time order): a
// trade at or past the next bar's start opens a bar at its price and size; a trade within the
// last bar moves its range and close and adds its size. Older trades are ignored. Every change
// bumps `change_count`; a new bar normalizes with a 30-minute gap limit.
void live_bar_update(CandleSeries& s, std::span<const Trade> trades, std::int64_t bar_ms);
// A comparison symbol's last bar follows one price (no volume).
void live_price_update(CandleSeries& s, std::int64_t time, float price, std::int64_t bar_ms);

}  // namespace korvane::market
