#include "korvane-core/chart_types/renko.h"

#include <cmath>

namespace korvane::chart_types {

namespace {
constexpr float kMinStep = 1.1920929e-7f;
}

market::CandleSeries renko(const market::CandleSeries& s, const RenkoParams& params) {
  const std::size_t n = s.size();
  market::CandleSeries out = market::candle_series_with_capacity(n / 5 + 1);
  if (n == 0) return out;
  // A size that is not finite (stored as null) means the default.
  float b = std::fabs(std::isfinite(params.brick_size) ? params.brick_size : RenkoParams{}.brick_size);
  if (!(b >= kMinStep)) b = kMinStep;
  const float base = std::floor(s.close[0] / b) * b;
  // Levels move by repeated addition so they follow what the user sees brick by brick.
  float top = base;
  float bottom = base;
  for (std::size_t i = 0; i < n; ++i) {
    const float c = s.close[i];
    const std::int64_t t = s.time[i];
    const float v = s.volume[i];
    while (c >= top + b) {
      const float next = top + b;
      if (!(next > top)) break;  // b below the float spacing at this price: no progress possible
      market::candle_series_push(out, {t, top, next, top, next, v});
      bottom = top;
      top = next;
    }
    while (c <= bottom - b) {
      const float next = bottom - b;
      if (!(next < bottom)) break;
      market::candle_series_push(out, {t, bottom, bottom, next, next, v});
      top = bottom;
      bottom = next;
    }
  }
  return out;
}

}  // namespace korvane::chart_types
