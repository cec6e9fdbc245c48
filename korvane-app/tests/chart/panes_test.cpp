#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/panes.h"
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
