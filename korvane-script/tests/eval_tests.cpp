/*
 * Runs short scripts on small hand-made bars and compares the output, plots or error with values
 * worked out beforehand. Tests that look only at the result go through output_of, while those that
 * need errors or plots call run themselves; the last ones test a few value helpers directly. Each
 * test makes its own bars, so one can change a column without affecting another. Series are
 * compared exactly, apart from NaN matching NaN.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "script_test_support.h"

namespace korvane::script {
namespace {

using testing::Bars;
using testing::kNaN;
using testing::run;

// Equality that treats NaN as equal to NaN.
void expect_series(const Value& v, const std::vector<float>& expected, std::string_view what) {
  // A failed ASSERT ends only this helper, so a loop in the caller moves on to its next case. The
  // kind has to be known before as_series is used, and the lengths before the bars are indexed.
  ASSERT_TRUE(v.is(ValueKind::Series)) << what << " gave " << value_type_name(v);
  const auto& s = v.as_series();
  ASSERT_EQ(s.size(), expected.size()) << what;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(s[i])) << what << " bar " << i;
    else
      EXPECT_EQ(s[i], expected[i]) << what << " bar " << i;
  }
}

Value output_of(std::string_view src, const Bars& bars) {
  auto r = run(src, bars);
  EXPECT_TRUE(r.has_value()) << src << ": " << (r ? "" : r.error().message);
  // A failed run and a script without output both yield a String, so the caller can continue and
  // its own check of the kind or text then fails.
  if (!r || !r->output) return Value::string("<no output>");
  return *r->output;
}

// Small whole prices keep the float results exact. Close against open goes up, down, equal, up,
// down, so bar 2 shows whether a comparison is strict.
Bars five_bars() {
  Bars b;
  b.open = {1, 5, 3, 4, 2};
  b.high = {2, 6, 4, 5, 3};
  b.low = {0, 4, 2, 3, 1};
  b.close = {2, 4, 3, 5, 1};
  b.volume = {10, 20, 30, 40, 50};
  b.time = {0, 60'000, 120'000, 180'000, 240'000};
  return b;
}

TEST(Eval, NumberResults) {
  struct Case {
    std::string_view src;
    double expected;
  };
  // The rows pin the arithmetic rules. A remainder takes the sign of its left side, powers group
  // from the right (2 ^ 9 = 512, not 8 ^ 2 = 64), and unary minus binds tighter than ^, so -2 ^ 2
  // is 4. NaN to the power 0 is 1.
  const Case cases[] = {
      {"output 1 / 0", INFINITY},
      {"output 5 % -3", 2.0},
      {"output -5 % 3", -2.0},
      {"output 2 ^ 0.5", std::sqrt(2.0)},
      {"output 2 ^ 3 ^ 2", 512.0},
      {"output -2 ^ 2", 4.0},
      {"output 1 + 2 * 3", 7.0},
      {"output (0 / 0) ^ 0", 1.0},
      {"let a = 2 let b = a * 3 output b - a", 4.0},
      {"output 1 > 0 ? 10 : \"never evaluated\"", 10.0},
  };
  for (const auto& c : cases) {
    // Empty bars will do, since these scripts read no column.
    Value v = output_of(c.src, Bars{});
    ASSERT_TRUE(v.is(ValueKind::Number)) << c.src;
    EXPECT_EQ(v.as_number(), c.expected) << c.src;
  }
}

TEST(Eval, BoolAndStringResults) {
  struct Case {
    std::string_view src;
    bool expected;
  };
  // 0 / 0 is NaN, which is unequal to itself, so == gives false and != gives true.
  const Case cases[] = {
      {"output 1 < 2", true},          {"output (0/0) == (0/0)", false},
      {"output (0/0) != (0/0)", true}, {"output true == false", false},
      {"output true != false", true},  {"output not (1 < 2) or true and false", false},
  };
  for (const auto& c : cases) {
    Value v = output_of(c.src, Bars{});
    ASSERT_TRUE(v.is(ValueKind::Bool)) << c.src;
    EXPECT_EQ(v.as_bool(), c.expected) << c.src;
  }
  // With a single Bool as condition the branches may differ in kind, and the result has the kind
  // of the branch taken.
  Value s = output_of("output 1 > 0 ? \"a\" : 2", Bars{});
  ASSERT_TRUE(s.is(ValueKind::String));
  EXPECT_EQ(s.as_string(), "a");
}

TEST(Eval, SeriesResults) {
  Bars b = five_bars();
  struct Case {
    std::string_view src;
    std::vector<float> expected;
  };
  // A lookback moves the values to later bars and fills the front with NaN; one longer than the
  // series leaves nothing but NaN. Where a binding has the name of a column, as in "let close =
  // 1", the column is what gets read. Bar 2 has close equal to open, so the ternaries take their
  // second branch there.
  const Case cases[] = {
      {"output close", {2, 4, 3, 5, 1}},
      {"output close - open", {1, -1, 0, 1, -1}},
      {"output 10 - close", {8, 6, 7, 5, 9}},
      {"output -close", {-2, -4, -3, -5, -1}},
      {"output close[2]", {kNaN, kNaN, 2, 4, 3}},
      {"output close[0]", {2, 4, 3, 5, 1}},
      {"output close[7]", {kNaN, kNaN, kNaN, kNaN, kNaN}},
      {"output close > open ? 1 : close", {1, 4, 3, 1, 1}},
      {"output close > open ? close : -1", {2, -1, -1, 5, -1}},
      {"let close = 1 output close", {2, 4, 3, 5, 1}},
      {"output hl2", {1, 5, 3, 4, 2}},
      {"output hlc3", {4.0f / 3.0f, 14.0f / 3.0f, 3, 13.0f / 3.0f, 5.0f / 3.0f}},
      {"output ohlc4", {1.25f, 4.75f, 3, 4.25f, 1.75f}},
      {"output bar_index", {0, 1, 2, 3, 4}},
      {"output abs(open - close) + floor(close / 2) + ceil(0.5)", {3, 4, 2, 4, 2}},
  };
  for (const auto& c : cases) expect_series(output_of(c.src, b), c.expected, c.src);

  Bars t = Bars::flat(2, 1);
  // Floats near 1.7e12 are 131072 apart, more than the 60000 between these two times, so both
  // round to the same value.
  t.time = {1'700'000'000'000, 1'700'000'060'000};
  expect_series(output_of("output time", t), {1'700'000'038'912.0f, 1'700'000'038'912.0f}, "time");
}

// A binding is handed over at its last read and copied before; a column is read in place.
TEST(Eval, RepeatedReadsOfBindingsAndColumns) {
  Bars b = five_bars();
  struct Case {
    std::string_view src;
    std::vector<float> expected;
  };
  // In the first row x is read again after x * x. If the product had been written into x's own
  // storage, bar 1 would give 1 + 1 = 2 instead of -1 + 1 = 0.
  const Case cases[] = {
      {"let x = close - open\nlet y = x * x\noutput x + y", {2, 0, 0, 2, 0}},
      {"let x = close\nplot(x)\noutput x + x", {4, 8, 6, 10, 2}},
      {"let x = close\noutput close > open ? x : x * 2", {2, 8, 6, 5, 2}},
      {"output close - close + open * open", {1, 25, 9, 16, 4}},
      {"output (close - open) - (high - low)", {-1, -3, -2, -1, -3}},
  };
  for (const auto& c : cases) {
    auto r = run(c.src, b);
    ASSERT_TRUE(r) << c.src << ": " << r.error().message;
    expect_series(*r->output, c.expected, c.src);
    // Only the second script plots. Its plot must still hold the close after x + x has been
    // computed from the same binding.
    for (const auto& plot : r->plots) expect_series(plot.value, b.close, c.src);
  }

  // A tree built by hand carries no resolved names and is looked up by name.
  Program prog;
  Stmt let;
  let.kind = StmtKind::Let;
  let.name = "x";
  // The tree stands for "let x = close" followed by "output abs(x)". The closes are positive, so
  // abs leaves them as they are and the result can be compared with the column.
  let.value.kind = ExprKind::Ident;
  let.value.text = "close";
  Stmt out;
  out.kind = StmtKind::Output;
  out.value.kind = ExprKind::Call;
  out.value.text = "abs";
  auto arg = std::make_unique<Expr>();
  arg->kind = ExprKind::Ident;
  arg->text = "x";
  out.value.args.push_back(std::move(arg));
  // The let has to come first, since x must be bound before the output reads it. The statements
  // are moved because an Expr owns its arguments through unique_ptr and cannot be copied.
  prog.stmts.push_back(std::move(let));
  prog.stmts.push_back(std::move(out));
  auto r = run_script_program_relaxed(prog, b.inputs());
  ASSERT_TRUE(r) << r.error().message;
  expect_series(*r->output, b.close, "hand-built");
}

TEST(Eval, BoolSeriesResults) {
  Bars b = five_bars();
  // The NaN at bar 2 makes ==, > and <= false there and != true.
  b.close[2] = kNaN;
  struct Case {
    std::string_view src;
    std::vector<std::uint8_t> expected;
  };
  // A single Bool is applied to each bar of the other side. Shifting a mask by one fills bar 0
  // with 0, since a mask has no NaN. "not" turns the false of the NaN bar into 1, so that bar
  // passes the volume test.
  const Case cases[] = {
      {"output close == close", {1, 1, 0, 1, 1}},     {"output close != close", {0, 0, 1, 0, 0}},
      {"output true and close > 1", {1, 1, 0, 1, 0}}, {"output close > open or false", {1, 0, 0, 1, 0}},
      {"output (close > open)[1]", {0, 1, 0, 0, 1}},  {"output not (close > open) and (volume > 15)", {0, 1, 1, 0, 1}},
      {"output 3 <= close", {0, 1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    Value v = output_of(c.src, b);
    ASSERT_TRUE(v.is(ValueKind::BoolSeries)) << c.src;
    EXPECT_EQ(v.as_bool_series(), c.expected) << c.src;
  }
}

TEST(Eval, RuntimeErrors) {
  Bars b = five_bars();
  // Volume is one bar short, which gives the "5 vs 4" mismatches below.
  b.volume.pop_back();
  struct Case {
    std::string_view src;
    std::string_view message;
    Span span;
  };
  // Spans are line, column and length. For a binary operator the span is that of the first token
  // of the left side, inside a parenthesis if there is one, hence column 9 for "(close > 1) + 1";
  // for a unary operator it is the operator itself. In the "and" row each comparison is valid
  // alone, and the lengths clash only when the two masks are joined.
  const Case cases[] = {
      {"let x = close\nlet x = open", "'x' is already bound (re-binding is a compile error)", {2, 1, 3}},
      {"output nope", "unknown identifier 'nope'", {1, 8, 4}},
      {"output close + volume", "series length mismatch in arithmetic: 5 vs 4", {1, 8, 5}},
      {"output close > volume", "series length mismatch in comparison: 5 vs 4", {1, 8, 5}},
      {"output close > 1 and volume > 1", "series length mismatch in logic: 5 vs 4", {1, 8, 5}},
      {"output true < false", "comparison '<' not defined on Bool and Bool", {1, 8, 4}},
      {"output 1 and true", "logic 'and' not defined on Number and Bool", {1, 8, 1}},
      {"output \"a\" + 1", "arithmetic '+' not defined on String and Number", {1, 8, 3}},
      {"output (close > 1) + 1", "arithmetic '+' not defined on BoolSeries and Number", {1, 9, 5}},
      {"output close == true", "comparison '==' not defined on Series and Bool", {1, 8, 5}},
      {"output -\"a\"", "unary '-' not defined on String", {1, 8, 1}},
      {"output not 1", "unary 'not' not defined on Number", {1, 8, 3}},
      {"output close[1.5]", "lookback index must be a non-negative integer (got 1.5)", {1, 8, 5}},
      {"output close[0/0]", "lookback index must be a non-negative integer (got NaN)", {1, 8, 5}},
      {"output close[-1]", "lookback index cannot be negative (got -1)", {1, 8, 5}},
      {"output close[true]", "lookback index must be a Number (got Bool)", {1, 8, 5}},
      {"output 5[1]", "lookback indexing not defined on Number", {1, 8, 1}},
      {"output close > open ? true : false", "ternary branch must be Number or Series (got Bool)", {1, 8, 5}},
      {"output close ? 1 : 2", "ternary condition must be Bool or BoolSeries (got Series)", {1, 8, 5}},
      {"output close > open ? volume : 1", "ternary branch series length 4 != mask length 5", {1, 8, 5}},
      {"output close.foo", "field access not defined on Series (only on Records)", {1, 8, 5}},
      {"output SMA(close, 14)", "unknown function 'SMA'", {1, 8, 3}},
  };
  for (const auto& c : cases) {
    auto r = run(c.src, b);
    ASSERT_FALSE(r.has_value()) << c.src;
    EXPECT_EQ(r.error().message, c.message) << c.src;
    // The actual span is printed in parts so that a wrong position can be read from the failure.
    EXPECT_EQ(r.error().span, c.span) << c.src << " -> " << r.error().span.line << ":" << r.error().span.col << "+"
                                      << r.error().span.len;
  }
}

TEST(Eval, RunCollectsPlotsAndLastOutput) {
  // Plots are kept in source order with their options, while a later output replaces an earlier
  // one. The bare 3 at the end is evaluated but is not an output, so the result stays 2.
  auto r = run("plot(close, color = \"red\", width = 2)\noutput 1\nplot(open)\noutput 2\n3", five_bars());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->plots.size(), 2u);
  ASSERT_EQ(r->plots[0].options.size(), 2u);
  EXPECT_EQ(r->plots[0].options[0].name, "color");
  EXPECT_EQ(r->plots[0].options[0].value.text, "red");
  expect_series(r->plots[1].value, {1, 5, 3, 4, 2}, "plot(open)");
  ASSERT_TRUE(r->output.has_value());
  EXPECT_EQ(r->output->as_number(), 2.0);

  // An empty script is valid and gives no output at all, which is why the output is optional.
  auto empty = run("", Bars{});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->plots.empty());
  EXPECT_FALSE(empty->output.has_value());
}

TEST(Eval, FieldAccessOnRecords) {
  // The name "signal" is there twice with different kinds, so the lookup shows which one it takes:
  // the series, being first.
  Record rec{RecordKind::Macd, {}};
  rec.fields.push_back({"macd", Value::number(1)});
  rec.fields.push_back({"signal", Value::series({1, 2})});
  rec.fields.push_back({"signal", Value::number(3)});
  auto signal = get_field(Value::record(rec), "signal", Span{1, 1, 4});
  ASSERT_TRUE(signal.has_value());
  expect_series(*signal, {1, 2}, "first matching field");
  auto missing = get_field(Value::record(rec), "foo", Span{1, 1, 4});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "record has no field 'foo' (kind = Macd)");
}

TEST(Eval, ValueTypeNames) {
  EXPECT_EQ(value_type_name(Value::number(1)), "Number");
  EXPECT_EQ(value_type_name(Value::series({})), "Series");
  EXPECT_EQ(value_type_name(Value::boolean(true)), "Bool");
  EXPECT_EQ(value_type_name(Value::bool_series({})), "BoolSeries");
  EXPECT_EQ(value_type_name(Value::color({})), "Color");
  EXPECT_EQ(value_type_name(Value::string("")), "String");
  EXPECT_EQ(value_type_name(Value::record({})), "Record");
  EXPECT_EQ(record_kind_name(RecordKind::SuperTrend), "SuperTrend");
  // Column names are matched by exact case, so "Close" is not one.
  EXPECT_TRUE(is_series_ref("bar_index"));
  EXPECT_FALSE(is_series_ref("Close"));
}

}  // namespace
}  // namespace korvane::script
