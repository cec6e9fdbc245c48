/*
 * Runs the momentum indicators on short price series and compares whole output lines, with NaN
 * standing for bars that have no value. Longer ramps serve mainly to pin the index where a line
 * starts. Several cases fix that a second averaging pass reads the first line's warm-up as zeros,
 * so it can start before its input does.
 */
#include "korvane-core/indicators/momentum.h"

#include "korvane-core/tests/indicators/series_fixture.h"

namespace korvane::indicators {
namespace {

using namespace test;

TEST(Momentum, RsiWilder) {
  // The first two gains seed the averages at 1 and 0, giving 100. The fall brings both to 0.5,
  // giving 50, and the last rise makes them 0.75 and 0.25, giving 75.
  expect_line(compute_rsi(closes({1, 2, 3, 2, 3}), 2), {NaN, NaN, 100, 50, 75});
  const auto s = closes({1, 2, 3, 2, 3});
  expect_line(compute_rsi(s, 4), {NaN, NaN, NaN, NaN, 75});  // p = n - 1: one value
  EXPECT_TRUE(all_nan(compute_rsi(s, 5)));
  EXPECT_TRUE(all_nan(compute_rsi(s, 0)));
}

TEST(Momentum, StochasticWarmUpAveragesZeros) {
  const auto s = make_series({{10, 11, 12, 11, 13}, {11, 12, 13, 12, 14}, {9, 10, 11, 10, 12}});
  const auto st = compute_stochastic(s, 3, 2, 1);
  expect_line(st.first, {NaN, NaN, 75, 33.333336f, 75});
  // Bar 1 averages two zero-filled bars; bar 2 averages 0 with 75, hence 37.5.
  expect_line(st.second, {NaN, 0, 37.5f, 54.166668f, 54.166668f});
  // smooth 0 and 1 both leave the raw %K
  expect_line(compute_stochastic(s, 3, 2, 0).first, st.first);
  const auto smoothed = compute_stochastic(s, 3, 2, 2);
  expect_line(smoothed.first, {NaN, 0, 37.5f, 54.166668f, 54.166668f});
  const auto none = compute_stochastic(s, 0, 2, 1);
  EXPECT_TRUE(all_nan(none.first));
  EXPECT_TRUE(all_nan(none.second));
  EXPECT_EQ(none.second.size(), 5u);
}

TEST(Momentum, FlatWindows) {
  const auto flat = closes({5, 5, 5});
  expect_line(compute_stochastic(flat, 2, 1, 1).first, {NaN, 50, 50});
  expect_line(compute_williams_r(flat, 2), {NaN, -50, -50});
  expect_line(compute_cci(flat, 3), {NaN, NaN, 0});
  expect_line(compute_cci(closes({1, 2, 3}), 3), {NaN, NaN, 100});
}

TEST(Momentum, WilliamsRRange) {
  const auto s = make_series({{10, 12, 11}, {10, 12, 12}, {10, 10, 10}});
  expect_line(compute_williams_r(s, 2), {NaN, 0, -50});
}

TEST(Momentum, StochRsiWarmUpIsFifty) {
  const auto s = ramp(30);
  // With RSI period 0 there is no RSI to range over, so the line reads 50 from bar 4, the first
  // full 5-bar window.
  const auto st = compute_stoch_rsi(s, 0, 5, 1, 1);
  expect_line(st.first, {NaN, NaN, NaN, NaN, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50,
                         50,  50,  50,  50,  50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50});
  const auto real = compute_stoch_rsi(s, 14, 14, 3, 3);
  EXPECT_EQ(real.first.size(), 30u);
  EXPECT_EQ(first_value(real.first), 2u);  // smoothing over the zero-filled raw %K
}

TEST(Momentum, RocCmoMfi) {
  expect_line(compute_roc(closes({0, 2, 4}), 1), {NaN, 0, 100});
  expect_line(compute_cmo(closes({1, 2, 1, 1}), 2), {NaN, NaN, 0, -100});
  expect_line(compute_cmo(closes({1, 1, 1}), 2), {NaN, NaN, 0});
  // Typical price never falls: 100 from p - 1 on (bar 0 counts as positive flow).
  expect_line(compute_mfi(closes({1, 2, 2, 3}), 2), {NaN, 100, 100, 100});
  expect_line(compute_mfi(make_series({{2, 1}, {}, {}, {1, 1}}), 2), {NaN, 66.666664f});
}

TEST(Momentum, MacdAndSignalStartIndices) {
  const auto s = closes({1, 2, 3, 4, 5});
  const auto m = compute_macd(s, 2, 3, 2);
  expect_line(m.macd, {NaN, NaN, 0.5f, 0.5f, 0.5f});
  // The signal EMA is seeded with zeros from bars 0 and 1, then closes 2/3 of the gap to 0.5 per
  // bar: 0.3333, 0.4444, 0.4815.
  expect_line(m.signal, {NaN, 0, 0.33333334f, 0.44444445f, 0.4814815f});
  expect_line(m.hist, {NaN, NaN, 0.16666666f, 0.055555552f, 0.018518507f});

  const auto big = compute_macd(ramp(60), 12, 26, 9);
  EXPECT_EQ(first_value(big.macd), 25u);
  EXPECT_EQ(first_value(big.signal), 8u);
  EXPECT_EQ(first_value(big.hist), 25u);

  const auto no_fast = compute_macd(s, 0, 3, 2);
  EXPECT_TRUE(all_nan(no_fast.macd));
  EXPECT_TRUE(all_nan(no_fast.hist));
  expect_line(no_fast.signal, {NaN, 0, 0, 0, 0});
}

TEST(Momentum, PpoZeroSlowEmaIsNan) {
  // The slow EMA is 0 on bars 1 and 2, so the ratio has no value there. On bar 3 it is 8/3, and (4
  // - 8/3) / (8/3) is 50%.
  const auto p = compute_ppo(closes({0, 0, 0, 4}), 1, 2, 1);
  expect_line(p.macd, {NaN, NaN, NaN, 50});
  const auto q = compute_ppo(closes({1, 2, 3, 4, 5}), 2, 3, 2);
  EXPECT_FLOAT_EQ(q.macd[2], 25.0f);
}

}  // namespace
}  // namespace korvane::indicators
