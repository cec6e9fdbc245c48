#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/panes.h"
#include "korvane-app/drawing/shape.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

state::ChartIndicator ind(std::uint32_t id, bool in_pane, std::optional<std::uint32_t> pane = std::nullopt) {
  state::ChartIndicator i;
  i.id = id;
  i.in_pane = in_pane;
  i.pane_id = pane;
  return i;
}

TEST(IndicatorPanes, SyncCreatesFillsAndRemovesPanes) {
  IndicatorLayout l;
  l.next_pane_id = 0;
  l.indicators = {ind(1, true), ind(2, false, 5)};
  PaneUi ui;
  sync_indicator_panes(l, ui);
  ASSERT_EQ(l.indicator_panes.size(), 1u);
  EXPECT_EQ(l.indicator_panes[0].id, 1u);
  EXPECT_EQ(l.indicator_panes[0].height, 118.0f);
  EXPECT_EQ(l.next_pane_id, 2u);
  EXPECT_EQ(l.indicators[0].pane_id, std::optional<std::uint32_t>(1));
  EXPECT_FALSE(l.indicators[1].pane_id);
  EXPECT_EQ(ui.selected_pane, std::optional<std::uint32_t>(1));
  EXPECT_EQ(ui.osc_pane_h, 118.0f);

  l.indicators.push_back(ind(3, true, 7));  // names a pane that does not exist yet
  sync_indicator_panes(l, ui);
  ASSERT_EQ(l.indicator_panes.size(), 2u);
  EXPECT_EQ(l.indicator_panes[1].height, 118.0f);
  EXPECT_EQ(l.next_pane_id, 8u);

  l.indicators[0].in_pane = false;
  l.indicators[2].in_pane = false;
  sync_indicator_panes(l, ui);
  EXPECT_TRUE(l.indicator_panes.empty());
  EXPECT_FALSE(ui.selected_pane);
  EXPECT_EQ(ui.osc_pane_h, 0.0f);
}

TEST(IndicatorPanes, ApplyRaisesIdsAndCompareSeesColours) {
  IndicatorLayout from;
  from.indicators = {ind(9, true, 3)};
  from.indicator_panes = {{3, 90}};
  from.next_indicator_id = 2;
  from.next_pane_id = 1;
  from.active_template_name = "t";
  IndicatorLayout l;
  PaneUi ui;
  ui.settings_indicator = 4;
  apply_indicator_layout(l, ui, from);
  EXPECT_EQ(l.next_indicator_id, 10u);
  EXPECT_EQ(l.next_pane_id, 4u);
  EXPECT_EQ(l.indicator_panes[0].height, 90.0f);
  EXPECT_FALSE(ui.settings_indicator);
  IndicatorLayout other = l;
  EXPECT_TRUE(indicator_list_eq(l, other));
  other.indicators[0].color[0] = 7;
  EXPECT_FALSE(indicator_list_eq(l, other));
  other = l;
  other.indicators[0].line_width = NAN;
  EXPECT_FALSE(indicator_list_eq(other, other));

  auto entries =
      overlay_indicator_legend_entries(std::vector{ind(1, false), ind(2, true), ind(3, false)},
                                       [](const state::ChartIndicator& i) { return "ind " + std::to_string(i.id); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].label, "ind 3");
}

// The separator above a sub-pane takes a press on its strip and on the line drawn at the strip's
// foot, which is where a trader sees the border: a drag there resizes the pane.
TEST(IndicatorPanes, TheSeparatorTakesAPressOnItsDrawnLine) {
  static const ui::ThemeColors theme = ui::default_theme();
  auto series = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 120; ++i) market::candle_series_push(*series, {i * 60000LL, 100, 104, 96, 102, 10});
  for (const float dy : {0.5f, 2.5f, 4.5f, 5.5f}) {
    SCOPED_TRACE(dy);
    korvane::testing::HeadlessGui gui(ImVec2(1000, 700));
    ChartViewState st;
    st.show_crosshair = false;
    state::ChartIndicator rsi;
    rsi.id = 1;
    rsi.params = indicators::IndicatorKind::Rsi{14};
    rsi.in_pane = true;
    st.layout.indicators.push_back(rsi);
    AssetClassPrefsMap prefs;
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    auto frame = [&] { gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); }); };
    frame();
    frame();
    ASSERT_TRUE(ctx.plot_rect);
    ASSERT_EQ(st.layout.indicator_panes.size(), 1u);
    const float before = st.layout.indicator_panes[0].height;
    const ImVec2 at(ctx.plot_rect->left + 300.0f, ctx.plot_rect->bottom + dy);
    gui.mouse_move(at);
    frame();
    gui.mouse_button(0, true);
    frame();
    for (float up : {10.0f, 20.0f}) {
      gui.mouse_move(ImVec2(at.x, at.y - up));
      frame();
    }
    gui.mouse_button(0, false);
    frame();
    EXPECT_FLOAT_EQ(st.layout.indicator_panes[0].height, before + 20.0f);
  }
}

