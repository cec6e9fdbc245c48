// Footprint bars: candles that also hold buy and sell volume per price level, built in bulk
// from historical trades or live, one trade at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvane-core/chart_types/price_key.h"
#include "korvane-core/market/timeframe.h"
#include "korvane-core/market/trade_ring.h"

namespace korvane::chart_types {

struct FootprintLevel {
  float buy = 0.0f;
  float sell = 0.0f;
  friend bool operator==(const FootprintLevel&, const FootprintLevel&) = default;
};

using FootprintLevels = std::map<float, FootprintLevel, PriceKeyLess>;

struct FootprintBar {
  std::int64_t time = 0;  // bar start, ms
  FootprintLevels levels;
  float open = 0.0f;
  float high = 0.0f;
  float low = 0.0f;
  float close = 0.0f;
  float buy_volume = 0.0f;
  float sell_volume = 0.0f;
  float delta = 0.0f;
  float poc = 0.0f;  // 0 until computed
};

inline constexpr std::size_t kLiveFootprintMaxCompleted = 5000;

// Held behind a mutex of its own by the chart that shows it.
struct LiveFootprint {
  std::optional<FootprintBar> current;
  std::vector<FootprintBar> completed;  // ascending bar start
  market::Timeframe timeframe;
  float tick_size = 1e-8f;  // the creator applies the 1e-8 floor
};

// Level of a price: tick_size * round(price / tick_size), halves away from zero.
float footprint_price_level(float price, float tick_size);

// One bar per run of consecutive trades with equal bar start, ordered by bar start, each with
// its POC set. Tick sizes not above 1e-8 (or NaN) use 1e-8. Runs are built in parallel.
std::vector<FootprintBar> build_footprint(std::span<const market::Trade> trades, market::Timeframe timeframe,
                                          float tick_size);

// A late trade whose bar start lies before the open bar goes into the open bar.
void footprint_on_trade(LiveFootprint& fp, float price, float size, std::int64_t time, bool is_buy);

// Merges history bars into `completed`, keyed by bar start: a merged bar replaces a completed
// one with the same start; the result is ascending and not trimmed to the live limit.
void footprint_merge_history(LiveFootprint& fp, std::vector<FootprintBar> bars);

void footprint_bar_add_trade(FootprintBar& bar, float level, float price, float size, bool is_buy);

// Level with the largest buy + sell; ties keep the lowest price; all-zero keeps the old poc.
void footprint_bar_update_poc(FootprintBar& bar);

}  // namespace korvane::chart_types
