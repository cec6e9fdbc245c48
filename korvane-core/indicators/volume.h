// Volume indicators.
#pragma once

#include <cstdint>

#include "korvane-core/indicators/indicator_kind.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::indicators {

// Restarts at every UTC midnight.
Line compute_vwap(const market::CandleSeries& series);
Line compute_obv(const market::CandleSeries& series);
Line compute_cmf(const market::CandleSeries& series, std::uint64_t period);
// Volume against the average of the period bars before it.
Line compute_rvol(const market::CandleSeries& series, std::uint64_t period);
Line compute_ad_line(const market::CandleSeries& series);

}  // namespace korvane::indicators
