// Small hand-written bar fixtures for the chart-type tests.
#pragma once

#include <initializer_list>

#include "korvane-core/market/candle_series.h"

namespace korvane::chart_types::testing_support {

inline market::CandleSeries series_of(std::initializer_list<market::Candle> bars) {
  market::CandleSeries s = market::candle_series_with_capacity(bars.size());
  for (const auto& c : bars) market::candle_series_push(s, c);
  return s;
}

// Bars with only the close set (open = high = low = close).
inline market::CandleSeries closes_of(std::initializer_list<float> closes, float volume = 1.0f) {
  market::CandleSeries s;
  std::int64_t t = 0;
  for (float c : closes) market::candle_series_push(s, {t += 60000, c, c, c, c, volume});
  return s;
}

}  // namespace korvane::chart_types::testing_support
