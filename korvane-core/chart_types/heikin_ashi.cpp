/*
 * Computes Heikin-Ashi candles in one forward pass; each open depends on the previous output row,
 * so rows cannot be computed alone or out of order.
 */
#include "korvane-core/chart_types/heikin_ashi.h"

#include <cmath>

namespace korvane::chart_types {

market::CandleSeries heikin_ashi(const market::CandleSeries& s) {
  const std::size_t n = s.size();
  market::CandleSeries out = market::candle_series_with_capacity(n);
  if (n == 0) return out;
  // The first bar has no predecessor, so its own body midpoint seeds the chain: open 10, close 14
  // gives 12.
  float ha_open = (s.open[0] + s.close[0]) * 0.5f;
  float prev_close = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float ha_close = (((s.open[i] + s.high[i]) + s.low[i]) + s.close[i]) * 0.25f;
    // ha_open still holds the previous row's value here.
    if (i > 0) ha_open = (ha_open + prev_close) * 0.5f;
    // fmax/fmin skip a NaN operand, so one bad high does not blank the bar.
    const float ha_high = std::fmax(std::fmax(s.high[i], ha_open), ha_close);
    const float ha_low = std::fmin(std::fmin(s.low[i], ha_open), ha_close);
    market::candle_series_push(out, {s.time[i], ha_open, ha_high, ha_low, ha_close, s.volume[i]});
    prev_close = ha_close;
  }
  return out;
}

}  // namespace korvane::chart_types
