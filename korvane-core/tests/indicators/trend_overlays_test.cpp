/*
 * Pins the trend overlays to hand-worked values on tiny series, and to start indices and
 * invariants on longer ramps. The fixture takes candle columns by position: close first, then
 * high, low, volume and open. The SuperTrend case also takes compute_atr as the reference for its
 * first band, which ties that check to the volatility module.
 */
#include "korvane-core/indicators/trend_overlays.h"
#include "korvane-core/indicators/volatility.h"

#include "korvane-core/tests/indicators/series_fixture.h"

namespace korvane::indicators {
namespace {

using namespace test;

TEST(TrendOverlays, ParabolicSarReversal) {
  const auto s = make_series({{10, 11, 12, 13, 12, 10}, {10, 11, 12, 13, 12, 10}, {9, 10, 11, 12, 11, 9}});
  // The acceleration factor grows by 0.02 with each new high: bar 3 is 9 + 0.06 * (12 - 9) = 9.18
  // and bar 4 is 9.18 + 0.08 * (13 - 9.18) = 9.4856. Bar 5's low of 9 breaks the line, so it flips
  // to the highest high, 13.
  expect_line(compute_parabolic_sar(s, 0.02f, 0.2f), {NaN, 9, 9, 9.18f, 9.4856f, 13});
  expect_line(compute_parabolic_sar(closes({5}), 0.02f, 0.2f), {NaN});
  EXPECT_TRUE(compute_parabolic_sar(closes({}), 0.02f, 0.2f).empty());
}

TEST(TrendOverlays, PivotLevels) {
  const auto s = make_series({{100}, {110}, {90}, {}, {95}});
  struct Case {
    PivotType type;
    IndicatorOutput::Pivots want;
  };
  const Case cases[] = {
      {PivotType::Standard, {100, 110, 120, 130, 90, 80, 70}},
      {PivotType::Fibonacci, {100, 107.64f, 112.36f, 120, 92.36f, 87.64f, 80}},
      {PivotType::Woodie, {100, 110, 120, 140, 90, 80, 60}},
      {PivotType::Camarilla, {100, 101.83333f, 103.66666f, 105.5f, 98.16666f, 96.33334f, 94.5f}},
      {PivotType::DeMark, {102.5f, 115, 0, 0, 95, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const auto p = compute_pivot_points(s, c.type);
    const float got[] = {p.pp, p.r1, p.r2, p.r3, p.s1, p.s2, p.s3};
    const float want[] = {c.want.pp, c.want.r1, c.want.r2, c.want.r3, c.want.s1, c.want.s2, c.want.s3};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "level " << i;
  }
  // DeMark's X follows the bar's direction.
  EXPECT_FLOAT_EQ(compute_pivot_points(make_series({{100}, {110}, {90}, {}, {105}}), PivotType::DeMark).pp,
                  (110 + 180 + 100) / 4.0f);
  // A close equal to the open counts the close twice: (110 + 90 + 200) / 4 = 100.
  EXPECT_FLOAT_EQ(compute_pivot_points(make_series({{100}, {110}, {90}, {}, {100}}), PivotType::DeMark).pp, 100.0f);
  // With no bars the levels are 0, not NaN.
  const auto empty = compute_pivot_points(closes({}), PivotType::Standard);
  EXPECT_EQ(empty.pp, 0.0f);
  EXPECT_EQ(empty.s3, 0.0f);
}

TEST(TrendOverlays, IchimokuShiftsForwardAndCuts) {
  const auto s = ramp(60);
  const auto ich = compute_ichimoku(s, 9, 26, 52);
  EXPECT_EQ(first_value(ich.tenkan), 8u);
  EXPECT_EQ(first_value(ich.kijun), 25u);
  EXPECT_EQ(first_value(ich.senkou_a), 51u);
  // Senkou B needs 52 bars, so its first value, at bar 51, would move 26 ahead to 77, past the
  // last bar, 59.
  EXPECT_TRUE(all_nan(ich.senkou_b));
  EXPECT_EQ(first_value(ich.chikou), 26u);
  EXPECT_EQ(ich.chikou[26], s.close[0]);
  EXPECT_EQ(ich.senkou_a.size(), 60u);

  // A kijun period of 0 removes the shift and leaves kijun at 0 rather than NaN, so senkou_a
  // starts with tenkan at bar 8.
  const auto z = compute_ichimoku(s, 9, 0, 52);
  expect_line(z.chikou, s.close);
  expect_line(z.kijun, Line(60, 0.0f));
  EXPECT_EQ(first_value(z.senkou_b), 51u);
  EXPECT_EQ(first_value(z.senkou_a), 8u);

  // Huge shift must not wrap around.
  const auto far = compute_ichimoku(s, 9, ~std::uint64_t{0}, 52);
  EXPECT_TRUE(all_nan(far.chikou));
}

TEST(TrendOverlays, SuperTrend) {
  const auto s = ramp(40);
  const auto st = compute_supertrend(s, 10, 3.0f);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_TRUE(std::isnan(st.line[i])) << i;
    EXPECT_EQ(st.direction[i], 0.0f) << i;
  }
  // First computed bar starts down on the basic upper band.
  EXPECT_EQ(st.direction[10], -1.0f);
  EXPECT_FLOAT_EQ(st.line[10], (s.high[10] + s.low[10]) * 0.5f + compute_atr(s, 10)[10] * 3.0f);
  for (std::size_t i = 10; i < 40; ++i) EXPECT_TRUE(st.direction[i] == 1.0f || st.direction[i] == -1.0f);

  // A jump above the upper band turns it up; it stays up while the lower band is under the close.
  std::vector<float> c(20, 100.0f), h(20, 101.0f), l(20, 99.0f);
  for (std::size_t i = 12; i < 20; ++i) {
    c[i] = 200.0f;
    h[i] = 201.0f;
    l[i] = 199.0f;
  }
  const auto jump = compute_supertrend(make_series({c, h, l}), 3, 1.0f);
  EXPECT_EQ(jump.direction[11], -1.0f);
  EXPECT_EQ(jump.direction[12], 1.0f);
  // The ATR was 2 and the jump's true range is 201 - 100 = 101, so Wilder smoothing gives (2 * 2 +
  // 101) / 3 = 35.
  EXPECT_FLOAT_EQ(jump.line[12], 165.0f);  // lower band: mid 200 - ATR 35
  for (std::size_t i = 12; i < 20; ++i) EXPECT_EQ(jump.direction[i], 1.0f) << i;
}

}  // namespace
}  // namespace korvane::indicators
