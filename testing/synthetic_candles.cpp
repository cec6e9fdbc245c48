/*
 * Builds a repeatable price walk from a fixed seed, each bar opening at the previous close. Zero
 * bars give an empty series.
 */
#include "testing/synthetic_candles.h"

#include <cmath>
#include <cstdint>

namespace korvane::testing {

market::CandleSeries random_walk_candles(std::size_t bars) {
  market::CandleSeries out = market::candle_series_with_capacity(bars);
  float price = 100.0f;
  std::uint32_t rng = 12345;
  for (std::size_t i = 0; i < bars; ++i) {
    rng = rng * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 lie in [0, 1), so a step lies in [-0.2, 0.2).
    const float step = (static_cast<float>(rng >> 8) / 16777216.0f - 0.5f) * 0.4f;
    const float open = price;
    // The floor of 1 keeps prices positive, lows included, as a low reaches at most 0.09 below the
    // body.
    price = std::fmax(1.0f, price + step);
    market::Candle c;
    c.time = 1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000;
    c.open = open;
    c.close = price;
    c.high = std::fmax(open, price) + 0.05f + static_cast<float>(rng % 7) * 0.01f;
    c.low = std::fmin(open, price) - 0.05f - static_cast<float>(rng % 5) * 0.01f;
    c.volume = 10.0f + static_cast<float>(rng % 100);
    market::candle_series_push(out, c);
  }
  return out;
}

}  // namespace korvane::testing
