// Comparison overlays: anchor, scaling rule, label spreading, and the value cache keyed by the
// overlay's series (symbol and timeframe) and its change counter.
#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/overlays/comparison.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

TEST(Comparison, AnchorScaleAndLabels) {
  std::vector<std::int64_t> times{0, 60, 120, 180};
  std::vector<float> closes{10, 20, 30, 40};
  std::unordered_map<std::int64_t, float> later{{120, 3}, {180, 4}};
  OverlayAnchor a = overlay_anchor(times, closes, later);
  EXPECT_EQ(a.index, 2u);  // the first chart bar the overlay has
  EXPECT_FLOAT_EQ(a.main_close, 30);
  EXPECT_FLOAT_EQ(a.overlay_value, 3);
  // With no shared times the anchor falls back to the first bar and an overlay value of 1, not 0.
  a = overlay_anchor(times, closes, {});
  EXPECT_EQ(a.index, 0u);
  EXPECT_FLOAT_EQ(a.overlay_value, 1);

  EXPECT_FALSE(overlay_keeps_own_prices("BTCUSDT", "ETHUSDT"));
  EXPECT_FALSE(overlay_keeps_own_prices("BTCUSDT", " btcusdt "));  // the same symbol: scaled (factor 1 at the anchor)

  // The result comes back in ascending order with neighbours at least 20 apart: 105 is pushed to
  // 120, then 110 to 140. Labels already far enough apart, as in the next check, stay put.
  EXPECT_EQ(spread_label_ys({110, 100, 105}), (std::vector<float>{100, 120, 140}));
  EXPECT_EQ(spread_label_ys({100, 200}), (std::vector<float>{100, 200}));
  EXPECT_EQ(overlay_color("ETHUSDT"), overlay_color("ETHUSDT"));
}

class ComparisonFrames : public ::testing::Test {
 protected:
  ComparisonFrames() {
    auto s = std::make_shared<market::CandleSeries>();
    for (int i = 0; i < 100; ++i) market::candle_series_push(*s, {i * 60000LL, 100, 101, 99, 100, 1});
    series = s;
  }
  // Flat bars at a single close, so a cached number shows which series it was read from.
  std::shared_ptr<OverlaySeries> overlay_series(std::int64_t step, float close) {
    auto o = std::make_shared<OverlaySeries>();
    for (int i = 0; i < 100; ++i) market::candle_series_push(o->series, {i * step, close, close, close, close, 1});
    return o;
  }
  // The context is rebuilt for each frame while st persists, so what one frame caches is there for
  // the next.
  void frame() {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  }
  // A missing key makes at() throw, which fails the test instead of adding an empty entry.
  const OverlayValues& cached(std::string_view tf) {
    return st.studies.overlay_value_cache.at({"ETHUSDT", std::string(tf)});
  }
  korvane::testing::HeadlessGui gui;
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  std::shared_ptr<const market::CandleSeries> series;
  ChartViewState st;
};

TEST_F(ComparisonFrames, TheFormingBarAndTheTimeframeKeyTheCache) {
  auto m1 = overlay_series(60000, 5);
  st.studies.overlays.push_back({"ETHUSDT", m1, 1, false, true});
  frame();
  // Taken before the timeframe changes, because the last cache check still needs the old key.
  const std::string m1_label = market::timeframe_label(st.timeframe);
  ASSERT_EQ(cached(m1_label).values->at(99 * 60000LL), 5.0f);
  {
    // The inner scope releases the mutex before frame() draws from the same series.
    std::lock_guard lock(m1->mutex);
    market::Candle c = market::candle_series_get(m1->series, 99);
    c.close = 6;  // a trade in the forming bar
    // The bar keeps its time and no bar is added, so a cache that compared only bar counts would
    // still show 5.
    market::candle_series_merge_last(m1->series, c);
  }
  frame();
  EXPECT_EQ(cached(m1_label).values->at(99 * 60000LL), 6.0f);

  // The same symbol on another timeframe is another series: never the M1 values.
  set_chart_timeframe(st, market::Timeframe(market::TimeframeKind::M5));
  st.studies.overlays[0].series = overlay_series(300000, 7);
  frame();
  const OverlayValues& m5 = cached(market::timeframe_label(st.timeframe));
  // Bar 5 opens at 1500000, which is also M1 bar 25, so leftover M1 values would give 5 here
  // instead of 7.
  EXPECT_EQ(m5.values->at(5 * 300000LL), 7.0f);
  // The old timeframe's entry is removed, not just passed over.
  EXPECT_FALSE(st.studies.overlay_value_cache.contains({"ETHUSDT", m1_label}));
  EXPECT_EQ(st.overlay_count, 1u);
  EXPECT_FALSE(st.compare_line_mode);
}

}  // namespace
}  // namespace korvane::chart
