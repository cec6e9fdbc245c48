// Geometry of the layers over and below the price pane as tables, and their caches driven
// through headless frames of the chart panel.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/overlays/legend.h"
#include "korvane-app/chart/overlays/price_indicators.h"
#include "korvane-app/chart/overlays/sub_panes.h"
#include "korvane-app/chart/overlays/volume_band.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

using IK = indicators::IndicatorKind;
using IO = indicators::IndicatorOutput;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(VolumeBand, HeightFollowsThePaneAndTheStoredValue) {
  struct Case {
    float h, stored;
    bool show;
    float want;
  } cases[] = {
      {500, 100, true, 100}, {500, 400, true, 190}, {900, 1000, true, 300}, {50, 100, true, 19},
      {50, 1, true, 19},     {500, 100, false, 0},  {0, 100, true, 0},      {500, kNaN, true, 30},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(volume_band_height(c.h, c.show, c.stored), c.want) << c.h << " " << c.stored;
  auto lim = volume_band_limits(500);
  ASSERT_TRUE(lim);
  EXPECT_FLOAT_EQ(volume_band_drag(100, -10, *lim), 110);  // dragged up: taller
  EXPECT_FLOAT_EQ(volume_band_drag(100, -1000, *lim), 190);
  EXPECT_FLOAT_EQ(volume_band_drag(100, 1000, *lim), 30);
  EXPECT_FLOAT_EQ(volume_band_limits(900)->upper, 300);
}

TEST(VolumeBand, BarWidthOpacityAndHeights) {
  struct Case {
    float spacing, width, opacity;
  } cases[] = {{4, 4, 0.78f}, {12, 8.64f, 1}, {30, 18, 1}, {5, 5, 0.9f}, {10, 7.2f, 0.9f}, {0.5f, 1, 0.78f}};
  for (const Case& c : cases) {
    VolumeBarStyle s = volume_bar_style(c.spacing);
    EXPECT_NEAR(2 * s.half_width, c.width, 1e-5) << c.spacing;
    EXPECT_FLOAT_EQ(s.opacity, c.opacity) << c.spacing;
  }
  market::CandleSeries s;
  for (int i = 0; i < 4; ++i)
    market::candle_series_push(s, {i * 60000LL, 10, 11, 9, i == 1 ? 9.0f : 10.5f, float(i) * 10});
  ChartViewport v;
  v.first_index = 0;
  v.visible_count = 10;
  v.total = 4;
  v.bar_spacing = 12;
  const Rect plot{0, 0, 400, 300};
  auto bars = volume_band_bars(plot, s, v, 60);
  ASSERT_EQ(bars.size(), 3u);             // the bar without volume draws nothing
  EXPECT_FLOAT_EQ(bars[2].y0, 300 - 60);  // the largest volume fills the band
  EXPECT_FLOAT_EQ(bars[0].y0, 300 - 20);
  EXPECT_FALSE(bars[0].bull);  // close below open
  EXPECT_FLOAT_EQ((bars[1].x0 + bars[1].x1) / 2, 2.5f * 12);
  for (float& x : s.volume) x = 0;
  EXPECT_TRUE(volume_band_bars(plot, s, v, 60).empty());
}

TEST(VolumeBand, HeatmapStripPlacesBarsByTime) {
  market::CandleSeries s;
  for (int i = 0; i < 4; ++i) market::candle_series_push(s, {i * 1000LL, 10, 11, 9, 10.5f, 10.0f * (i + 1)});
  const Rect plot{0, 0, 400, 300};
  auto bars = heatmap_volume_bars(plot, s, 1000, 1000, 3000, 50);
  ASSERT_EQ(bars.size(), 4u);  // bar 0 ends at the window start and bar 3 opens at its end: both touch it
  EXPECT_FLOAT_EQ((bars[2].x0 + bars[2].x1) / 2, 300);  // [2000, 3000] -> [200, 400]
  EXPECT_FLOAT_EQ(bars[2].x1 - bars[2].x0, 18);         // 0.68 x 200 capped at 18
  EXPECT_FLOAT_EQ(bars[3].y0, 300 - 50);                // the largest volume fills the band
  // A 1 ms window divides by nothing and keeps every bar inside the plot.
  for (const VolumeBar& b : heatmap_volume_bars(plot, s, 1000, 1000, 1001, 50)) {
    EXPECT_GE(b.x0, 0);
    EXPECT_LE(b.x1, 400);
  }
}

ChartViewport view_of(std::uint64_t total, float lo, float hi) {
  ChartViewport v;
  v.first_index = 0;
  v.visible_count = total;
  v.total = total;
  v.bar_spacing = 10;
  v.price_min = lo;
  v.price_max = hi;
  v.width = 400;
  v.height = 200;
  v.volume_fraction = 0;
  return v;
}

TEST(PriceIndicators, BandsWidthsColoursAndOrder) {
  ChartViewport v = view_of(5, 0, 100);
  std::vector<std::int64_t> times{0, 60000, 120000, 180000, 240000};
  PricePaintInput in{&v, {0, 0, 400, 200}, times, {10, 200, 30}, 2.0f, 1'800'000};
  IO out = IO::Bands{{60, 60, 60, 60, 60}, {50, 50, 50, 50, 50}, {40, 40, 40, 40, 40}};
  auto lines = paint_price_indicator(out, in);
  ASSERT_EQ(lines.size(), 6u);  // glow + line for each of upper, middle, lower
  EXPECT_NEAR(lines[1].width, 1.56f, 1e-5);
  EXPECT_EQ(lines[1].color, kit::at_alpha({10, 200, 30, 255}, 120));
  EXPECT_FLOAT_EQ(lines[3].width, 2.0f);
  EXPECT_EQ(lines[3].color, (kit::Color{10, 200, 30, 255}));
  EXPECT_FLOAT_EQ(lines[3].xy[1], 100);  // 50 in [0, 100] on 200 points
  EXPECT_FLOAT_EQ(lines[5].xy[1], 120);
  in.line_width = 0;  // drawn at the smallest width, no glow
  EXPECT_EQ(paint_price_indicator(IO::Line{{1, 2, 3, 4, 5}}, in).size(), 1u);
}

TEST(PriceIndicators, GapsBreakLinesAndSuperTrendColours) {
  // H1 bars with a weekend: the line stops at the last bar before the gap.
  ChartViewport v = view_of(6, 0, 10);
  const std::int64_t h = 3'600'000;
  std::vector<std::int64_t> times{0, h, 2 * h, 60 * h, 61 * h, 62 * h};
  PricePaintInput in{&v, {0, 0, 400, 200}, times, {255, 255, 255}, 0.3f, 3 * h};
  auto lines = paint_price_indicator(IO::Line{{1, 2, 3, 4, 5, 6}}, in);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].xy.size(), 6u);
  // One-minute bars: a 20-minute hole is still bridged by the 30-minute floor.
  std::vector<std::int64_t> minutes{0, 60000, 120000, 1'320'000, 1'380'000, 1'440'000};
  in.times = minutes;
  in.gap_ms = 1'800'000;
  EXPECT_EQ(paint_price_indicator(IO::Line{{1, 2, 3, 4, 5, 6}}, in).size(), 1u);

  in.line_width = 0.2f;  // 1.15 x 0.2 stays below the glow threshold: one line per segment
  IO st = IO::SuperTrend{{5, 5, 5, 5, 5, 5}, {1, 1, 1, -1, kNaN, 1}};
  auto seg = paint_price_indicator(st, in);
  ASSERT_EQ(seg.size(), 5u);
  const kit::Color green{34, 197, 94, 255}, red{239, 68, 68, 255};
  std::vector<kit::Color> want{green, green, red, red, green};
  for (std::size_t i = 0; i < seg.size(); ++i) EXPECT_EQ(seg[i].color, want[i]) << i;
}

