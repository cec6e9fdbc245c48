/*
 * Calls the rolling statistics and moving averages by name and checks their values, warm-up
 * lengths, NaN handling and argument errors. Most expectations are short series worked out by
 * hand, where NaN stands for a bar without a result. Longer ramps are used where only the index of
 * the first value matters. Each test builds its own input, so the tests do not depend on their
 * order.
 */
#include <gtest/gtest.h>

#include "builtins_test_support.h"

namespace korvane::script {
namespace {

using namespace testing;

// Each value is computed from its index rather than by repeated adding, so rounding does not build
// up: ramp(40, 100, 0.5f) ends at exactly 119.5.
SeriesData ramp(std::size_t n, float start = 1, float step = 1) {
  SeriesData s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = start + step * static_cast<float>(i);
  return s;
}

TEST(BuiltinsWindow, StatisticsOverAWindowWithANaN) {
  const SeriesData src{1, 2, kNaN32, 4, 5, 6};
  // The window of bar 5 is 4, 5, 6 and holds no NaN, yet NaN is expected there too: once a NaN has
  // entered a sum, it stays to the end.
  expect_series(series_of("sum", Args{ser(src), num(3)}), SeriesData(6, kNaN32));
  expect_series(series_of("average", Args{ser(src), num(3)}), SeriesData(6, kNaN32));
  // stddev follows variance into NaN rather than reporting a deviation of 0.
  expect_series(series_of("stddev", Args{ser(src), num(3)}), SeriesData(6, kNaN32));
  // The extremes pass over NaN instead: bar 2 sees 1, 2, NaN and gives 2 here and 1 for lowest.
  expect_series(series_of("highest", Args{ser(src), num(3)}), {kNaN32, kNaN32, 2, 4, 5, 6});
  expect_series(series_of("lowest", Args{ser(src), num(3)}), {kNaN32, kNaN32, 1, 2, 4, 4});
  // A full window holding nothing but NaN gives an infinity, positive for lowest and negative for
  // highest, while bar 0 is NaN because its window is incomplete.
  expect_series(series_of("lowest", Args{ser({kNaN32, kNaN32}), num(2)}), {kNaN32, INFINITY});
  expect_series(series_of("highest", Args{ser({kNaN32, kNaN32}), num(2)}), {kNaN32, -INFINITY});
}

TEST(BuiltinsWindow, Values) {
  expect_series(series_of("sum", Args{ser({1, 2, 3, 4}), num(2)}), {kNaN32, 3, 5, 7});
  expect_series(series_of("sma", Args{ser({1, 2, 3, 4}), num(2)}), {kNaN32, 1.5, 2.5, 3.5});
  // Population variance of 1, 2, 3 is 2/3.
  expect_series(series_of("variance", Args{ser({1, 2, 3}), num(3)}), {kNaN32, kNaN32, static_cast<float>(2.0 / 3.0)});
  expect_series(series_of("stddev", Args{ser({1, 2, 3}), num(3)}),
                {kNaN32, kNaN32, static_cast<float>(std::sqrt(2.0 / 3.0))});
  // A constant source never gives a negative deviation, whatever the rounding of the sums.
  for (float v : series_of("stddev", Args{ser(SeriesData(50, 0.1f)), num(7)})) EXPECT_TRUE(std::isnan(v) || v >= 0);
  // A period longer than the source is no error; the result keeps the source's length and is NaN
  // throughout.
  expect_series(series_of("sum", Args{ser({1, 2}), num(5)}), {kNaN32, kNaN32});
}

TEST(BuiltinsWindow, ArgumentErrorsAndOrder) {
  struct Case {
    std::string_view name;
    Args args;
    std::string want;
  };
  // Where both arguments are wrong, the message shows which one is tested first. The row with an
  // empty source and period 0 shows that the period is checked even when there is nothing to
  // compute.
  const Case cases[] = {
      // sma checks the source first, ema the period first.
      {"sma", Args{num(1), num(0)}, "expected Series, got Number"},
      {"average", Args{num(1), num(0)}, "expected Series, got Number"},
      {"ema", Args{num(1), num(0)}, "expected positive integer, got 0"},
      {"wma", Args{num(1), num(2.5)}, "expected positive integer, got 2.5"},
      {"hma", Args{ser({1}), num(-3)}, "expected positive integer, got -3"},
      {"dema", Args{ser({1}), num(NAN)}, "expected positive integer, got NaN"},
      {"tema", Args{ser({1}), num(INFINITY)}, "expected positive integer, got inf"},
      {"sum", Args{ser({1}), ser({1})}, "expected Number, got Series"},
      {"highest", Args{Value::boolean(true), num(2)}, "expected Series, got Bool"},
      {"sma", Args{ser({}), num(0)}, "expected positive integer, got 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_error(c.name, c.args), c.want) << c.name;
  for (std::string_view name :
       {"sum", "average", "variance", "stddev", "highest", "lowest", "sma", "ema", "wma", "hma", "dema", "tema"}) {
    // An empty source gives an empty result, not an error.
    EXPECT_TRUE(series_of(name, Args{ser({}), num(3)}).empty()) << name;
    expect_series(series_of(name, Args{ser({1, 2}), num(3)}), {kNaN32, kNaN32}, name);
    // A length far beyond any series reserves nothing in proportion to it.
    expect_series(series_of(name, Args{ser({1, 2}), num(1e18)}), {kNaN32, kNaN32}, name);
  }
}

TEST(BuiltinsAverages, PeriodOneReturnsTheSource) {
  const SeriesData src{3.5f, -1.25f, 7, 1e6f, 0.1f};
  // With period 1 each window is the bar itself, and ema has alpha 2 / (1 + 1) = 1, so the source
  // must come back unchanged.
  for (std::string_view name : {"ema", "wma", "hma", "dema", "tema", "highest", "lowest"})
    expect_series(series_of(name, Args{ser(src), num(1)}), src, name);
}

TEST(BuiltinsAverages, ExactValues) {
  // ema(2): seed 1.5 at bar 1, then alpha 2/3.
  expect_series(series_of("ema", Args{ser({1, 2, 3, 3}), num(2)}),
                {kNaN32, 1.5f, static_cast<float>(1.0 / 3 * 1.5 + 3.0 * (2.0 / 3)),
                 static_cast<float>(1.0 / 3 * (1.0 / 3 * 1.5 + 3.0 * (2.0 / 3)) + 3.0 * (2.0 / 3))});
  // Weights are 1, 2, 3 with the newest bar heaviest: (1 + 4 + 9) / 6, then (2 + 6 + 12) / 6.
  expect_series(series_of("wma", Args{ser({1, 2, 3, 4}), num(3)}),
                {kNaN32, kNaN32, static_cast<float>(14.0 / 6), static_cast<float>(20.0 / 6)});
}

TEST(BuiltinsAverages, FirstValues) {
  const SeriesData src = ramp(60);
  struct Case {
    std::string_view name;
    double period;
    std::size_t first;
  };
  // The last column is a zero-based index. For period p, ema and wma start at p - 1, dema at 2(p -
  // 1) and tema at 3(p - 1), so tema of 10 starts at 27. hma adds a final average of about sqrt(p)
  // bars: for 9 that is 8 + 2 = 10.
  const Case cases[] = {
      {"hma", 1, 0},  {"hma", 2, 1},  {"hma", 3, 3},    {"hma", 4, 4},    {"hma", 9, 10},  {"hma", 16, 18},
      {"dema", 3, 4}, {"tema", 3, 6}, {"dema", 10, 18}, {"tema", 10, 27}, {"ema", 14, 13}, {"wma", 5, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(first_value(series_of(c.name, Args{ser(src), num(c.period)})), c.first) << c.name << " " << c.period;
  expect_series(series_of("dema", Args{ser({1, 2, 3, 4, 5}), num(3)}), {kNaN32, kNaN32, kNaN32, kNaN32, 5});
  // On a straight line every double and triple average lands on the line.
  const SeriesData t = series_of("tema", Args{ser(src), num(3)});
  // Bar 6 is the first value of tema(3), and the tolerance allows for rounding.
  for (std::size_t i = 6; i < t.size(); ++i) EXPECT_NEAR(t[i], src[i], 1e-3) << i;
}

TEST(BuiltinsAverages, AverageOfAnAverageStartsAfterItsWarmUp) {
  const SeriesData src = ramp(40, 100, 0.5f);
  auto inner = series_of("ema", Args{ser(src), num(14)});
  for (std::string_view name : {"sma", "ema", "average", "sum", "dema", "tema", "stddev"}) {
    SeriesData out = series_of(name, Args{ser(inner), num(5)});
    // The inner ema(14) has its first value at bar 13. An outer period of 5 then adds 4 bars,
    // twice that for dema and three times for tema.
    std::size_t want = name == "dema" ? 13 + 8 : name == "tema" ? 13 + 12 : 13 + 4;
    EXPECT_EQ(first_value(out), want) << name;
  }
  // Passing over leading NaN is the same as starting at the first value.
  expect_series(series_of("ema", Args{ser({kNaN32, kNaN32, 1, 2, 3}), num(2)}), {kNaN32, kNaN32, kNaN32, 1.5f, 2.5f});
  expect_series(series_of("sma", Args{ser({kNaN32, 1, 2, 3}), num(2)}), {kNaN32, kNaN32, 1.5f, 2.5f});
}

TEST(BuiltinsAverages, NaNInTheMiddle) {
  SeriesData src = ramp(12);
  src[5] = kNaN32;
  for (std::string_view name : {"ema", "sma", "dema", "tema"}) {
    SeriesData out = series_of(name, Args{ser(src), num(2)});
    // Period 2 would let the NaN leave the window after bar 6, but these averages are expected to
    // stay NaN to the end.
    for (std::size_t i = 5; i < out.size(); ++i) EXPECT_TRUE(std::isnan(out[i])) << name << " bar " << i;
  }
  // wma recovers once the NaN has left its window.
  SeriesData w = series_of("wma", Args{ser(src), num(3)});
  // Bars 5 to 7 are those whose three-bar window still contains bar 5.
  for (std::size_t i = 5; i < 8; ++i) EXPECT_TRUE(std::isnan(w[i])) << i;
  EXPECT_FALSE(std::isnan(w[8]));
  SeriesData h = series_of("hma", Args{ser(src), num(4)});
  // hma stacks several windows, so it recovers later than wma; only the last bar is checked.
  EXPECT_FALSE(std::isnan(h.back()));
}

}  // namespace
}  // namespace korvane::script