// The x extents of the opaque vertices of colour `c` from vertex `from` on, in runs split where
// more than 2 points lie between two of them: one run per dot, or per end of a segment.
std::vector<std::pair<float, float>> vertex_runs(const ImDrawList& list, int from, ImU32 c) {
  std::vector<float> xs;
  for (int i = from; i < list.VtxBuffer.Size; ++i)
    if (list.VtxBuffer[i].col == c) xs.push_back(list.VtxBuffer[i].pos.x);
  std::sort(xs.begin(), xs.end());
  std::vector<std::pair<float, float>> runs;
  for (float x : xs)
    if (runs.empty() || x > runs.back().second + 2.0f)
      runs.emplace_back(x, x);
    else
      runs.back().second = x;
  return runs;
}

// A guide line in its three styles: one segment; 4-point dashes every 8 points; dots every 6
// points of radius 0.55 of the width, at least 1 (the opaque part of a smoothed dot ends half a
// point inside it). Lines are told by the ends of their segments, dots by their runs.
TEST(GuideLines, SolidDashedAndDottedStyles) {
  korvane::testing::HeadlessGui gui;
  const kit::Color colour{200, 100, 50, 255};
  const ImU32 c = kit::to_imu32(colour);
  struct Case {
    drawing::LineDash dash;
    float width, x1;
    std::vector<float> at;  // segment ends, or dot centres
    float half;             // of a dot's opaque part
  } cases[] = {
      {drawing::LineDash::Solid, 1, 20, {0, 20}, 0},
      {drawing::LineDash::Dashed, 1, 20, {0, 4, 8, 12, 16, 20}, 0},
      {drawing::LineDash::Dotted, 1, 20, {0, 6, 12, 18}, 0.5f},
      {drawing::LineDash::Dotted, 4, 20, {0, 6, 12, 18}, 1.7f},
      {drawing::LineDash::Dotted, 1, 0, {}, 0},
      {drawing::LineDash::Dashed, 1, -5, {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(k.dash) << " width " << k.width << " to " << k.x1);
    std::vector<std::pair<float, float>> runs;
    gui.frame([&](ImDrawList* dl) {
      const int from = dl->VtxBuffer.Size;
      paint_styled_hline(dl, 100, 100 + k.x1, 50, Stroke{k.width, colour}, k.dash);
      runs = vertex_runs(*dl, from, c);
    });
    std::vector<float> at;
    for (const auto& [lo, hi] : runs)
      if (k.dash == drawing::LineDash::Dotted) {
        at.push_back((lo + hi) / 2 - 100);
        EXPECT_NEAR((hi - lo) / 2, k.half, 0.3f) << lo;
      } else {
        at.push_back((lo + hi) / 2 - 100);  // a segment's opaque vertices sit about its two ends
      }
    ASSERT_EQ(at.size(), k.at.size());
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], k.at[i], 0.75f) << i;
  }
}

