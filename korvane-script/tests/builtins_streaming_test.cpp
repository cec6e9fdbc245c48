// unity-build: off (file-local names shared with other sources of its target)
#include <gtest/gtest.h>

#include "builtins_test_support.h"
#include "korvane-script/src/eval/streaming.h"
#include "script_test_support.h"

namespace korvane::script {
namespace {

using testing::Bars;
using testing::kCallSpan;

// Builds n repeatable bars: a slow sine with a slight drift gives the open, and a faster sine
// moves the close above and below it, so the signal built-ins see crossings in both directions.
Bars wave(std::size_t n) {
  Bars b;
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i);
    const float base = 100.0f + 6.0f * std::sin(0.31f * t) + 0.02f * t;
    const float move = 1.5f * std::sin(1.7f * t);
    b.open.push_back(base);
    b.close.push_back(base + move);
    // The extra margin, 0.4 + 0.3 * cos, stays between 0.1 and 0.7, so the high lies above both
    // open and close; the low sits 0.35 under the smaller of them.
    b.high.push_back(std::max(base, base + move) + 0.4f + 0.3f * std::cos(0.9f * t));
    b.low.push_back(std::min(base, base + move) - 0.35f);
    // Volume is zero on bars 3, 14, 25 and so on, and otherwise runs from 1000 to 1444. The zero
    // bars turn volume / (volume - volume) into 0 / 0, while the others divide a positive number
    // by zero.
    b.volume.push_back(i % 11 == 3 ? 0.0f : 1000.0f + 37.0f * static_cast<float>(i % 13));
    b.time.push_back(1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000);
  }
  return b;
}

// The columns go in by position, and the prices and volume are all floats, so a swapped pair would
// compile without complaint. The index must be below the length of each column.
StreamBar bar_at(const Bars& b, std::size_t i) {
  return StreamBar{b.time[i], b.open[i], b.high[i], b.low[i], b.close[i], b.volume[i]};
}

// Runs `output <expr>` whole and bar by bar; each tick narrowed to 32 bits must equal the
// whole-series bar (within `tol` for the forwarded math, whose series form is 32-bit).
void expect_agreement(const std::string& expr, const Bars& bars, double tol = 0) {
  // Callers loop over many expressions, so the trace is what names the failing one. A failed
  // ASSERT leaves only this function, and the caller's loop goes on to the next expression.
  SCOPED_TRACE(expr);
  auto prog = parse_program("output " + expr);
  ASSERT_TRUE(prog) << prog.error().message;
  auto whole = run_script_program_relaxed(*prog, bars.inputs());
  ASSERT_TRUE(whole) << whole.error().message;
  // A reference into whole, which therefore has to outlive the loop. The "output " prefix is what
  // makes the output present on both sides.
  const Value& w = *whole->output;
  // One table serves all the ticks of an expression. A new one per bar would throw away the
  // history, and a windowed built-in would be back at its first bar on each tick.
  BuiltinStateTable state;
  for (std::size_t i = 0; i < bars.close.size(); ++i) {
    auto tick = run_script_streaming_relaxed(*prog, state, bar_at(bars, i));
    ASSERT_TRUE(tick) << "bar " << i << ": " << tick.error().message;
    const Value& t = *tick->output;
    if (w.is(ValueKind::BoolSeries)) {
      ASSERT_TRUE(t.is(ValueKind::Bool));
      ASSERT_EQ(t.as_bool(), w.as_bool_series()[i] != 0) << "bar " << i;
      continue;
    }
    ASSERT_TRUE(t.is(ValueKind::Number));
    // The streaming side works in double and the series holds floats, so without this narrowing an
    // exact comparison would fail on rounding alone.
    const float got = static_cast<float>(t.as_number()), want = w.as_series()[i];
    // A NaN bar goes to same() even when there is a tolerance, because ASSERT_NEAR fails on NaN.
    // Otherwise the tolerance scales with the value but not below 1: for want = 100 and tol = 1e-6
    // the allowed gap is 1e-4.
    if (std::isnan(want) || tol == 0)
      ASSERT_TRUE(testing::same(got, want)) << "bar " << i << ": stream " << got << ", whole " << want;
    else
      ASSERT_NEAR(got, want, tol * std::max(1.0f, std::fabs(want))) << "bar " << i;
  }
}

