// The test run's result texts, the seeded bars, the preview record, and the backtest against
// figures worked out by hand (fills, both fees, P&L, curve and drawdown), with its cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "korvane-app/scripts/backtest_job.h"
#include "korvane-app/scripts/script_backtest.h"
#include "korvane-app/scripts/script_test_run.h"
#include "korvane-app/scripts/scripts_state.h"
#include "korvane-app/scripts/scripts_window.h"
#include "korvane-script/src/eval/evaluator.h"
#include "korvane-script/src/parser/parser.h"
#include "testing/wait.h"

namespace korvane::scripts {
namespace {

TEST(ScriptTestRun, ResultTexts) {
  EXPECT_EQ(test_run_script("let x = 1"),
            "❌ [E_NO_RESULT] script must contain at least one `plot(...)` or `output ...` statement");
  // Three names are unknown, but the text shows just the first finding and counts the others.
  EXPECT_EQ(test_run_script("plot(a + b + c)"),
            "❌ [E_UNKNOWN_IDENT] unknown identifier 'a' (not a series ref, built-in, or `let` binding) (+2 more)");
  EXPECT_EQ(test_run_script("plot(close +)"), "❌ parse error at line 1:13 — unexpected token RParen");
  EXPECT_EQ(test_run_script("output 2.5"), "✓ output Number = 2.5");
  EXPECT_EQ(test_run_script("output close > 0"), "✓ output BoolSeries[len=200] true=200");
  const std::string series = test_run_script("output close");
  // The bars are seeded from the source text, so the range changes with the script's wording; only
  // the fixed parts are compared.
  EXPECT_TRUE(series.starts_with("✓ output Series[len=200] range=[")) << series;
  const std::string plots = test_run_script("plot(close)\nplot(close > 100)");
  EXPECT_TRUE(plots.starts_with("✓ 2 plot(s):\n  1. Series[len=200] range=[")) << plots;
  // A plotted boolean series shows its length alone, without the count of true bars that `output`
  // adds.
  EXPECT_TRUE(plots.ends_with(" nan%=0\n  2. BoolSeries[len=200]")) << plots;
  // Warnings never stop a run: 65 lets and a plot.
  std::string many;
  // 65 lets is one over the lint limit, so this script does carry a warning.
  for (int i = 0; i < 65; ++i) many += "let v" + std::to_string(i) + " = 1\n";
  EXPECT_TRUE(test_run_script(many + "plot(close)").starts_with("✓ 1 plot(s):"));
}

TEST(ScriptTestRun, RangeTextAndNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(series_range_text(std::vector<float>{nan, nan}), "(all NaN)");
  EXPECT_EQ(series_range_text(std::vector<float>{}), "(all NaN)");
  // NaN values are skipped for the last value too: the series ends in NaN, and `last` is the 3
  // before it.
  EXPECT_EQ(series_range_text(std::vector<float>{2.5f, nan, -1.0f, 3.0f, nan}), "[-1.0000..3.0000] last=3.0000");
  EXPECT_EQ(number_text(3.0), "3");
  EXPECT_EQ(number_text(0.1), "0.1");
  EXPECT_EQ(number_text(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(number_text(std::nan("")), "NaN");
  EXPECT_EQ(playground_evaluate("output close"), "parsed OK · 1 statement(s)");
  // The missing operand is reported just past the end of the three-character text, at column 4.
  EXPECT_EQ(playground_evaluate("1 +"), "parse error at 1:4 — unexpected token Eof");
}

TEST(ScriptTestRun, SyntheticBarsDependOnTheByteSumOnly) {
  // "ab" and "ba" both sum to 97 + 98 = 195, while "ac" gives 196.
  const SyntheticBars a = synthetic_bars("ab", 50), b = synthetic_bars("ba", 50), c = synthetic_bars("ac", 50);
  EXPECT_EQ(a.close, b.close);
  EXPECT_NE(a.close, c.close);
  // The byte sum of an empty text would be 0; the seed is 1 instead.
  EXPECT_EQ(source_seed(""), 1u);
  ASSERT_EQ(a.size(), 50u);
  EXPECT_EQ(a.time[1] - a.time[0], 60000);
  EXPECT_EQ(a.time[0], 1700000000000);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a.open[i], a.close[i]);
    EXPECT_EQ(a.high[i], a.close[i] + 0.5f);
    // The low is tested against a floor and not against close - 0.5, because it may not fall below
    // 0.01.
    EXPECT_GE(a.low[i], 0.01f);
  }
  // First step by hand: seed 195 ('a' + 'b').
  const std::uint64_t state = 195ull * 6364136223846793005ull + 1442695040888963407ull;
  // The upper 32 bits are divided by the largest 32-bit value, so u runs from 0 to 1 with both
  // ends included.
  const double u = static_cast<double>(static_cast<std::uint32_t>(state >> 32)) / 4294967295.0;
  // A step moves the close by at most 0.75 either way. The comparison is exact, so the order of
  // the conversions to float must match the generator's.
  EXPECT_EQ(a.close[0], 100.0f + static_cast<float>(u - 0.5) * 1.5f);
}

TEST(ScriptPreview, LineStepsAddUpToTheRunAndTraceHasEveryBar) {
  const std::string src =
      "let fast = sma(close, 5)\nlet slow = sma(close, 20)\n\nplot(fast - slow, title = \"gap\")\noutput fast > slow";
  // The second argument is a time in milliseconds that ends up on the log lines, which keeps the
  // record independent of the clock.
  const PreviewRecord rec = preview_run(src, 5999);
  ASSERT_EQ(rec.lines.size(), 5u);
  ASSERT_EQ(rec.line_steps.size(), 5u);
  std::uint64_t sum = 0;
  for (std::uint64_t s : rec.line_steps) sum += s;
  EXPECT_EQ(sum, rec.total_steps);
  EXPECT_GT(rec.line_steps[0], 0u);
  EXPECT_EQ(rec.line_steps[2], 0u) << "an empty line takes no step";
  // The same program run whole takes as many steps.
  auto program = script::parse_program(src);
  ASSERT_TRUE(program);
  // The bars must come from the same source text and have the preview's length of 200, or the step
  // counts would not be comparable.
  const SyntheticBars bars = synthetic_bars(src, 200);
  script::EvalCounter counter = script::relaxed_counter();
  ASSERT_TRUE(script::run_script_program(*program, {bars.open, bars.high, bars.low, bars.close, bars.volume, bars.time},
                                         counter));
  EXPECT_EQ(counter.steps.load(), rec.total_steps);

  ASSERT_EQ(rec.trace.size(), 200u);
  // One column for each let, plot and output, in source order. The plot goes by its title, and the
  // output by the word "output".
  ASSERT_EQ(rec.trace[0].values.size(), 4u);
  EXPECT_EQ(rec.trace[0].values[0].first, "fast");
  EXPECT_EQ(rec.trace[0].values[2].first, "gap");
  EXPECT_EQ(rec.trace[0].values[3].first, "output");
  EXPECT_EQ(rec.trace[199].bar, 199u);
  EXPECT_EQ(rec.trace[199].values[3].second == "true" || rec.trace[199].values[3].second == "false", true);
  ASSERT_FALSE(rec.log.empty());
  EXPECT_EQ(rec.log.back().level, LogLevel::Info);
  EXPECT_EQ(rec.log.back().time_ms, 5999);
}

// Both kinds of failure come back as a record whose log starts with an error. A parse failure
// leaves exactly one line and no trace.
TEST(ScriptPreview, FailuresGoToTheLog) {
  const PreviewRecord parse = preview_run("plot(close +)", 0);
  ASSERT_EQ(parse.log.size(), 1u);
  EXPECT_EQ(parse.log[0].level, LogLevel::Error);
  EXPECT_TRUE(parse.trace.empty());
  const PreviewRecord lint = preview_run("plot(nope)", 0);
  ASSERT_FALSE(lint.log.empty());
  EXPECT_EQ(lint.log[0].level, LogLevel::Error);
  EXPECT_NE(lint.log[0].message.find("E_UNKNOWN_IDENT"), std::string::npos);
}

// Open and close are equal, so a fill price in these tests follows from the close alone. The first
// bar is at 61000.
std::vector<BacktestBar> bars_with_closes(std::initializer_list<float> closes) {
  std::vector<BacktestBar> bars;
  std::int64_t t = 1000;
  for (float c : closes) bars.push_back({t += 60000, c, c + 0.5f, c - 0.5f, c, 100});
  return bars;
}

TEST(ScriptBacktest, FiguresWorkedOutByHand) {
  // Closes 100, 102, 99, 101 and `output close - 100`: flat, long, reverse to short, reverse
  // to long. Fills carry 0.05% slippage; each fill pays 0.1%.
  const auto bars = bars_with_closes({100, 102, 99, 101});
  // The signals are 0, 2, -1 and 1, and their sign picks the side. A fill uses the close of the
  // bar that gave the signal, for one unit whatever the capital.
  auto r = run_backtest_on_bars("output close - 100", 10000, bars);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->trades.size(), 2u);
  const BacktestTrade& first = r->trades[0];
  EXPECT_EQ(first.side, TradeSide::Buy);
  // Buying pays the slippage on top, 102 * 1.0005; selling loses it, 99 * 0.9995 = 98.9505.
  EXPECT_NEAR(first.entry_price, 102.051, 1e-9);
  EXPECT_NEAR(first.exit_price, 98.9505, 1e-9);
  // Price loss 3.1005, exit fee 0.0989505, entry fee 0.102051.
  EXPECT_NEAR(first.pnl, -3.3015015, 1e-9);
  const BacktestTrade& second = r->trades[1];
  EXPECT_EQ(second.side, TradeSide::Sell);
  EXPECT_NEAR(second.exit_price, 101.0505, 1e-9);
  // The short opened at 98.9505 and closed at 101.0505, a loss of 2.1, plus the fees 0.0989505 and
  // 0.1010505.
  EXPECT_NEAR(second.pnl, -2.300001, 1e-9);
  // A reversal closes one position and opens the other on the same bar, so this entry shares its
  // time with the first trade's exit.
  EXPECT_EQ(second.entry_time, bars[2].time);
  EXPECT_EQ(second.exit_time, bars[3].time);

