// Heikin-Ashi candles drawn in place of the chart's own bars.
#pragma once

#include "korvane-core/market/candle_series.h"

namespace korvane::chart_types {

// Same row count as the input; each row keeps the input's time and volume.
market::CandleSeries heikin_ashi(const market::CandleSeries& series);

}  // namespace korvane::chart_types