TEST(BuiltinsStreaming, OwnFormsAgreeWithWholeSeries) {
  // 160 bars reach far past the longest period used here, 7, so both the warm-up bars and the
  // steady state are compared.
  const Bars bars = wave(160);
  for (const char* e : {
           "sum(close, 5)",
           "average(close, 5)",
           "variance(close, 5)",
           "stddev(close, 5)",
           "highest(high, 5)",
           "lowest(low, 5)",
           "sma(close, 7)",
           "ema(close, 7)",
           "wma(close, 7)",
           "change(close)",
           "change(close, 3)",
           "rsi(close, 6)",
           "atr(high, low, close, 5)",
           "bbands(close, 5, 2).upper",
           "bbands(close, 5, 2).middle",
           "bbands(close, 5, 2).lower",
           "vwap(high, low, close, volume)",
           "obv(close, volume)",
           "macd(close, 3, 7, 4).macd",
           "macd(close, 3, 7, 4).signal",
           "macd(close, 3, 7, 4).hist",
           "crossover(close, open)",
           "crossunder(close, hl2)",
           "crossover(close, 100)",
           "barssince(close > open)",
           "since(close > open, 5)",
       })
    expect_agreement(e, bars);
  // Nested: the whole-series inner average is narrowed to 32 bits, the streaming one is not.
  for (const char* e : {"sma(ema(close, 5), 3)", "ema(sma(close, 4), 6)", "highest(wma(close, 3), 4)"})
    expect_agreement(e, bars, 1e-6);
}

TEST(BuiltinsStreaming, ForwardedMathAgreesWithWholeSeries) {
  const Bars bars = wave(60);
  for (const char* e : {"abs(close - open)", "floor(close)", "ceil(close)", "round(close * 1.37)", "log(close)",
                        "log10(close)", "exp(close / 50)", "sqrt(close)", "sign(close - open)", "min(close, open)",
                        "max(close, 100)", "pow(close, 1.5)", "try_or(volume / (volume - volume), 0)"})
    expect_agreement(e, bars, 1e-6);
}

TEST(BuiltinsStreaming, WholeSeriesOnlyNamesAreRejected) {
  const std::string tail = " is in the registry but not yet in spec_v1; will land in a later spec version";
  struct Case {
    std::string_view name;
    std::size_t argc;
  };
  // The count is the number of arguments handed over for each name, so that the call has a
  // plausible shape and the name is what gets refused.
  const Case cases[] = {{"dema", 2},    {"tema", 2},     {"hma", 2},      {"cci", 2},   {"williams_r", 4},
                        {"roc", 2},     {"mfi", 5},      {"cmo", 2},      {"stoch", 6}, {"stoch_rsi", 5},
                        {"keltner", 6}, {"donchian", 3}, {"hist_vol", 2}, {"cmf", 5},   {"rvol", 2},
                        {"ad_line", 4}, {"adx", 4},      {"aroon", 3},    {"dmi", 4},   {"ppo", 4}};
  for (const auto& c : cases) {
    BuiltinStateTable table;
    auto counter = relaxed_counter();
    // Each argument is the plain number 3, even where a price would go. The expected error speaks
    // of the name alone, so the values have no part in it.
    auto r = dispatch_builtin_streaming(c.name, Args(c.argc, Value::number(3)), table, 1, kCallSpan, counter);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, "'" + std::string(c.name) + "'" + tail);
    // ...while the whole-series form exists.
    EXPECT_TRUE(has_whole_series_body(c.name)) << c.name;
  }
}

// One streaming call site, bar by bar.
struct Site {
  // Kept across ticks, so consecutive calls with the same key continue one built-in's history. A
  // test that needs a clean start makes another Site.
  BuiltinStateTable table;
  EvalCounter counter = relaxed_counter();
  // The key selects the state slot. Calls that leave it at 9 share one slot whatever name they
  // pass, and a test passes its own key to get a separate slot.
  BuiltinResult tick(std::string_view name, Args args, CallSiteKey key = 9) {
    return dispatch_builtin_streaming(name, std::move(args), table, key, kCallSpan, counter);
  }
  double number(std::string_view name, Args args) {
    auto r = tick(name, std::move(args));
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    // A failed tick is reported above and yields -12345, a number none of the tests expects, so
    // the run goes on and the later comparison fails too.
    return r ? r->as_number() : -12345;
  }
};

