// Pinned indicator scripts: the registry's lists, one overlay evaluation over the chart's real
// columns, and the per-chart cache that runs scripts off the GUI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "korvane-app/script_indicator/chart_overlay_eval.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-core/indicators/momentum.h"
#include "korvane-core/indicators/volatility.h"
#include "korvane-core/indicators/volume.h"
#include "korvane-core/kit/clock.h"
#include "testing/synthetic_candles.h"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;

// The registry is shared by the whole process, so it is emptied both before and after each test,
// and the manual clock is withdrawn so that no later test stamps its entries from this one.
class CustomIndicatorRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_custom_indicator_registry();
    set_custom_indicator_clock(clock);
  }
  void TearDown() override {
    set_custom_indicator_clock(nullptr);
    reset_custom_indicator_registry();
  }
  std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
};

TEST_F(CustomIndicatorRegistry, RepinningMovesToTheEndKeepingThePaneHeight) {
  activate_custom_indicator("a", "A", "plot(close)");
  activate_custom_indicator("b", "B", "plot(open)");
  // Set before the second pin of "a": that pin replaces name and source and moves the entry behind
  // "b", yet the 90 stays, while "b" still has the default 60.
  set_custom_indicator_pane_height("a", 90);
  activate_custom_indicator("a", "A2", "plot(high)");
  const auto list = active_custom_indicators();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "b");
  EXPECT_EQ(list[1].id, "a");
  EXPECT_EQ(list[1].name, "A2");
  EXPECT_EQ(list[1].source, "plot(high)");
  EXPECT_EQ(list[1].pane_height, 90.0f);
  EXPECT_EQ(list[0].pane_height, 60.0f);
  EXPECT_TRUE(is_custom_indicator_active("a"));

  deactivate_custom_indicator("zzz");  // not pinned: nothing changes
  EXPECT_EQ(active_custom_indicators().size(), 2u);
  deactivate_custom_indicator("a");
  EXPECT_FALSE(is_custom_indicator_active("a"));

  // Heights are held between 24 and 240: 300 is stored as 240 and 10 as 24.
  set_custom_indicator_pane_height("b", 300);
  EXPECT_EQ(active_custom_indicators()[0].pane_height, 240.0f);
  set_custom_indicator_pane_height("b", 10);
  EXPECT_EQ(active_custom_indicators()[0].pane_height, 24.0f);
  set_custom_indicator_pane_height("missing", 100);  // no entry: nothing happens
  EXPECT_EQ(active_custom_indicators().size(), 1u);
}

TEST_F(CustomIndicatorRegistry, LibraryRebuildStampsOnceAndLeavesPinsAlone) {
  activate_custom_indicator("gone", "Old", "plot(close)");
  // The wall time moves after the pin and before the publish, so the stamps checked below can only
  // come from the publish.
  clock->set_wall(kit::Clock::Wall{std::chrono::milliseconds{1'800'000'000'000}});
  publish_custom_indicator_library({{"x", "X", "plot(close)"}, {"y", "Y", "plot(open)"}});
  const auto lib = custom_indicator_library();
  ASSERT_EQ(lib.size(), 2u);
  EXPECT_EQ(lib[0].stamped_at_ms, 1'800'000'000'000);
  EXPECT_EQ(lib[1].stamped_at_ms, 1'800'000'000'000);
  EXPECT_EQ(lib[1].pane_height, 60.0f);
  EXPECT_TRUE(is_custom_indicator_active("gone"));
}

