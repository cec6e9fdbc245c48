/*
 * Runs small scripts over hand-made candles and checks the drawn values, the errors and the
 * cancelling. Scripts take three routes: through the compute_indicator dispatcher, which needs a
 * runner installed first and turns a failure into NaN; straight through
 * run_custom_indicator_script, which returns the error with its stage and place; and through
 * ScriptRunJob, which is polled until it ends. The installed runner is state shared by the whole
 * process, so the fixture sets it before a test and clears it afterwards.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "korvane-app/script_indicator/chart_overlay_eval.h"
#include "korvane-app/script_indicator/script_indicator_runner.h"
#include "korvane-app/script_indicator/script_run_job.h"
#include "korvane-core/indicators/indicator.h"
#include "testing/wait.h"

namespace korvane::app {
namespace {

using indicators::IndicatorKind;
using indicators::IndicatorOutput;

// Open equals close, high is one above and low one below, so high - low is 2 on each bar. The time
// is advanced before use, which puts the first bar at 60'000.
market::CandleSeries series_of(std::initializer_list<float> closes) {
  market::CandleSeries s;
  std::int64_t t = 0;
  for (float c : closes) market::candle_series_push(s, {t += 60'000, c, c + 1, c - 1, c, 10});
  return s;
}

// An output that is not a Line is recorded as a failure but does not end the test, so the caller
// gets an empty vector and should check the size before indexing.
std::vector<float> line(const market::CandleSeries& s, std::string source) {
  IndicatorOutput out =
      indicators::compute_indicator(s, IndicatorKind(IndicatorKind::Custom{"test", std::move(source)}));
  const auto* l = std::get_if<IndicatorOutput::Line>(&out.value);
  EXPECT_NE(l, nullptr);
  return l ? l->values : std::vector<float>{};
}

bool all_nan(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return std::isnan(x); });
}

class CustomIndicator : public ::testing::Test {
 protected:
  void SetUp() override { install_custom_indicator_runner(); }
  void TearDown() override { indicators::set_custom_script_runner(nullptr); }
};

TEST_F(CustomIndicator, DrawnThroughTheDispatcher) {
  const auto s = series_of({1, 2, 3, 4, 5});
  // The first full window is at index 2, (1 + 2 + 3) / 3 = 2; the last is (3 + 4 + 5) / 3 = 4.
  auto sma = line(s, "let m = sma(close, 3)\noutput m");
  ASSERT_EQ(sma.size(), 5u);
  EXPECT_TRUE(std::isnan(sma[0]) && std::isnan(sma[1]));
  EXPECT_EQ(sma[2], 2);
  EXPECT_EQ(sma[4], 4);
  // Without `output` the first plot is drawn.
  EXPECT_EQ(line(s, "plot(high - low)\nplot(close)"), std::vector<float>(5, 2));
  EXPECT_EQ(line(s, "output 7"), std::vector<float>(5, 7));
  // A cross marks a single bar: 2 is below 2.5 and 3 is above it, so index 2 is 1 and the later
  // bars, still above, are 0 again.
  EXPECT_EQ(line(s, "output crossover(close, 2.5)"), (std::vector<float>{0, 0, 1, 0, 0}));
  EXPECT_EQ(line(s, "output bbands(close, 2, 2).middle")[4], 4.5f);
}

TEST_F(CustomIndicator, FailuresGiveNaN) {
  const auto s = series_of({1, 2, 3});
  for (const char* src :
       {"output sma(close", "output sma(close, 0)", "output macd(close, 2, 3, 2)", "output nope(close)", "let x = 1"}) {
    auto l = line(s, src);
    // The size has to be checked as well, since all_nan is true for an empty vector. A failed
    // script still yields one NaN per candle.
    EXPECT_EQ(l.size(), 3u) << src;
    EXPECT_TRUE(all_nan(l)) << src;
  }
}

TEST_F(CustomIndicator, ErrorsCarryStageAndPlace) {
  const auto s = series_of({1, 2, 3});
  auto parse = run_custom_indicator_script("let = 3", s);
  ASSERT_FALSE(parse);
  EXPECT_EQ(parse.error().stage, indicators::ScriptRunError::Stage::Parse);
  EXPECT_EQ(parse.error().line, 1u);
  auto runtime = run_custom_indicator_script("\n  output rsi(close, -1)", s);
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error().stage, indicators::ScriptRunError::Stage::Runtime);
  EXPECT_EQ(runtime.error().message, "expected positive integer, got -1");
  EXPECT_EQ(runtime.error().line, 2u);
  // The place is that of the call, not of the bad argument: two spaces, `output` and a space fill
  // columns 1 to 9, so `rsi` starts at 10.
  EXPECT_EQ(runtime.error().col, 10u);
}

// Whole-series runs keep the source cap: a long community script is refused before parsing.
TEST_F(CustomIndicator, LongSourcesAreRefusedBeforeParsing) {
  const auto s = series_of({1, 2, 3});
  const std::string source = "plot(close)\n" + std::string(70'000, ' ');
  auto r = run_custom_indicator_script(source, s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, indicators::ScriptRunError::Stage::Parse);
  EXPECT_EQ(r.error().message, "source is 70012 bytes; cap is 65536");
  const OverlayEvalResult overlay = eval_chart_overlay(source, s);
  ASSERT_TRUE(overlay.error);
  EXPECT_EQ(*overlay.error, "parse error at line 1:1 — source is 70012 bytes; cap is 65536");
  EXPECT_TRUE(overlay.lines.empty());
}

market::CandleSeries long_series(std::size_t n) {
  market::CandleSeries s;
  for (std::size_t i = 0; i < n; ++i) {
    float c = 100.0f + static_cast<float>(i % 97);
    market::candle_series_push(s, {static_cast<std::int64_t>(i) * 60'000, c, c + 1, c - 1, c, 10});
  }
  return s;
}

TEST_F(CustomIndicator, HeavyRunsOnLongChartsKeepTheirOwnLimits) {
  // The per-tick limits of the environment no longer reach whole-series runs.
  ::setenv("SCRIPT_CPU_HARD_MS", "0", 1);
  // Installed again while the variable is set, so a zero limit would show whether it were read at
  // install time or during the run.
  install_custom_indicator_runner();
  const auto s = long_series(20'000);
  auto heavy = line(s, "output wma(close, 5000) + wma(close, 4000) + wma(close, 3000)");
  ::unsetenv("SCRIPT_CPU_HARD_MS");
  // The variable is already unset here, so an early return from this check cannot leak it into
  // later tests.
  ASSERT_EQ(heavy.size(), 20'000u);
  EXPECT_FALSE(std::isnan(heavy.back()));
  // The bound handed to the runner is the one that holds.
  install_custom_indicator_runner(script::relaxed_limits(std::chrono::nanoseconds(0)));
  EXPECT_TRUE(all_nan(line(s, "output sma(close, 3)")));
}

// Polls a job the way the GUI does, once a "frame", until it has ended.
ScriptRunJob::Result wait_for(ScriptRunJob& job) {
  korvane::testing::wait_until([&] { return job.done(); });
  // take() gives nothing while the run has not ended, so a wait that gave up shows here as a
  // failure and the caller receives a default error instead.
  auto r = job.take();
  EXPECT_TRUE(r.has_value()) << "the run did not end";
  return r ? std::move(*r) : std::unexpected(indicators::ScriptRunError{});
}

TEST(ScriptRunJob, HandsTheResultOverOnceWhenDone) {
  const auto s = series_of({1, 2, 3, 4, 5});
  ScriptRunJob job("output sma(close, 2)", s);
  auto r = wait_for(job);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_TRUE(r->output.has_value());
  EXPECT_EQ(r->output->series[4], 4.5f);
  EXPECT_FALSE(job.take().has_value());

  ScriptRunJob broken("output sma(close", s);
  auto e = wait_for(broken);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().stage, indicators::ScriptRunError::Stage::Parse);
}

TEST(ScriptRunJob, CancelStopsALongRun) {
  // About 600 million series operations: far longer than the test takes to cancel it.
  std::string source = "output close";
  // A turn adds two operators, so 1500 turns make 3000 operations per bar, over 200'000 bars.
  for (int i = 0; i < 1500; ++i) source += " + close - open";
  ScriptRunJob job(source, long_series(200'000));
  // Asking early returns empty at once instead of waiting for the run.
  EXPECT_FALSE(job.take().has_value());
  job.cancel();
  auto r = wait_for(job);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, script::sandbox_violation_message(script::StopReason::Cancelled));
  // A job dropped while it runs stops it and ends its thread.
  { ScriptRunJob dropped(source, long_series(200'000)); }
}

}  // namespace
}  // namespace korvane::app
