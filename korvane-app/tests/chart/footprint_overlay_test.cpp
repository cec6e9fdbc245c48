// Footprint cells: row grouping and its cache, imbalance flags and stacked runs, cell colours.
#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/overlays/footprint_overlay.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

chart_types::FootprintBar bar_of(std::int64_t time, std::initializer_list<std::tuple<float, float, float>> levels) {
  chart_types::FootprintBar b;
  b.time = time;
  for (auto [price, buy, sell] : levels) {
    b.levels[price] = {buy, sell};
    b.buy_volume += buy;
    b.sell_volume += sell;
  }
  b.delta = b.buy_volume - b.sell_volume;
  chart_types::footprint_bar_update_poc(b);
  return b;
}

TEST(FootprintOverlay, GroupingAndCache) {
  FootprintRenderCache cache;
  auto bar = bar_of(0, {{100, 1, 2}, {101, 3, 4}, {110, 5, 0}, {111, 1, 1}});
  const FootprintCacheEntry& one = footprint_cache_prepare(cache, bar, 1.0f, 1);
  EXPECT_EQ(one.rows.size(), 4u);
  // Eleven ticks a row: 100 and 101 share bucket 9, 110 and 111 bucket 10.
  const FootprintCacheEntry& grouped = footprint_cache_prepare(cache, bar, 1.0f, 11);
  ASSERT_EQ(grouped.rows.size(), 2u);
  EXPECT_FLOAT_EQ(grouped.rows[0].price, 100.5f);
  EXPECT_FLOAT_EQ(grouped.rows[0].buy, 4);
  EXPECT_FLOAT_EQ(grouped.rows[0].sell, 6);
  EXPECT_TRUE(grouped.rows[0].is_poc);  // 101 (7) is the poc
  EXPECT_EQ(grouped.rows[1].total_text, "7.00");
  const FootprintCacheEntry* before = &footprint_cache_prepare(cache, bar, 1.0f, 11);
  EXPECT_EQ(before->rows.size(), 2u);  // unchanged: kept
  bar.levels[111].buy += 1;  // one more trade
  bar.buy_volume += 1;
  EXPECT_FLOAT_EQ(footprint_cache_prepare(cache, bar, 1.0f, 11).rows[1].buy, 7);
  for (int i = 1; i <= 205; ++i) footprint_cache_prepare(cache, bar_of(i * 60000LL, {{1, 1, 1}}), 1.0f, 1);
  EXPECT_EQ(cache.size(), 200u);
}

TEST(FootprintOverlay, ImbalancesAndRuns) {
  EXPECT_EQ(stacked_imbalance_runs({true, true, false, true, true, true}, 3),
            (std::vector<bool>{false, false, false, true, true, true}));
  EXPECT_EQ(stacked_imbalance_runs({true, false}, 0), (std::vector<bool>{true, false}));
  chart_types::FootprintSettings s;
  s.imbalance_ratio = 0.5f;  // acts as 1
  s.imbalance_threshold_filter = 1;
  std::vector<FootprintCellRow> rows(3);
  rows[0].buy = rows[0].sell = 5;
  rows[1].buy = 9;  // no sell: skipped with skip-zeros on
  rows[2].buy = 0.5f;
  rows[2].sell = 0.6f;  // under the threshold
  auto [buy, sell] = footprint_imbalances(rows, s);
  EXPECT_EQ(buy, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(sell, (std::vector<bool>{true, false, false}));
  s.imbalance_skip_zeros = false;
  EXPECT_TRUE(footprint_imbalances(rows, s).first[1]);
}

TEST(FootprintOverlay, CellColoursAndSignedTexts) {
  chart_types::FpColor c{200, 100, 50, 255};
  EXPECT_EQ(footprint_cell_color(c, 1.0f, false), kit::premultiply({200, 100, 50, 110}));
  EXPECT_EQ(footprint_cell_color(c, 1.0f, true), kit::premultiply({190, 95, 48, 210}));
  EXPECT_EQ(footprint_cell_color(c, 0.0f, true), kit::premultiply({110, 55, 28, 70}));
  EXPECT_EQ(format_signed_compact(1234), "+1.2K");
  EXPECT_EQ(format_signed_compact(-5), "-5.00");
  EXPECT_EQ(format_signed_compact(0), "0");
}

TEST(FootprintOverlay, FrameKeepsOnlyTheDrawnBarsInTheCache) {
  korvane::testing::HeadlessGui gui;
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  set_chart_type(st, 8);
  auto s = std::make_shared<market::CandleSeries>();
  chart_types::LiveFootprint fp;
  for (int i = 0; i < 60; ++i) {
    market::candle_series_push(*s, {i * 60000LL, 100, 104, 96, 102, 10});
    fp.completed.push_back(bar_of(i * 60000LL, {{98, 1, 2}, {100, 3, 1}, {102, 2, 2}}));
  }
  auto frame = [&] {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = s;
    ctx.asset_prefs = &prefs;
    ctx.footprint = &fp;
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  };
  frame();
  frame();
  EXPECT_FALSE(st.studies.footprint_cache.empty());
  EXPECT_LE(st.studies.footprint_cache.size(), st.viewport.visible_count + 1);
  EXPECT_TRUE(st.studies.footprint_cache.contains(59 * 60000LL));
}

}  // namespace
}  // namespace korvane::chart
