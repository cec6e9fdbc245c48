// unity-build: off (file-local names shared with other sources of its target)
#include <gtest/gtest.h>

#include "builtins_test_support.h"
#include "korvane-script/builtins/oscillators.h"

namespace korvane::script {
namespace {

using namespace testing;

// A negative step gives a falling series: ramp(20, 50, -1) ends at 31.
SeriesData ramp(std::size_t n, float start, float step) {
  SeriesData s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = start + step * static_cast<float>(i);
  return s;
}

// A zig-zag that never repeats a window's extremes.
SeriesData wave(std::size_t n, float phase = 0) {
  // A sine of height 5 around 100 plus a slow rise of 0.05 per bar, so values stay well above
  // zero. phase shifts the sine along the bars.
  SeriesData s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = 100.0f + 5.0f * std::sin(0.37f * static_cast<float>(i) + phase) + 0.05f * static_cast<float>(i);
  return s;
}

TEST(BuiltinsRsi, Shapes) {
  auto rsi = [](SeriesData s, double p) { return series_of("rsi", Args{ser(std::move(s)), num(p)}); };
  SeriesData up = rsi(ramp(20, 1, 1), 14), down = rsi(ramp(20, 50, -1), 14), flat = rsi(SeriesData(20, 3), 14);
  // Fourteen changes need fifteen bars, so the first value is at index 14, one later than for a
  // 14-bar average.
  EXPECT_EQ(first_value(up), 14u);
  // Only gains give 100 and only losses give 0. A flat source has neither, and 50 is expected
  // instead of the NaN that 0 / 0 would produce.
  for (std::size_t i = 14; i < 20; ++i) {
    EXPECT_EQ(up[i], 100);
    EXPECT_EQ(down[i], 0);
    EXPECT_EQ(flat[i], 50);
  }
  // With period 1 each value depends on one change: up 100, down 0, unchanged 50.
  expect_series(rsi({1, 2, 1, 1}, 1), {kNaN32, 100, 0, 50});
  // A warm-up of NaN seeds with zero gains and losses: 50 at bar p.
  SeriesData lead(20, kNaN32);
  for (std::size_t i = 15; i < 20; ++i) lead[i] = static_cast<float>(i);
  EXPECT_EQ(rsi(lead, 14)[14], 50);
  // A NaN shrinks both averages alike, so the value holds across it.
  SeriesData holes = wave(40);
  holes[25] = kNaN32;
  SeriesData h = rsi(holes, 5);
  // One missing price spoils two changes, the one into bar 25 and the one out of it, so both bars
  // are checked against bar 24.
  EXPECT_FLOAT_EQ(h[25], h[24]);
  EXPECT_FLOAT_EQ(h[26], h[24]);
}

TEST(BuiltinsOscillators, EdgeValues) {
  // cmo divides gains minus losses by their sum. An unchanged bar makes that 0 / 0 and gives NaN,
  // where rsi gives 50.
  expect_series(series_of("cmo", Args{ser({1, 2, 1, 1}), num(1)}), {kNaN32, 100, -100, kNaN32});
  // Bar 1 would divide by the earlier price 0 and is NaN, not infinity. Bar 2 is (4 - 2) / 2 * 100
  // = 100. The NaN at bar 3 also spoils bar 4, which looks back at it.
  expect_series(series_of("roc", Args{ser({0, 2, 4, kNaN32, 5}), num(1)}), {kNaN32, kNaN32, 100, kNaN32, kNaN32});
  // Equal prices have a mean deviation of 0, which leaves nothing to divide by. Period 1 has the
  // same effect on any source, as the next line shows.
  expect_series(series_of("cci", Args{ser(SeriesData(10, 7)), num(3)}), SeriesData(10, kNaN32));
  expect_series(series_of("cci", Args{ser({1, 2, 3, 4}), num(1)}), SeriesData(4, kNaN32));
  SeriesData c = wave(20);
  c[10] = kNaN32;
  SeriesData cci = series_of("cci", Args{ser(c), num(4)});
  EXPECT_EQ(first_value(cci), 3u);
  EXPECT_FALSE(std::isnan(cci[9]));
  // A window of four is free of bar 10 from bar 14 on, but the result is expected to stay NaN to
  // the end.
  for (std::size_t i = 10; i < 20; ++i) EXPECT_TRUE(std::isnan(cci[i])) << i;
  // cci of 1, 2, 3: mean 2, mean deviation 2/3, so (3 - 2) / (2/3 * 0.015) = 100.
  EXPECT_FLOAT_EQ(series_of("cci", Args{ser({1, 2, 3}), num(3)})[2], 100.0f);

  // williams_r: close at the window's high gives -0, at its low -100; a flat window NaN.
  SeriesData wr = series_of("williams_r", Args{ser({5, 6, 7, 7}), ser({1, 2, 3, 7}), ser({5, 1, 7, 7}), num(2)});
  EXPECT_TRUE(std::isnan(wr[0]));
  // The window's high is 6 and its low is 1, and the close is that low.
  EXPECT_EQ(wr[1], -100);
  EXPECT_EQ(wr[2], 0);
  // The equality above also accepts +0, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(wr[2]));
  // Bar 3 has equal high and low, but its window still holds the low of 3 from bar 2, so the range
  // is 4 and the result is 0, not NaN.
  EXPECT_FLOAT_EQ(wr[3], 0);

  // mfi: only rising typical prices give 100, only unchanged ones NaN.
  SeriesData rising = ramp(6, 10, 1), flat(6, 10), vol(6, 100);
  // Passing one series as high, low and close makes the typical price equal to that series.
  EXPECT_EQ(series_of("mfi", Args{ser(rising), ser(rising), ser(rising), ser(vol), num(3)})[5], 100);
  EXPECT_TRUE(std::isnan(series_of("mfi", Args{ser(flat), ser(flat), ser(flat), ser(vol), num(3)})[5]));
}

TEST(BuiltinsOscillators, ArgumentErrors) {
  struct Case {
    std::string_view name;
    Args args;
    std::string want;
  };
  // Rows with two faults fix the order of the checks: rsi, mfi and stoch report a bad period ahead
  // of a bad source. The period of 50 on one-bar series shows that unequal lengths are reported
  // even when no bar could have a value.
  const Case cases[] = {
      {"rsi", Args{num(1), num(2.5)}, "expected positive integer, got 2.5"},
      {"cmo", Args{num(1), num(3)}, "expected Series, got Number"},
      {"williams_r", Args{ser({1}), ser({1}), ser({1, 2}), num(50)}, "williams_r: HLC length mismatch"},
      {"mfi", Args{ser({1}), ser({1}), ser({1}), ser({1, 2}), num(50)}, "mfi: HLCV length mismatch"},
      {"mfi", Args{ser({1}), Value::string("v"), ser({1}), ser({1}), num(0)}, "expected positive integer, got 0"},
      {"stoch", Args{ser({1}), ser({1, 2}), ser({1}), num(9), num(9), num(9)}, "stoch: HLC length mismatch"},
      {"stoch", Args{num(1), ser({1}), ser({1}), num(3), num(-1), num(3)}, "expected positive integer, got -1"},
      {"stoch_rsi", Args{num(1), num(14), num(14), num(3), num(3)}, "expected Series, got Number"},
      {"macd", Args{num(1), num(12), num(26), num(9)}, "expected Series, got Number"},
      {"ppo", Args{ser({1}), num(12), ser({1}), num(9)}, "expected Number, got Series"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_error(c.name, c.args), c.want) << c.name;
  for (std::string_view name : {"rsi", "cmo", "roc", "cci"}) {
    EXPECT_TRUE(series_of(name, Args{ser({}), num(3)}).empty()) << name;
    // Too few bars for the period give NaN at the source's length, not an error.
    expect_series(series_of(name, Args{ser({1, 2, 3}), num(5)}), SeriesData(3, kNaN32), name);
  }
}

TEST(BuiltinsStochMacd, RestartingSma) {
  const double nan = NAN;
  auto out = restarting_sma_values(std::vector<double>{1, 2, nan, 3, 4, 5}, 2);
  // The NaN at bar 2 discards what came before. Bar 3 has a single new value, so the average
  // returns at bar 4 with (3 + 4) / 2 = 3.5; the plain sma stays NaN after such a gap.
  const std::vector<double> want{nan, 1.5, nan, nan, 3.5, 4.5};
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE((std::isnan(out[i]) && std::isnan(want[i])) || out[i] == want[i]) << i;
}

TEST(BuiltinsStochMacd, FirstValues) {
  const SeriesData c = wave(80),
                   h =
                       [&] {
                         // The lambda is called at once, so the series can be const. Highs lie 1
                         // above the close and lows 1 below, which keeps each window's range at 2
                         // or more, so none is flat.
                         SeriesData s = c;
                         for (auto& v : s) v += 1;
                         return s;
                       }(),
                   l = [&] {
                     SeriesData s = c;
                     for (auto& v : s) v -= 1;
                     return s;
                   }();
  auto st = call("stoch", Args{ser(h), ser(l), ser(c), num(14), num(3), num(3)});
  ASSERT_TRUE(st);
  // The raw value starts at bar 13, and each smoothing of 3 adds two bars: 15 for k, 17 for d.
  EXPECT_EQ(first_value(field(*st, "k").as_series()), 15u);
  EXPECT_EQ(first_value(field(*st, "d").as_series()), 17u);
  auto sr = call("stoch_rsi", Args{ser(c), num(14), num(14), num(3), num(3)});
  ASSERT_TRUE(sr);
  // rsi starts at bar 14, where the window holds a single rsi value and is flat. Bar 15 is the
  // first with a range, so the window need not be full of rsi values; smoothing by 3 then gives
  // 17.
  EXPECT_EQ(first_value(field(*sr, "k").as_series()), 17u);
  EXPECT_EQ(first_value(field(*sr, "d").as_series()), 19u);
  auto sr1 = call("stoch_rsi", Args{ser(c), num(14), num(1), num(3), num(3)});
  // A window of one rsi value is always flat, so k never gets a value; 80, the series length, is
  // what first_value reports for that.
  EXPECT_EQ(first_value(field(*sr1, "k").as_series()), 80u);
  for (std::string_view name : {"macd", "ppo"}) {
    auto m = call(name, Args{ser(c), num(12), num(26), num(9)});
    ASSERT_TRUE(m) << name;
    // The slow average of 26 sets the line's start at bar 25. The signal of 9 adds eight bars, and
    // the histogram has to wait for the signal.
    EXPECT_EQ(first_value(field(*m, name).as_series()), 25u) << name;
    EXPECT_EQ(first_value(field(*m, "signal").as_series()), 33u) << name;
    EXPECT_EQ(first_value(field(*m, "hist").as_series()), 33u) << name;
  }
  // Fast and slow swapped: the line changes sign, the first bars stay.
  auto a = call("macd", Args{ser(c), num(12), num(26), num(9)});
  auto b = call("macd", Args{ser(c), num(26), num(12), num(9)});
  const SeriesData &ma = field(*a, "macd").as_series(), &mb = field(*b, "macd").as_series();
  // Both lines are NaN during the warm-up, which an ordinary equality would reject.
  for (std::size_t i = 0; i < ma.size(); ++i) EXPECT_TRUE(same(ma[i], -mb[i])) << i;
}

TEST(BuiltinsStochMacd, StochRawAndFlatWindows) {
  // Close at the window's high gives 100, at its low 0 (smoothing 1 shows the raw value).
  auto st = call("stoch", Args{ser({2, 3, 4, 4}), ser({1, 1, 1, 1}), ser({2, 3, 1, 4}), num(2), num(1), num(1)});
  ASSERT_TRUE(st);
  // Bar 1 closes at the window's high of 3, bar 2 at the low of 1 and bar 3 at the high of 4.
  expect_series(field(*st, "k").as_series(), {kNaN32, 100, 0, 100});
  // A flat window restarts both averages.
  SeriesData h{5, 5, 5, 6, 7, 8, 9, 10}, l{5, 5, 5, 4, 5, 6, 7, 8}, c{5, 5, 5, 5, 6, 7, 8, 9};
  auto fl = call("stoch", Args{ser(h), ser(l), ser(c), num(2), num(2), num(2)});
  const SeriesData& k = field(*fl, "k").as_series();
  // The windows of bars 1 and 2 are flat, so the first raw value is at bar 3. Each average of two
  // bars then adds one: 4 for k, 5 for d.
  EXPECT_EQ(first_value(k), 4u);
  EXPECT_EQ(first_value(field(*fl, "d").as_series()), 5u);
}

TEST(BuiltinsStochMacd, MacdNaNAndPpoZeroSlow) {
  SeriesData c = wave(60);
  c[40] = kNaN32;
  auto m = call("macd", Args{ser(c), num(3), num(6), num(4)});
  for (std::string_view f : {"macd", "signal", "hist"}) {
    const SeriesData& s = field(*m, f).as_series();
    // Shows that all three fields had values just before the gap, so the NaN that follow come from
    // bar 40 and not from the warm-up.
    EXPECT_FALSE(std::isnan(s[39])) << f;
    for (std::size_t i = 40; i < s.size(); ++i) EXPECT_TRUE(std::isnan(s[i])) << f << " " << i;
  }
  auto p = call("ppo", Args{ser({0, 0, 0, 1}), num(1), num(2), num(1)});
  const SeriesData& line = field(*p, "ppo").as_series();
  // The slow average is 0 at bars 1 and 2, and the line is a percentage of it, so there is no
  // value.
  EXPECT_TRUE(std::isnan(line[1]));
  EXPECT_TRUE(std::isnan(line[2]));
  EXPECT_FLOAT_EQ(line[3], 50.0f);  // fast 1, slow 2/3
  auto e = call("ppo", Args{ser({}), num(12), num(26), num(9)});
  // An empty source still returns a record with its fields, each of them empty.
  EXPECT_TRUE(field(*e, "hist").as_series().empty());
}

}  // namespace
}  // namespace korvane::script