TEST(PriceIndicators, PaintKeyFollowsColourAndTheFormingBar) {
  ChartViewport v = view_of(5, 0, 100);
  std::vector<std::int64_t> times{0, 1, 2, 3, 4};
  PricePaintInput in{&v, {0, 0, 400, 200}, times, {1, 2, 3}, 1.0f, 1'800'000};
  const std::uint64_t k = price_indicator_paint_key(7, 9, in, 4);
  EXPECT_NE(k, 0u);
  EXPECT_EQ(k, price_indicator_paint_key(7, 9, in, 4));
  EXPECT_NE(k, price_indicator_paint_key(8, 9, in, 4));
  in.color = {1, 2, 4};
  EXPECT_NE(k, price_indicator_paint_key(7, 9, in, 4));
}

TEST(SubPanes, ValueRanges) {
  ChartViewport v = view_of(5, 0, 1);
  auto [first, end] = pane_visible_range(v);
  IO rsi = IO::Line{{40, 45, 50, 55, 60}};
  state::IndicatorPaneGuides guides;
  guides.visible = true;
  PaneRangeInput with_guides[] = {{&rsi, &guides}};
  auto r = pane_value_range(with_guides, first, end, -1);
  EXPECT_FLOAT_EQ(r.first, 30 - 40 * 0.08f);
  EXPECT_FLOAT_EQ(r.second, 70 + 40 * 0.08f);
  IO flat = IO::Line{{50, 50, 50, 50, 50}};
  PaneRangeInput constant[] = {{&flat, nullptr}};
  r = pane_value_range(constant, first, end, -1);
  EXPECT_FLOAT_EQ(r.first, 46);
  EXPECT_FLOAT_EQ(r.second, 54);
  PaneRangeInput none[] = {{nullptr, &guides}};
  EXPECT_EQ(pane_value_range(none, first, end, -1), std::make_pair(0.0f, 1.0f));
  EXPECT_EQ(pane_value_range({}, first, end, -1), std::make_pair(0.0f, 1.0f));
  r = pane_value_range({}, first, end, 0.0f);  // an imbalance pane without values
  EXPECT_FLOAT_EQ(r.first, -0.1f - 0.2f * 0.08f);
  EXPECT_FLOAT_EQ(r.second, 0.1f + 0.2f * 0.08f);
  // A band in a pane still sets the range from all three lines.
  IO bands = IO::Bands{{9, 9, 9, 9, 9}, {5, 5, 5, 5, 5}, {1, 1, kNaN, 1, 1}};
  PaneRangeInput b[] = {{&bands, nullptr}};
  r = pane_value_range(b, first, end, -1);
  EXPECT_FLOAT_EQ(r.first, 1 - 8 * 0.08f);
  EXPECT_FLOAT_EQ(r.second, 9 + 8 * 0.08f);
}