// A sub-pane's guide levels in the Dotted style are drawn as dots every 6 points, not dashes.
TEST(GuideLines, DottedPaneGuidesAreDots) {
  static const ui::ThemeColors theme = ui::default_theme();
  auto series = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 120; ++i) market::candle_series_push(*series, {i * 60000LL, 100, 104, 96, 102, 10});
  korvane::testing::HeadlessGui gui(ImVec2(1000, 700));
  ChartViewState st;
  st.show_crosshair = false;
  state::ChartIndicator rsi;
  rsi.id = 1;
  rsi.params = indicators::IndicatorKind::Rsi{14};
  rsi.in_pane = true;
  rsi.pane_guides.visible = true;
  rsi.pane_guides.line_style = drawing::LineDash::Dotted;
  rsi.pane_guides.line_width = 2.0f;
  st.layout.indicators.push_back(rsi);
  AssetClassPrefsMap prefs;
  ChartPanelContext ctx;
  ctx.theme = &theme;
  ctx.series = series;
  ctx.asset_prefs = &prefs;
  std::vector<std::pair<float, float>> runs;
  for (int i = 0; i < 2; ++i)
    gui.frame([&](ImDrawList* dl) {
      draw_chart_panel(ctx, 1, &st);
      runs = vertex_runs(*dl, 0, kit::to_imu32(kit::at_alpha(theme.bull, 96)));  // the low level
    });
  ASSERT_GT(runs.size(), 20u);
  for (std::size_t i = 1; i < runs.size(); ++i) {
    EXPECT_NEAR(runs[i].first - runs[i - 1].first, 6.0f, 0.3f) << i;
    EXPECT_NEAR((runs[i].second - runs[i].first) / 2, 1.1f - 0.5f, 0.3f) << i;  // radius 0.55 x 2
  }
}

TEST(IndicatorPolylines, BreakAtNanAndTimeGaps) {
  ChartViewport v;
  v.bar_spacing = 10;
  v.price_min = 0;
  v.price_max = 10;
  v.height = 100;
  v.volume_overlay = false;
  const std::int64_t m = 60000;
  std::vector<float> values{1, NAN, 2, 3};
  std::vector<std::int64_t> times{0, m, 2 * m, 3 * m};
  auto runs = indicator_polyline_runs(values, times, v, 0, 0, 0, 4, line_gap_limit_ms(market::TimeframeKind::M1));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].size(), 2u);
  EXPECT_FLOAT_EQ(runs[0][0].x, 25.0f);
  EXPECT_FLOAT_EQ(runs[0][0].y, 80.0f);

  std::vector<float> flat{1, 2, 3};
  std::vector<std::int64_t> four_bars{0, 4 * m, 8 * m};
  EXPECT_EQ(indicator_polyline_runs(flat, four_bars, v, 0, 0, 0, 3, 1'800'000).size(), 1u);
  std::vector<std::int64_t> gap{0, 31 * m, 32 * m};
  auto broken = indicator_polyline_runs(flat, gap, v, 0, 0, 0, 3, 1'800'000);
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_FLOAT_EQ(broken[0][0].x, 15.0f);
}

TEST(GlowLine, HaloWidthAndAlpha) {
  EXPECT_FALSE(glow_for(0.35f));
  auto a = glow_for(0.36f);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->width, 0.54f, 1e-6);
  EXPECT_EQ(a->alpha, 24);
  EXPECT_NEAR(glow_for(1.5f)->width, 1.78f, 1e-6);
  EXPECT_EQ(glow_for(1.5f)->alpha, 42);
  EXPECT_EQ(glow_for(6.5f)->width, 6.6f);
  EXPECT_EQ(glow_for(6.5f)->alpha, 60);
}

TEST(VenueSymbols, SplitTriesTheVenuesInOrder) {
  auto okx = split_venue_symbol("OKX:BTC-USDT");
  ASSERT_TRUE(okx);
  EXPECT_EQ(okx->first, "BTC");
  EXPECT_EQ(okx->second, "USDT");
  auto bin = split_venue_symbol("ETHUSDT");
  ASSERT_TRUE(bin);
  EXPECT_EQ(bin->first, "ETH");
  EXPECT_FALSE(split_venue_symbol("???"));
}

}  // namespace
}  // namespace korvane::chart

#include "korvane-app/chart/panel_frame.h"

namespace korvane::chart {
namespace {

TEST(CrosshairGeometry, DashesAndTimeBadgePlacement) {
  auto d = dash_segments(0, 10);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (std::pair{0.0f, 4.0f}));
  EXPECT_EQ(d[1], (std::pair{8.0f, 10.0f}));
  EXPECT_TRUE(dash_segments(5, 5).empty());
  EXPECT_FLOAT_EQ(time_badge_left(120, 100, 900), 100.0f);  // 20 points in: held at the left edge
  EXPECT_FLOAT_EQ(time_badge_left(890, 100, 900), 748.0f);  // its right end stops at the right edge
  EXPECT_FLOAT_EQ(time_badge_left(500, 100, 900), 424.0f);
}

}  // namespace
}  // namespace korvane::chart