TEST(BuiltinsStreaming, StateKeepsTheFirstCallsPeriods) {
  Site ema;
  std::vector<double> got;
  // The length argument changes from 3 to 10 at the fourth tick. The seed is (1 + 2 + 3) / 3 = 2,
  // and the next value is 0.5 * 4 + 0.5 * 2 = 3, which holds only if the length 3 is still in
  // force.
  for (int i = 1; i <= 5; ++i) got.push_back(ema.number("ema", Args{Value::number(i), Value::number(i <= 3 ? 3 : 10)}));
  // Period 3, alpha 0.5: seed 2 at bar 3, then 3, then 4.
  EXPECT_TRUE(std::isnan(got[0]) && std::isnan(got[1]));
  EXPECT_EQ(got[2], 2.0);
  EXPECT_EQ(got[3], 3.0);
  EXPECT_EQ(got[4], 4.0);

  // The multiplier is 2 on the first tick and 3 afterwards. The final window holds 1, 2, 3, with
  // mean 2 and variance 2 / 3, so the upper band is about 3.63 with the first multiplier and would
  // be about 4.45 with the later one.
  Site bb;
  for (int i = 0; i < 3; ++i)
    bb.tick("bbands", Args{Value::number(i), Value::number(3), Value::number(i == 0 ? 2 : 3)});
  auto r = bb.tick("bbands", Args{Value::number(3), Value::number(3), Value::number(3)});
  const double sd = std::sqrt(2.0 / 3);
  EXPECT_DOUBLE_EQ(r->as_record().fields[0].value.as_number(), 2.0 + 2 * sd);

  // The first tick asks for 5 bars and the later ones for 2. The last sum is 25 over five bars; a
  // window of 2 would give 13.
  Site sum;
  for (double x : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
    sum.number("sum", Args{Value::number(x), Value::number(x < 2 ? 5 : 2)});
  EXPECT_EQ(sum.number("sum", Args{Value::number(7), Value::number(2)}), 3 + 4 + 5 + 6 + 7);
}

TEST(BuiltinsStreaming, SignalSequences) {
  Site change;
  std::vector<double> ch;
  for (double x : {1.0, 4.0, 9.0, 16.0})
    ch.push_back(change.number("change", Args{Value::number(x), Value::number(2)}));
  EXPECT_TRUE(std::isnan(ch[0]) && std::isnan(ch[1]));
  // With a lag of 2, bar 2 gives 9 - 1 = 8 and bar 3 gives 16 - 4 = 12; the two bars before have
  // nothing to look back to.
  EXPECT_EQ(ch[2], 8);
  EXPECT_EQ(ch[3], 12);
  // A lag of 1e30 is accepted and gives NaN, as for a lag that reaches before the first bar.
  Site huge;
  EXPECT_TRUE(std::isnan(huge.number("change", Args{Value::number(1), Value::number(1e30)})));

  Site since;
  std::vector<double> got;
  const bool cond[] = {false, true, false, false, true};
  for (int i = 0; i < 5; ++i) got.push_back(since.number("since", Args{Value::boolean(cond[i]), Value::number(i + 1)}));
  // The value argument is taken on a true bar and held until the next one: 2 from bar 1 lasts
  // through bar 3, then bar 4 brings 5. Bar 0 is false and still gives its own value, 1.
  EXPECT_EQ(got, (std::vector<double>{1, 2, 2, 2, 5}));

  Site cross;
  // 5 is already above 1, but a crossing needs an earlier bar on the other side.
  auto first = cross.tick("crossover", Args{Value::number(5), Value::number(1)});
  EXPECT_FALSE(first->as_bool());  // the first bar never crosses
}

TEST(BuiltinsStreaming, Errors) {
  Site s;
  struct Case {
    std::string_view name;
    Args args;
    std::string want;
  };
  const Case cases[] = {
      {"sma", Args{Value::series({1}), Value::number(2)}, "expected Number, got Series"},
      {"macd", Args{Value::boolean(true), Value::number(3), Value::number(5), Value::number(2)},
       "expected Number, got Bool"},
      {"barssince", Args{Value::number(1)}, "barssince: expected Bool, got Number"},
      {"since", Args{Value::number(1), Value::number(1)}, "since: expected Bool cond, got Number"},
      {"since", Args{Value::boolean(true), Value::string("x")}, "expected Number, got String"},
      {"atr", Args{Value::number(1), Value::number(1), Value::number(1), Value::number(0)},
       "expected positive integer, got 0"},
      {"vwap", Args{Value::number(1), Value::number(1), Value::boolean(false), Value::number(1)},
       "expected Number, got Bool"},
  };
  // All the cases use key 9 on the same Site. That works across different names only because a
  // failed call leaves nothing behind under the key.
  for (const auto& c : cases) {
    auto r = s.tick(c.name, c.args);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.want) << c.name;
    EXPECT_EQ(r.error().span, kCallSpan);
  }
  // A failing call creates no state.
  EXPECT_TRUE(s.table.empty());
  // Window built-ins share a state kind; others do not.
  ASSERT_TRUE(s.tick("sum", Args{Value::number(1), Value::number(2)}, 4));
  EXPECT_TRUE(s.tick("sma", Args{Value::number(1), Value::number(2)}, 4));
  // A length of 2 is still warming up after one bar, yet the call succeeds and stores the ema
  // state under key 5, which the crossover then runs into.
  ASSERT_TRUE(s.tick("ema", Args{Value::number(1), Value::number(2)}, 5));
  auto bad = s.tick("crossover", Args{Value::number(1), Value::number(2)}, 5);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "internal: state-kind mismatch");
}

}  // namespace
}  // namespace korvane::script