TEST(SubPanes, ResizeLimitsAndCompactQuantities) {
  EXPECT_FLOAT_EQ(pane_resize(100, -10000, 800, 120, 2), 800 - 120 - 10 - 60);
  EXPECT_FLOAT_EQ(pane_resize(100, 10000, 800, 120, 2), 86);
  EXPECT_FLOAT_EQ(pane_resize(100, -50, 200, 120, 2), 86);  // no room: the floor holds
  struct Case {
    float x;
    const char* want;
  } cases[] = {{0, "0"},         {1.5e6f, "1.5M"}, {12345, "12K"},     {1234, "1.2K"},  {123.4f, "123"},
               {12.34f, "12.3"}, {1.234f, "1.23"}, {0.1234f, "0.123"}, {-2500, "-2.5K"}};
  for (const Case& c : cases) EXPECT_EQ(format_compact_qty(c.x), c.want) << c.x;
}

TEST(SubPanes, ValueBoxPieces) {
  auto texts = [](const std::vector<ValuePiece>& row) {
    std::string all;
    for (const ValuePiece& p : row) all += p.text;
    return all;
  };
  IO macd = IO::Macd{{1.5f}, {kNaN}, {-0.25f}};
  auto row = value_box_row("MACD 12 26 9", macd, 0);
  ASSERT_EQ(row.size(), 3u);                 // the missing signal is left out
  EXPECT_EQ(row[0].text, "MACD 12 26 9  ");  // set off from the first value as the values are from each other
  EXPECT_EQ(row[1].text.rfind("MACD ", 0), 0u);
  EXPECT_EQ(row[2].colour, PieceColour::Bear);
  EXPECT_EQ(value_box_row("SMA 5", IO::Line{{1}}, 3).size(), 1u);  // beyond the series: the label alone
  IO bands = IO::Bands{{3}, {2}, {1}};
  row = value_box_row("BB", bands, 0);
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(row[1].colour, PieceColour::Indicator);
  EXPECT_EQ(row[2].colour, PieceColour::Text1);
  EXPECT_NE(texts(row).find("UP "), std::string::npos);
  EXPECT_EQ(value_box_row("Pivots", IO::Pivots{}, 0).size(), 1u);
}

