// The heatmap chart's view over its depth history: time window, fitted price range, and the
// panel taking both from the history it is handed.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/overlays/heatmap_view.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

const market::Timeframe kM1{market::TimeframeKind::M1};

TEST(HeatmapTimeWindow, Cases) {
  const std::vector<std::int64_t> bars{0, 60000, 120000};
  ChartViewport v;
  v.first_index = 1;
  v.visible_count = 1;
  v.total = 3;
  ChartViewport wide = v;
  wide.visible_count = 100;
  struct Case {
    const char* what;
    std::span<const std::int64_t> times;
    ChartViewport v;
    std::uint32_t interval;
    bool auto_fit;
    DepthHistoryStats depth;
    bool fixed;
    HeatmapFit fit;
    HeatmapWindow want;
  };
  const Case cases[] = {
      // Two snapshots a second apart at 250 ms: step 1000, 24 000 ms around them, 8 050 left.
      {"fitted", {}, wide, 250, true, {1000, 2000, 2}, true, {100, 0}, {1000 - 8050, 2000 + 14950, 1000}},
      // Twice the bars in view: twice as long.
      {"zoomed out", {}, wide, 250, true, {1000, 2000, 2}, true, {50, 0}, {1000 - 16450, 2000 + 30550, 1000}},
      // Panned 10 bars right of the last fit: 10 / 100 of the window later.
      {"panned",
       {},
       wide,
       250,
       true,
       {1000, 2000, 2},
       false,
       {100, 91},
       {1000 - 8050 + 2400, 2000 + 14950 + 2400, 1000}},
      {"pan ignored when fixed",
       {},
       wide,
       250,
       true,
       {1000, 2000, 2},
       true,
       {100, 90},
       {1000 - 8050, 2000 + 14950, 1000}},
      // Bars: the visible bar to its end, or the newest snapshot when later.
      {"bars", bars, v, 250, false, {1000, 2000, 2}, true, {}, {60000, 120000, 1000}},
      {"bars, newer depth", bars, v, 250, false, {1000, 500000, 2}, true, {}, {60000, 500000, 499000}},
      // Snapshots closer than half the interval: half the interval.
      {"dense snapshots", {}, v, 4000, false, {0, 1000, 3}, true, {}, {0, 1000, 2000}},
      {"one snapshot", {}, v, 250, true, {5000, 5000, 1}, true, {}, {5000 - 60000, 5000, 250}},
      {"nothing", {}, v, 0, false, {}, true, {}, {1 - 60000, 1, 1}},
  };
  for (const Case& c : cases) {
    const HeatmapWindow w = heatmap_time_window(c.times, c.v, kM1, c.interval, c.auto_fit, c.depth, c.fixed, c.fit);
    EXPECT_EQ(w.from_ms, c.want.from_ms) << c.what;
    EXPECT_EQ(w.to_ms, c.want.to_ms) << c.what;
    EXPECT_EQ(w.column_ms, c.want.column_ms) << c.what;
  }
  // Extreme times saturate instead of wrapping.
  const auto big = std::numeric_limits<std::int64_t>::max();
  const HeatmapWindow w = heatmap_time_window({}, wide, kM1, 250, true, {big - 10, big, 2}, true, {100, 0});
  EXPECT_LE(w.from_ms, w.to_ms);
  EXPECT_EQ(w.to_ms, big);
}

market::HeatmapBuffer depth(std::initializer_list<std::pair<std::int64_t, float>> mids) {
  market::HeatmapBuffer b = market::heatmap_buffer_new(1.0f);
  for (auto [t, mid] : mids) {
    market::HeatmapColumn c;
    c.time = t;
    c.mid = mid;
    c.best_bid = mid - 1;
    c.best_ask = mid + 1;
    c.row_height = 1.0f;
    c.rows.push_back({static_cast<std::int32_t>(mid), 5, 5});
    b.columns.push_back(c);
  }
  return b;
}