  // The curve holds the starting capital and then one point per bar, so four bars give five
  // points.
  ASSERT_EQ(r->equity.size(), 5u);
  EXPECT_DOUBLE_EQ(r->equity[0], 10000);
  EXPECT_DOUBLE_EQ(r->equity[1], 10000);
  // The open position is valued at the close: 10000 - 0.102051 entry fee - 0.051 slippage.
  EXPECT_NEAR(r->equity[2], 9999.846949, 1e-9);
  EXPECT_NEAR(r->equity[3], 9996.550048, 1e-9);
  EXPECT_NEAR(r->equity[4], 9994.246947, 1e-9);
  EXPECT_EQ(r->trade_count, 2u);
  EXPECT_EQ(r->win_rate, 0.0);
  EXPECT_EQ(r->profit_factor, 0.0);
  // Sums the two closed trades only. The long opened on the last bar shows in the curve but not
  // here.
  EXPECT_NEAR(r->net_pnl, -5.6015025, 1e-9);
  // Drawdown is an amount of money, not a share: 10000 - 9994.246947.
  EXPECT_NEAR(r->max_drawdown, 5.753053, 1e-9);
  // The trades and the open position's entry fee account for the whole curve.
  EXPECT_NEAR(r->equity.back(), 10000 + r->net_pnl + (101 - 101.0505) - 0.1010505, 1e-9);
}

TEST(ScriptBacktest, SignalsAndNoSignal) {
  const auto bars = bars_with_closes({100, 101, 102});
  // No output: no trades, a flat curve.
  auto none = run_backtest_on_bars("plot(close)", 5000, bars);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->trades.size(), 0u);
  EXPECT_EQ(none->equity, (std::vector<double>{5000, 5000, 5000, 5000}));
  EXPECT_EQ(none->max_drawdown, 0.0);
  // Always long: one open position, no trade, first point below start by fee and slippage.
  auto held = run_backtest_on_bars("output 1", 5000, bars);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->trades.size(), 0u);
  // The fill is at 100.05, so the fee is 0.10005 and the value at the close is 0.05 lower. The
  // position stays open at the end of the bars and is not turned into a trade.
  EXPECT_NEAR(held->equity[1], 5000 - 0.1 * 1.0005 - 0.05, 1e-9);
  // false while flat does nothing; a boolean true goes long.
  auto boolean = run_backtest_on_bars("output close > 100.5", 5000, bars);
  ASSERT_TRUE(boolean);
  EXPECT_EQ(boolean->trades.size(), 0u);
  EXPECT_EQ(boolean->equity[1], 5000.0) << "false while flat does nothing";
  EXPECT_NEAR(boolean->equity[2], 5000 - 0.101 * 1.0005 - 0.0505, 1e-9) << "true opens a long at 101";
  // A parse error fails the run with the parser's message.
  auto bad = run_backtest_on_bars("output +", 5000, bars);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), script::parse_program("output +").error().message);
}

