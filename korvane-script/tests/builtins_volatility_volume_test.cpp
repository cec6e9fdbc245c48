// unity-build: off (file-local names shared with other sources of its target)
#include <gtest/gtest.h>

#include "builtins_test_support.h"

namespace korvane::script {
namespace {

using namespace testing;

// Each value comes from its index and not from the one before, so rounding does not pile up along
// the ramp. ramp(12, 10, 0.5f) runs from 10 to 15.5.
SeriesData ramp(std::size_t n, float start, float step) {
  SeriesData s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = start + step * static_cast<float>(i);
  return s;
}

TEST(BuiltinsVolatility, Atr) {
  const SeriesData h{10, 11, 12, 12, 13}, l{8, 9, 10, 9, 11}, c{9, 10, 11, 10, 12};
  // True ranges: 2 (bar 0, high - low), 2, 2, 3, 3.
  SeriesData atr = series_of("atr", Args{ser(h), ser(l), ser(c), num(3)});
  // The first three ranges seed the average with 6 / 3 = 2. Later bars use (range + 2 * previous)
  // / 3, giving 7 / 3 and then 23 / 9. Bar 4's range of 3 comes from the gap to the previous
  // close, 13 - 10, since high - low is only 2.
  expect_series(atr, {kNaN32, kNaN32, 2, static_cast<float>((3.0 + 2 * 2.0) / 3),
                      static_cast<float>((3.0 + 2 * ((3.0 + 2 * 2.0) / 3)) / 3)});
  // A NaN close leaves only high - low for the next bar's true range.
  expect_series(series_of("atr", Args{ser({10, 20}), ser({9, 19}), ser({kNaN32, 19}), num(2)}), {kNaN32, 1});
  // Both of a bar's high and low NaN among the seed: NaN for good.
  SeriesData a2 =
      series_of("atr", Args{ser({10, kNaN32, 12, 13}), ser({9, kNaN32, 11, 12}), ser({9, 10, 11, 12}), num(2)});
  // Bar 0 is warm-up. Bar 1's NaN range enters the seed, and each later average is built on the
  // one before, so it does not wash out.
  for (float v : a2) EXPECT_TRUE(std::isnan(v));
}

TEST(BuiltinsVolatility, Bands) {
  // Equal prices have zero deviation, so all three bands meet at 2 whatever the multiplier is.
  auto bb = call("bbands", Args{ser(SeriesData(6, 2)), num(3), num(2)});
  ASSERT_TRUE(bb);
  for (std::string_view f : {"upper", "middle", "lower"})
    expect_series(field(*bb, f).as_series(), {kNaN32, kNaN32, 2, 2, 2, 2}, f);
  auto b2 = call("bbands", Args{ser({1, 2, 3, kNaN32, 5, 6, 7, 8}), num(3), num(2)});
  EXPECT_FLOAT_EQ(field(*b2, "middle").as_series()[2], 2.0f);
  // The deviation divides by the window length, not by one less: for 1, 2, 3 the variance is 2 / 3
  // and the upper band is about 3.63.
  EXPECT_FLOAT_EQ(field(*b2, "upper").as_series()[2], static_cast<float>(2 + std::sqrt(2.0 / 3) * 2));
  // Bars 6 and 7 have windows that no longer contain the NaN of bar 3, yet the band stays NaN
  // there. One NaN price ends the output for the rest of the series.
  for (std::size_t i = 3; i < 8; ++i) EXPECT_TRUE(std::isnan(field(*b2, "upper").as_series()[i])) << i;

  const SeriesData c = ramp(12, 10, 0.5f), h = ramp(12, 11, 0.5f), l = ramp(12, 9, 0.5f);
  auto k = call("keltner", Args{ser(h), ser(l), ser(c), num(3), num(5), num(1.5)});
  ASSERT_TRUE(k);
  // The two lengths warm up separately: the middle line needs 3 bars and starts at bar 2, while
  // the outer lines also need the length of 5 and start at bar 4.
  EXPECT_EQ(first_value(field(*k, "middle").as_series()), 2u);
  EXPECT_EQ(first_value(field(*k, "upper").as_series()), 4u);
  EXPECT_EQ(first_value(field(*k, "lower").as_series()), 4u);

  auto d = call("donchian", Args{ser({1, kNaN32, kNaN32, 4}), ser({0, kNaN32, kNaN32, 2}), num(2)});
  ASSERT_TRUE(d);
  // NaN bars are skipped inside a window, so bar 1 still finds 1. The window at bar 2 holds
  // nothing but NaN, which leaves the maximum at -INFINITY and the minimum at INFINITY, and their
  // midpoint is NaN.
  expect_series(field(*d, "upper").as_series(), {kNaN32, 1, -INFINITY, 4});
  expect_series(field(*d, "lower").as_series(), {kNaN32, 0, INFINITY, 2});
  expect_series(field(*d, "middle").as_series(), {kNaN32, 0.5f, kNaN32, 3});
}

TEST(BuiltinsVolatility, HistVol) {
  // A sample deviation divides by the count less one, so a length of 1 has no answer on any bar.
  expect_series(series_of("hist_vol", Args{ser({100, 110, 99, 105}), num(1)}), SeriesData(4, kNaN32));
  // Two prices make a single return, one too few for a length of 2.
  expect_series(series_of("hist_vol", Args{ser({100, 110}), num(2)}), {kNaN32, kNaN32});
  // Sample deviation of the two returns, annualised over 252 days, in percent.
  const double r1 = std::log(110.0 / 100), r2 = std::log(99.0 / 110), m = (r1 + r2) / 2;
  // The returns are about 0.0953 and -0.1054, their sample deviation about 0.1419, and the scaled
  // result about 225.25. The division by 1 is the count of two less one.
  const double want = std::sqrt(((r1 - m) * (r1 - m) + (r2 - m) * (r2 - m)) / 1) * 15.874507866387544 * 100;
  SeriesData hv = series_of("hist_vol", Args{ser({100, 110, 99}), num(2)});
  EXPECT_FLOAT_EQ(hv[2], static_cast<float>(want));
  // A zero price spoils the returns on both its sides; other windows still compute.
  SeriesData z = series_of("hist_vol", Args{ser({100, 110, 0, 99, 105, 101, 103}), num(3)});
  EXPECT_TRUE(std::isnan(z[3]));  // window r1..r3 holds one finite return
  // The window at bar 5 covers r3 to r5. r3 is spoiled by the zero price, but the two finite
  // returns left are enough for a sample deviation.
  EXPECT_FALSE(std::isnan(z[5]));
}

TEST(BuiltinsTrend, AdxAndDmi) {
  const SeriesData h = ramp(60, 11, 1), l = ramp(60, 9, 1), c = ramp(60, 10, 1);
  auto adx = call("adx", Args{ser(h), ser(l), ser(c), num(14)});
  ASSERT_TRUE(adx);
  // Directional movement needs a previous bar, so 14 changes are complete at bar 14 and not at 13.
  // The ADX then averages 14 DX values, bars 14 to 27.
  EXPECT_EQ(first_value(field(*adx, "plus_di").as_series()), 14u);
  EXPECT_EQ(first_value(field(*adx, "minus_di").as_series()), 14u);
  EXPECT_EQ(first_value(field(*adx, "adx").as_series()), 27u);
  auto dmi = call("dmi", Args{ser(h), ser(l), ser(c), num(14)});
  expect_series(field(*dmi, "plus_di").as_series(), field(*adx, "plus_di").as_series());
  expect_series(field(*dmi, "minus_di").as_series(), field(*adx, "minus_di").as_series());
  // dmi gives the same two lines as adx and leaves the third out.
  EXPECT_EQ(dmi->as_record().fields.size(), 2u);

  // Same high and low on every bar: +DI = -DI = 0, so no DX and no ADX anywhere.
  auto same_range = call("adx", Args{ser(SeriesData(30, 5)), ser(SeriesData(30, 3)), ser(SeriesData(30, 4)), num(5)});
  // The true range is 2 on each bar, so the DI is a real 0 / 2 = 0. The DX would divide by the sum
  // of the two DI, which is 0, and first_value returns the length, 30, for a series without
  // values.
  EXPECT_EQ(field(*same_range, "plus_di").as_series()[5], 0.0f);
  EXPECT_EQ(first_value(field(*same_range, "adx").as_series()), 30u);
  // Flat prices until bar 10: the DI start once movement begins, the ADX seeds from there.
  SeriesData fh(40, 5), fl(40, 5), fc(40, 5);
  // High, low and close first get the same rising value, and the next loop lowers the low by 1, so
  // bar 10 has high 6, low 5 and close 6.
  for (std::size_t i = 10; i < 40; ++i) fh[i] = fc[i] = fl[i] = 5 + static_cast<float>(i - 9);
  for (std::size_t i = 10; i < 40; ++i) fl[i] -= 1;
  auto flat = call("adx", Args{ser(fh), ser(fl), ser(fc), num(3)});
  // Before bar 10 the true range is zero and there is nothing to divide by. The first DX is
  // therefore at bar 10, and three of them, bars 10 to 12, make the first ADX.
  EXPECT_EQ(first_value(field(*flat, "plus_di").as_series()), 10u);
  EXPECT_EQ(first_value(field(*flat, "adx").as_series()), 12u);
}

TEST(BuiltinsTrend, Aroon) {
  // Highest high twice in the window: the later bar counts.
  auto a = call("aroon", Args{ser({1, 9, 3, 9, 2, 4, 5}), ser({0, 1, 2, 3, 4, 5, 6}), num(5)});
  ASSERT_TRUE(a);
  // A length of 5 looks at six bars. At bar 5 the later 9 is two bars back, so (5 - 2) / 5 gives
  // 60, where the earlier 9 would give 20. At bar 6 it is three bars back, which gives 40.
  expect_series(field(*a, "up").as_series(), {kNaN32, kNaN32, kNaN32, kNaN32, kNaN32, 3.0f / 5.0f * 100.0f, 40});
  // The lows rise throughout, so the lowest is the oldest bar of the window, five bars back, and
  // that scores 0.
  expect_series(field(*a, "down").as_series(), {kNaN32, kNaN32, kNaN32, kNaN32, kNaN32, 0, 0});
  auto b = call("aroon", Args{ser({1, 2, 3, 4, 5, 6}), ser({6, 5, 4, 3, 2, 1}), num(5)});
  expect_series(field(*b, "up").as_series(), {kNaN32, kNaN32, kNaN32, kNaN32, kNaN32, 100});
  auto c = call("aroon", Args{ser({9, 1, 1, 1, 1, 1}), ser({0, 1, 1, 1, 1, 1}), num(5)});
  EXPECT_EQ(field(*c, "up").as_series()[5], 0);
  // A length of 3 needs four bars, so three bars give no value.
  auto short3 = call("aroon", Args{ser({1, 2, 3}), ser({1, 2, 3}), num(3)});
  expect_series(field(*short3, "up").as_series(), SeriesData(3, kNaN32));
}

TEST(BuiltinsVolume, Values) {
  // Bar 0 has no volume, so there is no weight to divide by. The totals then run on from the
  // start: 6 / 1, then (6 * 1 + 9 * 3) / 4 = 8.25.
  expect_series(series_of("vwap", Args{ser({3, 6, 9}), ser({3, 6, 9}), ser({3, 6, 9}), ser({0, 1, 3})}),
                {kNaN32, 6, static_cast<float>((6.0 + 27) / 4)});
  // The total starts at 0, so bar 0's own volume does not count. A higher close adds 20, an equal
  // one adds nothing, and a lower one subtracts 40.
  expect_series(series_of("obv", Args{ser({1, 2, 2, 1}), ser({10, 20, 30, 40})}), {0, 20, 20, -20});
  expect_series(series_of("obv", Args{ser({5}), ser({10})}), {0});
  // A NaN close: neither that bar nor the next moves the total.
  expect_series(series_of("obv", Args{ser({1, kNaN32, 3, 4}), ser({10, 20, 30, 40})}), {0, 0, 0, 40});
  // A NaN volume poisons every later total.
  expect_series(series_of("obv", Args{ser({1, 2, 3, 4}), ser({10, kNaN32, 30, 40})}), {0, kNaN32, kNaN32, kNaN32});
  // The average includes the current bar: 20 is compared with (10 + 20) / 2, not with the 10
  // before it.
  expect_series(series_of("rvol", Args{ser({10, 20, 30}), num(2)}),
                {kNaN32, static_cast<float>(20.0 / 15), static_cast<float>(30.0 / 25)});
  // Closing at the high adds the volume, at the low subtracts it, mid-range adds 0.
  expect_series(series_of("ad_line", Args{ser({10, 10, 10}), ser({0, 0, 0}), ser({10, 0, 5}), ser({5, 5, 5})}),
                {5, 0, 0});
  // cmf: a bar with high = low adds no flow but its volume counts.
  expect_series(series_of("cmf", Args{ser({10, 4}), ser({0, 4}), ser({10, 4}), ser({5, 5}), num(2)}), {kNaN32, 0.5f});
  // With no volume in the window there is nothing to divide by, although the flow itself is
  // defined.
  expect_series(series_of("cmf", Args{ser({10, 10}), ser({0, 0}), ser({10, 10}), ser({0, 0}), num(2)}),
                {kNaN32, kNaN32});
  SeriesData cmf = series_of(
      "cmf", Args{ser({10, 10, 10, 10}), ser({0, 0, 0, 0}), ser({10, kNaN32, 10, 10}), ser({1, 1, 1, 1}), num(2)});
  // The NaN close affects just the windows that hold it, bars 1 and 2; bar 3 has a value again,
  // unlike the bands above.
  expect_series(cmf, {kNaN32, kNaN32, kNaN32, 1});
}

TEST(BuiltinsVolatilityVolume, ArgumentErrors) {
  // One series of one bar and one of two are enough to build the length mismatches below.
  const Value s1 = ser({1}), s2 = ser({1, 2});
  struct Case {
    std::string_view name;
    Args args;
    std::string want;
  };
  // Some rows hold two bad arguments and so pin the order of the checks: the cmf row with num(1)
  // and num(0) must report the length, not the Number given where a Series belongs.
  const Case cases[] = {
      {"atr", Args{Value::string("h"), s1, s1, num(3)}, "expected Series, got String"},
      {"atr", Args{s2, s1, s2, num(3)}, "atr: HLC length mismatch"},
      {"bbands", Args{num(1), num(2.5), num(2)}, "expected positive integer, got 2.5"},
      {"bbands", Args{num(1), num(2), Value::boolean(true)}, "expected Number, got Bool"},
      {"keltner", Args{s1, s1, s1, num(3), num(5), Value::boolean(true)}, "expected Number, got Bool"},
      {"keltner", Args{s1, s2, s1, num(3), num(5), num(1)}, "keltner: HLC length mismatch"},
      {"donchian", Args{s1, s2, num(3)}, "donchian: HL length mismatch"},
      {"hist_vol", Args{s1, num(0)}, "expected positive integer, got 0"},
      {"adx", Args{s2, s1, s2, num(14)}, "adx: HLC length mismatch"},
      {"dmi", Args{s1, s1, s1, num(0)}, "expected positive integer, got 0"},
      {"dmi", Args{s2, s2, s1, num(3)}, "dmi: HLC length mismatch"},
      {"aroon", Args{num(1), s1, num(3)}, "expected Series, got Number"},
      {"aroon", Args{s1, s2, num(3)}, "aroon: HL length mismatch"},
      {"vwap", Args{s1, s1, s1, s2}, "vwap: HLCV length mismatch"},
      {"obv", Args{s1, num(1)}, "expected Series, got Number"},
      {"obv", Args{s1, s2}, "obv: close/volume length mismatch"},
      {"cmf", Args{s2, s2, s2, s1, num(2)}, "cmf: HLCV length mismatch"},
      {"cmf", Args{num(1), s2, s2, s1, num(0)}, "expected positive integer, got 0"},
      {"rvol", Args{s1, num(-1)}, "expected positive integer, got -1"},
      {"ad_line", Args{s1, s1, s2, s1}, "ad_line: HLCV length mismatch"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_error(c.name, c.args), c.want) << c.name;
  // Empty inputs give empty results; long lengths give NaN.
  EXPECT_TRUE(series_of("atr", Args{ser({}), ser({}), ser({}), num(3)}).empty());
  EXPECT_TRUE(series_of("cmf", Args{ser({}), ser({}), ser({}), ser({}), num(3)}).empty());
  expect_series(series_of("rvol", Args{s2, num(5)}), {kNaN32, kNaN32});
  // 1e18 passes as a positive integer, so it must lead to NaN on both bars and not to a window of
  // that size.
  expect_series(series_of("hist_vol", Args{s2, num(1e18)}), {kNaN32, kNaN32});
  auto adx = call("adx", Args{ser({}), ser({}), ser({}), num(3)});
  EXPECT_TRUE(field(*adx, "adx").as_series().empty());
}

}  // namespace
}  // namespace korvane::script
