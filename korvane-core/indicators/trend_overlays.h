// Price-pane trend overlays: Ichimoku, parabolic SAR, SuperTrend, pivot levels.
#pragma once

#include <cstdint>

#include "korvane-core/indicators/indicator_kind.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::indicators {

IndicatorOutput::Ichimoku compute_ichimoku(const market::CandleSeries& series, std::uint64_t tenkan,
                                           std::uint64_t kijun, std::uint64_t senkou_b);
Line compute_parabolic_sar(const market::CandleSeries& series, float step, float max_step);
IndicatorOutput::SuperTrend compute_supertrend(const market::CandleSeries& series, std::uint64_t period,
                                               float multiplier);
// Levels of the last bar (the forming one included); all 0 for an empty series.
IndicatorOutput::Pivots compute_pivot_points(const market::CandleSeries& series, PivotType pivot_type);

}  // namespace korvane::indicators