TEST(HeatmapPriceRange, SnapshotsAndBarsInTheWindow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  market::CandleSeries s;
  market::candle_series_push(s, {0, 150, 160, 140, 155, 1});
  market::candle_series_push(s, {60000, 150, 170, 130, 152, 1});
  const market::HeatmapBuffer b = depth({{1000, 100}, {2000, nan}, {3000, -5}, {200000, 500}});
  auto range = [&](std::int64_t from, std::int64_t to) {
    return visible_price_range(b, market::depth_history_range(b, from, to), s, kM1, from, to);
  };
  // Wide window: snapshot prices (the NaN mid and the negative one skipped) and wicks.
  EXPECT_EQ(range(0, 180000), (std::pair<float, float>{99, 170}));
  // Narrower than two bars: bodies instead of wicks.
  EXPECT_EQ(range(70000, 100000), (std::pair<float, float>{150, 152}));
  market::CandleSeries none;
  EXPECT_FALSE(visible_price_range(b, market::depth_history_range(b, 2500, 3500), none, kM1, 2500, 3500));
  const DepthHistoryReader read = [&](const std::function<void(const market::HeatmapBuffer&)>& fn) { fn(b); };
  EXPECT_EQ(heatmap_price_range(read, s, kM1, 150000, 250000), (std::pair<float, float>{499, 501}));
  EXPECT_FALSE(heatmap_price_range({}, s, kM1, 0, 180000));
}

// The panes under a heatmap draw as under candles: an hourly chart over the last minutes of
// depth shows its RSI and MACD panes with the same lines and bars as a candle chart of the same
// bars, not one bar stretched across the window or slots past the newest bar.
TEST(HeatmapView, IndicatorPanesDrawAsUnderCandles) {
  constexpr std::int64_t kHour = 3'600'000;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 200; ++i) {
    const float c = 100.0f + 5.0f * std::sin(static_cast<float>(i) * 0.3f);
    market::candle_series_push(*s, {i * kHour, c - 1, c + 2, c - 2, c, 10});
  }
  const std::int64_t newest = s->time.back();
  const market::HeatmapBuffer b = depth({{newest + 60'000, 100}, {newest + 300'000, 101}});
  // The pane lines and bars of one chart type, by colour: their points to a tenth of a point.
  auto panes_of = [&](std::uint8_t type) {
    testing::HeadlessGui gui(ImVec2(900, 700));
    ui::ThemeColors theme = ui::default_theme();
    AssetClassPrefsMap prefs;
    ChartViewState st;
    st.show_drawing_sidebar = false;
    st.timeframe = market::Timeframe{market::TimeframeKind::H1};
    st.chart_type = type;
    for (auto [id, kind, rgb] : {std::tuple{1u, indicators::IndicatorKind{indicators::IndicatorKind::Rsi{14}},
                                            std::array<std::uint8_t, 3>{1, 200, 3}},
                                 std::tuple{2u, indicators::IndicatorKind{indicators::IndicatorKind::Macd{12, 26, 9}},
                                            std::array<std::uint8_t, 3>{3, 1, 200}}}) {
      state::ChartIndicator ind;
      ind.id = id;
      ind.params = kind;
      ind.color = rgb;
      ind.in_pane = true;
      ind.pane_id = id;
      st.layout.indicators.push_back(ind);
    }
    for (int i = 0; i < 3; ++i) {
      ChartPanelContext ctx;
      ctx.theme = &theme;
      ctx.series = s;
      ctx.asset_prefs = &prefs;
      ctx.read_depth_history = [&](const std::function<void(const market::HeatmapBuffer&)>& fn) { fn(b); };
      gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
    }
    EXPECT_EQ(st.layout.indicator_panes.size(), 2u);
    std::map<std::uint32_t, std::vector<std::pair<long, long>>> out;
    ImGui::SetCurrentContext(gui.ctx());
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        const std::uint32_t rgb = v.col & 0x00FFFFFF;
        if (rgb == IM_COL32(1, 200, 3, 0) || rgb == IM_COL32(3, 1, 200, 0))
          out[rgb].emplace_back(std::lround(v.pos.x * 10), std::lround(v.pos.y * 10));
      }
    for (auto& [rgb, points] : out) std::sort(points.begin(), points.end());
    return out;
  };
  const auto candles = panes_of(0), heatmap = panes_of(9);
  ASSERT_EQ(candles.size(), 2u);
  EXPECT_GT(candles.begin()->second.size(), 40u);  // a line over many bars
  EXPECT_EQ(heatmap, candles);
}

