// Small series builders for the indicator tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/market/candle_series.h"

namespace korvane::indicators::test {

// Marks a bar without a value. It never equals itself, so test it with std::isnan, not ==.
inline constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Bars one minute apart; missing columns default to the close.
struct Bars {
  // Field order matters because tests fill the struct by position, and {} skips a column so that
  // it takes its default.
  std::vector<float> close;
  std::vector<float> high = {};
  std::vector<float> low = {};
  std::vector<float> volume = {};
  std::vector<float> open = {};
  std::vector<std::int64_t> time = {};
};

inline market::CandleSeries make_series(const Bars& b) {
  market::CandleSeries s;
  // The close column sets the bar count, so any other non-empty column must be at least as long,
  // or the indexing below reads past its end.
  const std::size_t n = b.close.size();
  for (std::size_t i = 0; i < n; ++i) {
    market::Candle c;
    c.time = b.time.empty() ? static_cast<std::int64_t>(i) * 60'000 : b.time[i];
    c.close = b.close[i];
    c.high = b.high.empty() ? c.close : b.high[i];
    c.low = b.low.empty() ? c.close : b.low[i];
    c.open = b.open.empty() ? c.close : b.open[i];
    c.volume = b.volume.empty() ? 1.0f : b.volume[i];
    market::candle_series_push(s, c);
  }
  return s;
}

inline market::CandleSeries closes(std::vector<float> c) { return make_series({std::move(c)}); }

inline market::CandleSeries ramp(std::size_t n, float start = 100.0f) {
  std::vector<float> c(n), h(n), l(n), v(n);
  for (std::size_t i = 0; i < n; ++i) {
    // a wavy ramp so windows see both rises and falls
    c[i] = start + 0.5f * static_cast<float>(i) + 3.0f * std::sin(0.7f * static_cast<float>(i));
    // The high stays 1 to 3 above the close and the low 1 to 2 below it, so no bar has a zero
    // range.
    h[i] = c[i] + 1.0f + static_cast<float>(i % 3);
    l[i] = c[i] - 1.0f - static_cast<float>(i % 2);
    v[i] = 10.0f + static_cast<float>(i % 7);
  }
  return make_series({c, h, l, v});
}

// Element-wise: NaN must match NaN; numbers within 4 ulps.
inline void expect_line(const std::vector<float>& got, const std::vector<float>& want) {
  // ASSERT leaves only this helper on a size mismatch, which keeps the loop in bounds; the calling
  // test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << "index " << i << " got " << got[i];
    else
      EXPECT_FLOAT_EQ(got[i], want[i]) << "index " << i;
  }
}

inline std::size_t first_value(const std::vector<float>& line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (!std::isnan(line[i])) return i;
  return line.size();
}

// Also true for an empty line, so a test that cares about length has to check size() separately.
inline bool all_nan(const std::vector<float>& line) { return first_value(line) == line.size(); }

}  // namespace korvane::indicators::test