TEST_F(CustomIndicatorRegistry, AClockBefore1970StampsZeroInsteadOfStopping) {
  // Five seconds before the epoch is -5000 ms, which has to be held at 0.
  clock->set_wall(kit::Clock::Wall{std::chrono::milliseconds{-5'000}});
  activate_custom_indicator("a", "A", "plot(close)");
  EXPECT_EQ(active_custom_indicators().at(0).stamped_at_ms, 0);
}

market::CandleSeries closes_series(std::initializer_list<float> closes) {
  market::CandleSeries s;
  std::int64_t t = 0;
  // Bars are an hour apart, the first at 3,600,000 ms. Open equals close, so "close > open" is
  // false on every bar.
  for (float c : closes) market::candle_series_push(s, {t += 3'600'000, c, c + 1, c - 2, c, 5});
  return s;
}

TEST(ChartOverlayEval, PlotOptionsAndResultKinds) {
  const market::CandleSeries s = closes_series({1, 2, 3, 4});
  struct Case {
    const char* source;
    std::size_t lines;
    std::optional<std::array<std::uint8_t, 3>> color;
    float width;
    bool error;
  };
  // A width of zero or less falls back to 1.6; others are held between 0.5 and 6, so 0.1 gives 0.5
  // and 9 gives 6. Colour names match in any case and an unknown one leaves the colour unset. A
  // true/false plot draws nothing: alone it is an error, beside a numeric plot it is dropped.
  const Case cases[] = {
      {"plot(close)", 1, std::nullopt, 1.6f, false},
      {"plot(close, color=\"Orange\", width=9)", 1, std::array<std::uint8_t, 3>{255, 170, 80}, 6.0f, false},
      {"plot(close, width=0)", 1, std::nullopt, 1.6f, false},
      {"plot(close, width=-2)", 1, std::nullopt, 1.6f, false},
      {"plot(close, width=0.1)", 1, std::nullopt, 0.5f, false},
      {"plot(close, color=\"beige\")", 1, std::nullopt, 1.6f, false},
      {"plot(close, color=\"LAVENDER\")", 1, std::array<std::uint8_t, 3>{200, 180, 240}, 1.6f, false},
      {"plot(close > open)", 0, std::nullopt, 0, true},
      {"plot(close > open)\nplot(close)", 1, std::nullopt, 1.6f, false},
      {"output close", 1, std::nullopt, 1.6f, false},
      {"let x = 1", 0, std::nullopt, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const OverlayEvalResult r = eval_chart_overlay(c.source, s);
    EXPECT_EQ(r.error.has_value(), c.error);
    ASSERT_EQ(r.lines.size(), c.lines);
    if (c.lines == 0) continue;
    EXPECT_EQ(r.lines[0].color, c.color);
    EXPECT_EQ(r.lines[0].width, c.width);
    EXPECT_EQ(r.lines.back().values, s.close);
  }
  // A single number is spread over the bars: four bars give four values of 50.
  const OverlayEvalResult flat = eval_chart_overlay("plot(50)", s);
  ASSERT_EQ(flat.lines.size(), 1u);
  EXPECT_EQ(flat.lines[0].values, std::vector<float>(4, 50.0f));
  // The two good plots before the broken third line yield nothing: a script that does not parse
  // draws no part of itself. rfind at position 0 is a starts-with test, so the rest of the message
  // is free to change.
  const OverlayEvalResult parse = eval_chart_overlay("plot(close)\nplot(close)\nplot(((", s);
  ASSERT_TRUE(parse.error);
  EXPECT_EQ(parse.error->rfind("parse error at line 3:", 0), 0u) << *parse.error;
  EXPECT_TRUE(parse.lines.empty());
  // Having no bars is not a script fault: neither lines nor an error come back.
  const OverlayEvalResult none = eval_chart_overlay("plot(close)", market::CandleSeries{});
  EXPECT_TRUE(none.lines.empty());
  EXPECT_FALSE(none.error);
}

// The script sees the chart's own columns: range, volume and flow built-ins give what the
// chart's indicators give over the same bars.
TEST(ChartOverlayEval, ScriptsOverEveryPriceColumnMatchTheBuiltInIndicators) {
  const market::CandleSeries s = testing::random_walk_candles(400);
  struct Case {
    const char* source;
    indicators::Line expected;
    std::size_t from = 0;
  };
  // The script's atr and mfi start a bar or an average seed apart from the chart's; past the
  // warm-up both agree.
  const Case cases[] = {
      {"plot(atr(high, low, close, 14))", indicators::compute_atr(s, 14), 150},
      {"plot(mfi(high, low, close, volume, 14))", indicators::compute_mfi(s, 14), 20},
      {"plot(obv(close, volume))", indicators::compute_obv(s)},
      {"plot(cmf(high, low, close, volume, 20))", indicators::compute_cmf(s, 20)},
      {"plot(open)", s.open},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const OverlayEvalResult r = eval_chart_overlay(c.source, s);
    // gtest evaluates the streamed text only when the check fails, so an empty error is not
    // dereferenced on success.
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.lines.size(), 1u);
    const auto& got = r.lines[0].values;
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = c.from; i < got.size(); ++i) {
      // NaN is near nothing, itself included, so it needs a branch of its own; a NaN on one side
      // alone fails in either branch.
      if (std::isnan(c.expected[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << i;
      } else {
        // The tolerance is 0.001 up to a magnitude of 1 and relative beyond it: a value of 50,000
        // may differ by 50.
        EXPECT_NEAR(got[i], c.expected[i], 1e-3f * std::max(1.0f, std::fabs(c.expected[i]))) << i;
      }
    }
  }
}

TEST(ChartOverlayEval, OscillatorMarkersAndPaletteBase) {
  EXPECT_TRUE(is_oscillator_overlay_expr({"i", "n", "plot(RSI(close, 14))"}));
  // The match is on the text, ignoring case, and not on what the script calls: even "macd(" behind
  // the // marks a plain plot(close) as an oscillator.
  EXPECT_TRUE(is_oscillator_overlay_expr({"i", "n", "plot(close) // \"macd(\""}));
  EXPECT_TRUE(is_oscillator_overlay_expr({"i", "n", "plot(parabolic_sar(high, low, 0.02, 0.2))"}));
  EXPECT_FALSE(is_oscillator_overlay_expr({"i", "n", "plot(sma(close, 20))"}));
  EXPECT_EQ(overlay_palette_base("abc"), 6u);
  // The palette wraps: index 8 gives the colour of index 0.
  EXPECT_EQ(overlay_palette_color(6 + 2), overlay_palette_color(0));
}

// The cache runs a script once per series state, off the calling thread, and keeps one result
// (so a broken script reports its error once) until the series changes.
TEST(CustomOverlayCacheTest, RunsOncePerSeriesStateAndKeepsTheResult) {
  auto series = std::make_shared<market::CandleSeries>(testing::random_walk_candles(200));
  CustomOverlayCache cache;
  const std::vector<CustomIndicatorEntry> entries{{"ok", "OK", "plot(close)"}, {"bad", "Bad", "plot((("}};
  cache.poll(entries, series);
  cache.wait_idle();
  // Same entries and same series, so these polls start nothing; the count stays at one run for
  // each script, the failed one included.
  for (int frame = 0; frame < 5; ++frame) cache.poll(entries, series);
  cache.wait_idle();
  EXPECT_EQ(cache.runs_started(), 2u);
  ASSERT_NE(cache.result("ok"), nullptr);
  EXPECT_EQ(cache.result("ok")->lines.at(0).values, series->close);
  ASSERT_NE(cache.result("bad"), nullptr);
  EXPECT_TRUE(cache.result("bad")->error);

  // Grown as a copy, so the series already given to the cache stays as it was. Both scripts then
  // run again, which makes 2 + 2 = 4 runs.
  auto grown = std::make_shared<market::CandleSeries>(*series);
  market::candle_series_push(*grown, {grown->time.back() + 60'000, 1, 2, 0.5f, 1.5f, 3});
  cache.poll(entries, grown);
  cache.wait_idle();
  EXPECT_EQ(cache.runs_started(), 4u);
  EXPECT_EQ(cache.result("ok")->lines.at(0).values.size(), grown->close.size());

  cache.poll({entries[0]}, grown);  // "bad" unpinned: its result goes
  EXPECT_EQ(cache.result("bad"), nullptr);
}

// The run is started by the poll and handed in by a later one; how long the poll takes is
// measured in the chart overlay benchmarks.
TEST(CustomOverlayCacheTest, ALongRunIsStartedByOnePollAndHandedInByALaterOne) {
  auto series = std::make_shared<market::CandleSeries>(testing::random_walk_candles(100'000));
  CustomOverlayCache cache;
  const std::vector<CustomIndicatorEntry> entries{
      {"slow", "Slow", "let a = sma(close, 50)\nlet b = ema(a, 50)\nlet c = rsi(b, 14)\nplot(wma(c, 30))"}};
  cache.poll(entries, series);
  EXPECT_TRUE(cache.running("slow"));
  EXPECT_EQ(cache.result("slow"), nullptr);
  // wait_idle() hands the finished run in as well as waiting for it: no poll follows, yet the
  // result is there below.
  cache.wait_idle();
  EXPECT_FALSE(cache.running("slow"));
  ASSERT_NE(cache.result("slow"), nullptr);
  EXPECT_FALSE(cache.result("slow")->error) << *cache.result("slow")->error;
  // One value for each bar, warm-up included, so a line can be matched to the bars by index.
  EXPECT_EQ(cache.result("slow")->lines.at(0).values.size(), series->close.size());
}

}  // namespace
}  // namespace korvane::app
