#include "korvane-core/indicators/moving_averages.h"

#include "korvane-core/tests/indicators/series_fixture.h"

namespace korvane::indicators {
namespace {

using namespace test;

TEST(MovingAverages, WorkedExamples) {
  const auto s = closes({1, 2, 3, 4});
  expect_line(compute_sma(s, 3), {NaN, NaN, 2, 3});
  expect_line(compute_ema(s.close, 3), {NaN, NaN, 2, 3});
  expect_line(compute_wma(s.close, 3), {NaN, NaN, 2.3333333f, 3.3333333f});
  expect_line(compute_ema(s.close, 2), {NaN, 1.5f, 2.5f, 3.5f});
  // The second EMA is seeded over the zero-filled warm-up of the first.
  expect_line(compute_dema(s, 2), {NaN, 2.25f, 3.0833333f, 4.0277777f});
  expect_line(compute_tema(s, 2), {NaN, 2.625f, 3.1527779f, 4.0324073f});
}

TEST(MovingAverages, HullWeighsOverZeroFilledStart) {
  const auto s = closes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  expect_line(compute_hma(s, 4), {NaN, 0, 0, 2.888889f, 5, 6, 7, 8, 9, 10});
  expect_line(compute_hma(s, 1), s.close);
  // A period beyond the bars leaves a difference of zeros; the final window of round(sqrt(p))
  // bars still needs that many bars.
  const auto four = closes({1, 2, 3, 4});
  expect_line(compute_hma(four, 9), {NaN, NaN, 0, 0});
  expect_line(compute_hma(four, 16), {NaN, NaN, NaN, 0});
  EXPECT_TRUE(all_nan(compute_hma(four, 25)));
}

TEST(MovingAverages, PeriodLimits) {
  const auto s = closes({1, 2, 3, 4});
  for (std::uint64_t p : {0u, 5u}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(all_nan(compute_sma(s, p)));
    EXPECT_TRUE(all_nan(compute_ema(s.close, p)));
    EXPECT_TRUE(all_nan(compute_wma(s.close, p)));
    EXPECT_TRUE(all_nan(compute_dema(s, p)));
    EXPECT_TRUE(all_nan(compute_tema(s, p)));
    EXPECT_EQ(compute_sma(s, p).size(), 4u);
  }
  EXPECT_TRUE(all_nan(compute_hma(s, 0)));
  // A period equal to the bar count gives exactly one value, at the end.
  expect_line(compute_sma(s, 4), {NaN, NaN, NaN, 2.5f});
  expect_line(compute_ema(s.close, 4), {NaN, NaN, NaN, 2.5f});
  expect_line(compute_wma(s.close, 4), {NaN, NaN, NaN, 3.0f});
  EXPECT_TRUE(compute_sma(closes({}), 3).empty());
}

TEST(MovingAverages, NanPoisonsEmaFromThatBarOn) {
  const auto s = closes({1, 2, 3, NaN, 5, 6});
  const Line e = compute_ema(s.close, 2);
  EXPECT_EQ(first_value(e), 1u);
  for (std::size_t i = 3; i < 6; ++i) EXPECT_TRUE(std::isnan(e[i])) << i;
  EXPECT_TRUE(std::isnan(compute_dema(s, 2)[5]));
  EXPECT_TRUE(std::isnan(compute_tema(s, 2)[5]));
  // Inside the seed window: nothing at all.
  EXPECT_TRUE(all_nan(compute_ema(closes({NaN, 1, 2, 3}).close, 2)));
}

}  // namespace
}  // namespace korvane::indicators
