// Moving averages. All arithmetic in 32-bit floats; lines are NaN where no value exists.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "korvane-core/indicators/indicator_kind.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::indicators {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// n NaN, written in blocks (a fill loop of single floats is not vectorised at -O2, and every
// indicator starts from such a line).
Line nan_line(std::size_t n);

Line compute_sma(const market::CandleSeries& series, std::uint64_t period);
// The same running-sum average over a plain line (used by the stochastic smoothing).
Line compute_sma_values(std::span<const float> values, std::uint64_t period);
Line compute_ema(std::span<const float> values, std::uint64_t period);
// compute_sma_values / compute_ema of nan_to_zero(values), without making the zeroed copy.
Line compute_sma_of_nan_to_zero(std::span<const float> values, std::uint64_t period);
Line compute_ema_of_nan_to_zero(std::span<const float> values, std::uint64_t period);
Line compute_wma(std::span<const float> values, std::uint64_t period);
Line compute_dema(const market::CandleSeries& series, std::uint64_t period);
Line compute_tema(const market::CandleSeries& series, std::uint64_t period);
Line compute_hma(const market::CandleSeries& series, std::uint64_t period);

}  // namespace korvane::indicators