TEST(HeatmapView, ThePanelTakesItsWindowAndRangeFromTheHistory) {
  testing::HeadlessGui gui(ImVec2(900, 600));
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  st.chart_type = 9;
  st.show_drawing_sidebar = false;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 30; ++i) market::candle_series_push(*s, {i * 60000LL, 100, 101, 99, 100, 1});
  const market::HeatmapBuffer b = depth({{60000, 2000}, {1'700'000, 2010}});
  int reads = 0;
  ChartPanelContext ctx;
  for (int frame = 0; frame < 2; ++frame) {
    ctx = ChartPanelContext{};
    ctx.theme = &theme;
    ctx.series = s;
    ctx.asset_prefs = &prefs;
    ctx.read_depth_history = [&](const std::function<void(const market::HeatmapBuffer&)>& fn) {
      ++reads;
      fn(b);
    };
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  }
  EXPECT_EQ(ctx.heatmap_span_ms, 1'640'000);
  ASSERT_TRUE(ctx.heatmap_window);
  EXPECT_LT(ctx.heatmap_window->from_ms, 60000);
  EXPECT_GT(ctx.heatmap_window->to_ms, 1'700'000);
  // The range covers the depth (1999..2011) as well as the bars, with the 5 % margin.
  EXPECT_LT(st.viewport.price_min, 99);
  EXPECT_GT(st.viewport.price_max, 2011);
  EXPECT_GT(reads, 0);
}

// Bounds of the vertices filled in `colour` below `below_y` (the time-badge strip).
struct Box {
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  bool empty() const { return x1 < x0; }
};
Box filled_below(ImU32 colour, float below_y) {
  Box b;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == colour && v.pos.y > below_y) {
        b.x0 = std::min(b.x0, v.pos.x), b.x1 = std::max(b.x1, v.pos.x);
        b.y0 = std::min(b.y0, v.pos.y), b.y1 = std::max(b.y1, v.pos.y);
      }
  return b;
}

TEST(HeatmapView, TheCrosshairDrawsATimeBadgeFromTheHeatmapWindow) {
  testing::HeadlessGui gui(ImVec2(900, 600));
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  st.chart_type = 9;
  st.show_drawing_sidebar = false;
  st.show_crosshair = true;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 30; ++i) market::candle_series_push(*s, {i * 60000LL, 100, 101, 99, 100, 1});
  const market::HeatmapBuffer b = depth({{60000, 2000}, {1'700'000, 2010}});
  ChartPanelContext ctx;
  auto draw = [&] {
    ctx = ChartPanelContext{};
    ctx.theme = &theme;
    ctx.series = s;
    ctx.asset_prefs = &prefs;
    ctx.read_depth_history = [&](const std::function<void(const market::HeatmapBuffer&)>& fn) { fn(b); };
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  };
  const ImVec2 pointer(400, 120);
  gui.mouse_move(pointer);
  for (int frame = 0; frame < 3; ++frame) draw();
  ASSERT_TRUE(st.hover_pos);
  ASSERT_TRUE(ctx.heatmap_window);
  // A 152 x 18 badge under the plot, centred on the pointer.
  ImGui::SetCurrentContext(gui.ctx());
  const Box badge = filled_below(kit::to_imu32(theme.bg3), pointer.y + 40);
  ASSERT_FALSE(badge.empty());
  EXPECT_NEAR(badge.x1 - badge.x0, 152, 2);
  EXPECT_NEAR(badge.y1 - badge.y0, 18, 2);
  EXPECT_NEAR((badge.x0 + badge.x1) / 2, pointer.x, 2);
}

}  // namespace
}  // namespace korvane::chart