TEST(ScriptBacktest, MetricsAndReproducibleSyntheticRuns) {
  const std::vector<double> curve{100, 110, 95, 120, 90};
  std::vector<BacktestTrade> trades(4);
  trades[0].pnl = 5;
  trades[1].pnl = -2;
  trades[2].pnl = 0;
  trades[3].pnl = 3;
  // The trade with zero P&L counts in the total but is no win, so 2 of 4 win. Gains of 8 over
  // losses of 2 give a factor of 4. The deepest fall is from 120 to 90, not from 110 to 95.
  const BacktestResult m = backtest_metrics(curve, trades);
  EXPECT_EQ(m.win_rate, 0.5);
  EXPECT_EQ(m.profit_factor, 4.0);
  EXPECT_EQ(m.net_pnl, 6.0);
  EXPECT_EQ(m.max_drawdown, 30.0);

  const std::string src = "output close - sma(close, 10)";
  auto a = run_backtest(src, 10000, 500), b = run_backtest(src, 10000, 500);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->equity.size(), 501u);
  EXPECT_GT(a->trade_count, 0u);
  EXPECT_EQ(a->equity, b->equity);
  EXPECT_EQ(a->net_pnl, b->net_pnl);
  // The streamed walk and the test run's bars are the same series.
  const SyntheticBars s = synthetic_bars(src, 500);
  std::vector<BacktestBar> bars;
  // Copies the bars with a fixed volume of 100; this script reads just the close, so the volume
  // cannot change the result.
  for (std::size_t i = 0; i < s.size(); ++i)
    bars.push_back({s.time[i], s.open[i], s.high[i], s.low[i], s.close[i], 100});
  auto c = run_backtest_on_bars(src, 10000, bars);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->equity, a->equity);
}

