#pragma once
// A deterministic random-walk candle series for benchmarks and tests (one-minute bars).
#include <cstddef>

#include "korvane-core/market/candle_series.h"

namespace korvane::testing {

market::CandleSeries random_walk_candles(std::size_t bars);

}  // namespace korvane::testing
