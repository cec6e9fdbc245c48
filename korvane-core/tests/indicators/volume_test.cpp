#include "korvane-core/indicators/volume.h"

#include "korvane-core/tests/indicators/series_fixture.h"

namespace korvane::indicators {
namespace {

using namespace test;

constexpr std::int64_t kDay = 86'400'000;

TEST(Volume, Obv) {
  expect_line(compute_obv(make_series({{1, 2, 2, 1}, {}, {}, {10, 20, 30, 40}})), {0, 20, 20, -20});
  EXPECT_TRUE(compute_obv(closes({})).empty());
}

TEST(Volume, VwapRestartsAtUtcMidnight) {
  // high = low = close, so the typical price is the close
  const auto s =
      make_series({{10, 20, 30, 40}, {}, {}, {1, 3, 2, 0}, {}, {kDay + 1, 2 * kDay - 1, 2 * kDay, 3 * kDay}});
  expect_line(compute_vwap(s), {10, 17.5f, 30, 40});  // last: volume 0 opening a day
}

TEST(Volume, AccumulationAndChaikinFlow) {
  const auto s = make_series({{10, 0}, {10, 10}, {0, 0}, {5, 5}});
  expect_line(compute_ad_line(s), {5, 0});
  expect_line(compute_cmf(s, 2), {NaN, 0});
  const auto flat = make_series({{3, 3}, {}, {}, {5, 5}});
  expect_line(compute_ad_line(flat), {0, 0});
  expect_line(compute_cmf(flat, 1), {0, 0});
  EXPECT_TRUE(all_nan(compute_cmf(s, 3)));
}

TEST(Volume, RelativeVolume) {
  expect_line(compute_rvol(make_series({{1, 1, 1}, {}, {}, {10, 30, 40}}), 2), {NaN, NaN, 2});
  expect_line(compute_rvol(make_series({{1, 1, 1}, {}, {}, {0, 0, 40}}), 2), {NaN, NaN, 1});
  // The running sum moves: average of the two bars before each one.
  expect_line(compute_rvol(make_series({{1, 1, 1, 1}, {}, {}, {10, 30, 40, 70}}), 2), {NaN, NaN, 2, 2});
  EXPECT_TRUE(all_nan(compute_rvol(make_series({{1, 1, 1}, {}, {}, {10, 30, 40}}), 3)));
}

}  // namespace
}  // namespace korvane::indicators