TEST(SubPanes, PolylineRunsMapValuesToThePane) {
  ChartViewport v = view_of(4, 0, 1);
  auto runs = pane_polyline_runs(std::vector<float>{0, 10, kNaN, 5}, 0, 4, 100, 200, 0, 10, v, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FLOAT_EQ(runs[0][0].y, 200);
  EXPECT_FLOAT_EQ(runs[0][1].y, 100);
  runs = pane_polyline_runs(std::vector<float>{3, 3}, 0, 2, 100, 200, 3, 3, v, 0);
  EXPECT_FLOAT_EQ(runs[0][0].y, 150);  // a flat range draws through the middle
}

TEST(Legend, SymbolTextRowsAndSelection) {
  EXPECT_EQ(legend_symbol_text("BTC", 0).find("BTC/USDT \u00B7 BINANCE  "), 0u);
  EXPECT_EQ(legend_symbol_text("$SPX", 1).find("$SPX  "), 0u);  // a twelvedata symbol stays as it is
  // A symbol picked from a venue's list reads as its pair, once.
  EXPECT_EQ(legend_symbol_text("BINANCE:ETHUSDT", 2000).find("ETH/USDT \u00B7 BINANCE  2000.00"), 0u);
  EXPECT_EQ(legend_pair_text("OKX-SWAP:ETH-USDT-SWAP"), "ETH/USDT");
  EXPECT_EQ(legend_pair_text("ETH/USDT"), "ETH/USDT");
  std::vector<state::ChartIndicator> list(3);
  list[0].id = 1;
  list[0].params = IK::Sma{20};
  list[1].id = 2;
  list[1].in_pane = true;
  list[2].id = 3;
  list[2].params = IK::Ema{50};
  auto rows = legend_indicator_rows(list, 10, 20, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "SMA 20");
  // Under the "Add overlay" row (top + 43 to top + 59), never on it.
  EXPECT_FLOAT_EQ(rows[0].hit.min_y, 20 + 66 - 1);
  EXPECT_GT(rows[0].hit.min_y, 20 + 43 + 16);
  EXPECT_FLOAT_EQ(rows[1].hit.min_y, 20 + 66 + 17 - 1);
  EXPECT_FLOAT_EQ(rows[0].hit.max_x, 10 + 26 + 6 * 6 + 28);
  EXPECT_FLOAT_EQ(legend_indicator_rows(list, 10, 20, 2)[0].hit.min_y, 20 + 66 + 60 - 1);

  ChartViewState st;
  legend_row_clicked(st, 3);
  EXPECT_EQ(st.studies.selected_indicator, std::optional<std::uint32_t>(3));
  EXPECT_TRUE(st.indicator_settings_requested);
  st.indicator_settings_requested = false;
  legend_row_clicked(st, 3);
  EXPECT_FALSE(st.studies.selected_indicator);
  EXPECT_FALSE(st.indicator_settings_requested);

  ChartViewport v = view_of(100, 0, 1);
  v.first_index = 50;
  EXPECT_EQ(legend_bar_index(v, 100, 0, 25.0f), std::optional<std::size_t>(52));
  EXPECT_EQ(legend_bar_index(v, 100, 0, std::nullopt), std::optional<std::size_t>(99));
  EXPECT_EQ(legend_bar_index(v, 0, 0, 25.0f), std::nullopt);
}

// Frames of the whole panel: the forming bar and a timeframe switch reach the drawn lines.
class OverlayFrames : public ::testing::Test {
 protected:
  OverlayFrames() {
    series = make_series(60000, 300);
    state::ChartIndicator sma;
    sma.id = 1;
    sma.params = IK::Sma{3};
    sma.color = {250, 200, 0};
    st.layout.indicators.push_back(sma);
  }
  static std::shared_ptr<market::CandleSeries> make_series(std::int64_t step, int n) {
    auto s = std::make_shared<market::CandleSeries>();
    for (int i = 0; i < n; ++i)
      market::candle_series_push(*s, {1'700'000'000'000LL + i * step, 100, 102, 98, 100.0f + (i % 5), 10});
    return s;
  }
  void frame() {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  }
  const PaintedLine& last_line() { return st.studies.indicator_paint_cache.at(1).lines.back(); }

  korvane::testing::HeadlessGui gui;
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  std::shared_ptr<market::CandleSeries> series;
  ChartViewState st;
};

TEST_F(OverlayFrames, ATradeInTheFormingBarMovesTheLineNextFrame) {
  st.viewport.auto_scale = false;
  frame();
  frame();
  ASSERT_TRUE(st.studies.indicator_paint_cache.contains(1));
  const float before = last_line().xy.back();
  market::Candle c = market::candle_series_get(*series, series->size() - 1);
  c.close += 3;  // the SMA 3 of the last bar rises by 1
  market::candle_series_merge_last(*series, c);
  frame();
  EXPECT_LT(last_line().xy.back(), before);
}

TEST_F(OverlayFrames, SwitchingTimeframeNeverShowsTheOtherSeries) {
  frame();
  frame();
  const auto& slot = st.studies.indicator_outputs.at(1);
  ASSERT_TRUE(slot.output);
  set_chart_timeframe(st, market::Timeframe(market::TimeframeKind::M5));
  series = make_series(300000, 40);
  frame();
  const auto& out = std::get<IO::Line>(st.studies.indicator_outputs.at(1).output->value);
  EXPECT_EQ(out.values.size(), 40u);
}

}  // namespace
}  // namespace korvane::chart