TEST(ScriptBacktest, CancelStopsTheRunAndKeepsThePreviousResult) {
  BacktestOptions options;
  options.cancel = script::make_cancel_flag();
  // The flag is raised before the run starts, so even a run of two bars has to notice it.
  options.cancel->store(true);
  auto stopped = run_backtest_on_bars("output close - 100", 10000, bars_with_closes({100, 101}), options);
  ASSERT_FALSE(stopped);

  BacktestState state;
  state.result = BacktestResult{};
  state.result->net_pnl = 42;
  // Three million bars keep the thread busy long enough for the cancel below to reach it in
  // mid-run.
  state.thread = std::make_shared<BacktestThread>(state.job.start(), "output close - sma(close, 20)", 10000, 3'000'000);
  // Copied before the cancel, so the test can still ask whether the run has finished, whatever
  // state.job holds by then.
  const kit::Job<BacktestOutcome> job = *state.job.job();
  state.job.cancel();
  ASSERT_TRUE(korvane::testing::wait_until([&] { return job.finished(); })) << "the run stops at its next step";
  // Polling clears the running job but reports no new result, and last_run stays unset as well.
  EXPECT_FALSE(poll_backtest(state, {}));
  EXPECT_FALSE(state.job.running());
  ASSERT_TRUE(state.result);
  EXPECT_EQ(state.result->net_pnl, 42) << "a stopped run leaves the last result";
  EXPECT_FALSE(state.last_run);
}

TEST(ScriptsState, EventTimes) {
  EXPECT_EQ(format_event_time(0), "1970-01-01 00:00:00");
  EXPECT_EQ(format_event_time(1700000000000), "2023-11-14 22:13:20");
  // One millisecond before the epoch belongs to the previous second, so the division has to round
  // down and not towards zero.
  EXPECT_EQ(format_event_time(-1), "1969-12-31 23:59:59");
  // A time too large for the calendar gives an empty text instead of a wrong date.
  EXPECT_EQ(format_event_time(std::numeric_limits<std::int64_t>::max()), "");
}

}  // namespace
}  // namespace korvane::scripts
