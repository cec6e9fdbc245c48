/*
 * Checks the element-wise math functions and the signal functions (change, crosses, barssince,
 * since) through calls by name. Math is tested on plain Numbers, which stay 64-bit, and on Series,
 * which are 32-bit per bar, since rounding and overflow differ between the two. Error cases
 * compare the full message, so rewording one in a body breaks a test here.
 */
#include <gtest/gtest.h>

#include "builtins_test_support.h"

namespace korvane::script {
namespace {

using namespace testing;
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(BuiltinsMath, NumberRules) {
  struct Case {
    std::string_view name;
    double x;
    double want;
  };
  // sign follows the sign bit, so it never returns 0. round takes ties away from zero, 2.5 to 3
  // and -2.5 to -3. Results outside the domain or range come back as NaN or infinity, not as
  // errors.
  const Case cases[] = {
      {"sign", 0.0, 1.0},  {"sign", -0.0, -1.0},   {"sign", -7.0, -1.0},    {"sign", NAN, NAN},
      {"round", 2.5, 3.0}, {"round", -2.5, -3.0},  {"round", 0.49999, 0.0}, {"log", 0.0, -kInf},
      {"sqrt", -4.0, NAN}, {"log10", 1000.0, 3.0}, {"exp", 1000.0, kInf},
  };
  for (const auto& c : cases) {
    auto r = call(c.name, Args{num(c.x)});
    ASSERT_TRUE(r) << c.name;
    ASSERT_TRUE(r->is(ValueKind::Number)) << c.name;
    // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(r->as_number())) << c.name << "(" << c.x << ")";
    else
      EXPECT_EQ(r->as_number(), c.want) << c.name << "(" << c.x << ")";
  }
  // The sign of -0 survives: sign(-0) is -1, not 1.
  EXPECT_TRUE(std::signbit(call("sign", Args{num(-0.0)})->as_number()));
}

TEST(BuiltinsMath, SeriesRulesPerBarIn32Bits) {
  expect_series(series_of("round", Args{ser({2.5f, -2.5f, 0.49999f, kNaN32})}), {3, -3, 0, kNaN32});
  expect_series(series_of("sign", Args{ser({0.0f, -0.0f, 5.0f})}), {1, -1, 1});
  // exp beyond the 32-bit range narrows to infinity.
  expect_series(series_of("exp", Args{ser({0.0f, 100.0f})}), {1, INFINITY});
  // A bar outside the domain affects only itself; the call still succeeds.
  expect_series(series_of("log", Args{ser({1.0f, 0.0f, -1.0f})}), {0, -INFINITY, kNaN32});
  for (std::string_view name : {"round", "log", "log10", "exp", "sqrt", "sign", "abs", "floor", "ceil"})
    EXPECT_TRUE(series_of(name, Args{ser({})}).empty()) << name;
}

TEST(BuiltinsMath, Binary) {
  // Dereferences the result unchecked, so it suits only calls that succeed and return a Number.
  auto n = [](std::string_view name, double a, double b) { return call(name, Args{num(a), num(b)})->as_number(); };
  // A NaN loses to a number on either side; only two NaN give NaN.
  EXPECT_EQ(n("max", NAN, 3), 3);
  EXPECT_EQ(n("max", 3, NAN), 3);
  EXPECT_TRUE(std::isnan(n("min", NAN, NAN)));
  // Equal operands give back the first, so the sign of zero depends on the argument order.
  // EXPECT_EQ treats 0 and -0 as equal, hence signbit.
  EXPECT_FALSE(std::signbit(n("max", 0.0, -0.0)));
  EXPECT_TRUE(std::signbit(n("max", -0.0, 0.0)));
  // pow returns 1 for exponent 0 even when the base is NaN.
  EXPECT_EQ(n("pow", NAN, 0), 1);
  // 1.0 / 3 is not an integer exponent, so a negative base has no real result, although -8 has a
  // cube root.
  EXPECT_TRUE(std::isnan(n("pow", -8, 1.0 / 3)));
  expect_series(series_of("pow", Args{ser({1, 2, 3}), num(2)}), {1, 4, 9});
  expect_series(series_of("pow", Args{num(2), ser({1, 2, 3})}), {2, 4, 8});
  // The NaN rule holds bar by bar: bar 1 takes 4 from the second series, bar 2 takes 5 from the
  // first.
  expect_series(series_of("min", Args{ser({1, kNaN32, 5}), ser({2, 4, kNaN32})}), {1, 4, 5});
  // A Number next to a Series is applied to each bar, and the result is a Series.
  expect_series(series_of("max", Args{num(2), ser({1, kNaN32, 5})}), {2, 2, 5});
  EXPECT_EQ(call_error("max", Args{ser(SeriesData(10, 1)), ser(SeriesData(9, 1))}), "series length mismatch: 10 vs 9");
  EXPECT_EQ(call_error("max", Args{num(1), Value::boolean(true)}),
            "binary math expects Number or Series, got Number and Bool");
  EXPECT_EQ(call_error("abs", Args{Value::boolean(true)}), "expected Number or Series, got Bool");
  EXPECT_EQ(call_error("sqrt", Args{Value::string("x")}), "expected Number or Series, got String");
}

TEST(BuiltinsMath, TryOr) {
  // Infinities of either sign are replaced just like NaN.
  expect_series(series_of("try_or", Args{ser({1, INFINITY, kNaN32, -INFINITY}), num(0)}), {1, 0, 0, 0});
  expect_series(series_of("try_or", Args{ser({1, kNaN32}), ser({7, 8})}), {1, 8});
  // 1e39 has no 32-bit value, so the fallback series is copied.
  expect_series(series_of("try_or", Args{num(1e39), ser({1, 2})}), {1, 2});
  // A finite Number fills every bar, so the NaN in the fallback is not used.
  expect_series(series_of("try_or", Args{num(5), ser({1, kNaN32, 3})}), {5, 5, 5});
  EXPECT_EQ(call("try_or", Args{num(NAN), num(4)})->as_number(), 4);
  EXPECT_EQ(call_error("try_or", Args{ser({1}), ser({1, 2})}), "try_or: series length mismatch");
  EXPECT_EQ(call_error("try_or", Args{Value::boolean(true), ser({1})}),
            "try_or expects Number/Series, got Bool and Series");
}

TEST(BuiltinsSignal, Change) {
  const SeriesData src{1, 3, 6, 10, 15};
  // Without a length the difference spans one bar: 3 - 1 = 2, 6 - 3 = 3.
  expect_series(series_of("change", Args{ser(src)}), {kNaN32, 2, 3, 4, 5});
  // Three bars back: 10 - 1 = 9, then 15 - 3 = 12.
  expect_series(series_of("change", Args{ser(src), num(3)}), {kNaN32, kNaN32, kNaN32, 9, 12});
  // With length 5 the first difference would fall on bar 5, one past the end.
  expect_series(series_of("change", Args{ser(src), num(5)}), SeriesData(5, kNaN32));
  EXPECT_EQ(call_error("change", Args{ser(src), num(0)}), "expected positive integer, got 0");
  // The length is checked before the source.
  EXPECT_EQ(call_error("change", Args{num(5), num(0)}), "expected positive integer, got 0");
  EXPECT_EQ(call_error("change", Args{num(5)}), "expected Series, got Number");
}

TEST(BuiltinsSignal, Cross) {
  // Uses EXPECT, since ASSERT cannot return from a lambda that yields a value. A failed call is
  // recorded and gives an empty series, so the comparison that follows does not read a missing
  // result.
  auto bools_of = [](std::string_view name, Args args) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? r->as_bool_series() : BoolSeriesData{};
  };
  // Bar 0 has no earlier bar to compare with and cannot be a cross.
  EXPECT_EQ(bools_of("crossover", Args{ser({1, 2, 3}), ser({2, 2, 2})}), (BoolSeriesData{0, 0, 1}));
  // Touching from below is no cross; leaving an equal position upward is one.
  EXPECT_EQ(bools_of("crossover", Args{ser({1, 2, 3}), num(2)}), (BoolSeriesData{0, 0, 1}));
  // The Number may come first. 100 rises above the series at bar 1 (101, then 99) and again at bar
  // 3, after being level at bar 2.
  EXPECT_EQ(bools_of("crossover", Args{num(100), ser({101, 99, 100, 99})}), (BoolSeriesData{0, 1, 0, 1}));
  // Comparisons with NaN are false, so there is no cross at bar 3, nor at bar 4, whose earlier bar
  // is NaN.
  EXPECT_EQ(bools_of("crossunder", Args{ser({3, 2, 1, kNaN32, 0}), num(2)}), (BoolSeriesData{0, 0, 1, 0, 0}));
  EXPECT_EQ(call_error("crossover", Args{num(1), num(2)}), "crossover/under expects Series + Series/Number");
  EXPECT_EQ(call_error("crossunder", Args{ser({1}), ser({1, 2})}), "crossover/under: length mismatch");
  EXPECT_TRUE(bools_of("crossover", Args{ser({}), num(1)}).empty());
}

TEST(BuiltinsSignal, BarsSinceAndSince) {
  // Bars before the first true have nothing to count from and are NaN; a true bar itself counts 0.
  expect_series(series_of("barssince", Args{bools({0, 1, 0, 0, 1, 0})}), {kNaN32, 0, 1, 2, 0, 1});
  expect_series(series_of("since", Args{bools({0, 1, 0}), num(5)}), {5, 5, 5});
  EXPECT_EQ(call_error("barssince", Args{ser({1})}), "expected BoolSeries, got Series");
  EXPECT_EQ(call_error("since", Args{bools({1}), ser({1})}),
            "since: default must be Number in spec_v1 (Series support arrives in spec_v2)");
  EXPECT_EQ(call_error("since", Args{bools({1}), Value::boolean(true)}), "since: expected Number default, got Bool");
  EXPECT_TRUE(series_of("barssince", Args{bools({})}).empty());
}

}  // namespace
}  // namespace korvane::script
