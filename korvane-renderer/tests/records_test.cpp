/*
 * Checks the CPU side of chart drawing on plain numbers, with no GL context. Small series and a
 * 100 by 100 point viewport go through the record fills, and the results are compared in pane
 * fractions, where 0.01 is one point. The last tests cover the choice between baking, skipping and
 * throttling, with times passed in as arguments, and the rounding of target sizes. Each test
 * builds its own series and viewport.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvane-renderer/bake.h"
#include "korvane-renderer/passes/records.h"

namespace korvane::renderer {
namespace {

market::CandleSeries series_of(std::initializer_list<market::Candle> bars) {
  market::CandleSeries s;
  for (const auto& c : bars) market::candle_series_push(s, c);
  return s;
}

// With prices 0..100 on 100 points, one price unit is one point and price p sits at y = 1 - p /
// 100. The volume band is off, so prices use the full height. visible_count may exceed total, as
// it does in most of these tests; the fills then stop at the last bar.
ChartViewport view(std::uint64_t total) {
  ChartViewport v;
  v.width = 100;
  v.height = 100;
  v.bar_spacing = 10;
  v.visible_count = 12;
  v.total = total;
  v.price_min = 0;
  v.price_max = 100;
  v.volume_overlay = false;
  return v;
}

const CandleColors kUp{{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
const CandleColors kDown{{1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};

TEST(CandleFill, DojiIsRisingWithOnePointBodyAndWickCoversBody) {
  // Open equals close, so the body would have no height and is stretched to one point, y 0.495 to
  // 0.505. The high of 50.2 alone would be at 0.498, inside that body, so the wick has to be
  // extended too.
  auto s = series_of({{0, 50, 50.2f, 49.9f, 50, 1}});
  std::vector<CandleVtx> out;
  fill_candle_records(out, s, view(1), kUp, kDown, false, 60000);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].cls_y - out[0].open_y, 0.01f, 1e-6f);  // one point of 100
  EXPECT_LE(out[0].high_y, out[0].open_y);
  EXPECT_GE(out[0].low_y, out[0].cls_y);
  EXPECT_EQ(out[0].body_color, kUp.body);
  EXPECT_FLOAT_EQ(out[0].x, 0.05f);
  EXPECT_FLOAT_EQ(out[0].width, 0.1f);
}

TEST(CandleFill, FlatRangePutsEveryPriceAtHalfTheArea) {
  auto s = series_of({{0, 10, 20, 5, 15, 1}});
  auto v = view(1);
  // A zero price range has no scale to divide by. All prices land at 0.5, and the one-point body
  // then runs from 0.495 to 0.505.
  v.price_min = v.price_max = 7;
  std::vector<CandleVtx> out;
  fill_candle_records(out, s, v, kUp, kDown, false, 60000);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].open_y, 0.495f, 1e-6f);
  EXPECT_NEAR(out[0].cls_y, 0.505f, 1e-6f);
  EXPECT_NEAR(out[0].low_y - out[0].high_y, 0.01f, 1e-6f);
}

TEST(CandleFill, MinuteColouringComparesConsecutiveCloses) {
  // Bar 1 falls against its open but closes above bar 0; bar 2 follows a gap.
  auto s = series_of({{0, 10, 12, 9, 11, 1}, {60000, 13, 14, 11, 12, 1}, {180000, 13, 14, 11, 12.5f, 1}});
  std::vector<CandleVtx> out;
  fill_candle_records(out, s, view(3), kUp, kDown, true, 60000);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].body_color, kUp.body);
  // The step to bar 2 is 120000 ms, not the expected 60000, so it is judged against its own open:
  // 12.5 is under 13 and falls. Against the previous close of 12 it would rise.
  EXPECT_EQ(out[2].body_color, kDown.body);
  fill_candle_records(out, s, view(3), kUp, kDown, false, 60000);
  EXPECT_EQ(out[1].body_color, kDown.body);
}

TEST(Fills, EmptyVisibleRangeGivesNothing) {
  auto s = series_of({{0, 1, 2, 0, 1, 1}, {1, 1, 2, 0, 1, 1}});
  auto v = view(2);
  // The view starts at bar 5 of a series of two.
  v.first_index = 5;
  std::vector<CandleVtx> c;
  std::vector<OhlcVtx> o;
  std::vector<LineVtx> l;
  std::vector<VolumeVtx> vol;
  fill_candle_records(c, s, v, kUp, kDown, false, 60000);
  fill_ohlc_records(o, s, v);
  fill_line_records(l, s, v, LineFill::Line);
  // Turned on so that the empty result comes from the range and not from a hidden band.
  v.volume_overlay = true;
  fill_volume_records(vol, s, v);
  EXPECT_TRUE(c.empty() && o.empty() && l.empty() && vol.empty());
}

TEST(Fills, LineNeedsTwoBarsAndTakesColourSideFromItsStart) {
  auto one = series_of({{0, 1, 2, 0, 50, 1}});
  std::vector<LineVtx> l;
  fill_line_records(l, one, view(1), LineFill::Line);
  EXPECT_TRUE(l.empty());
  // The baseline 0.5 is price 50. Segment 0 starts at 80 and counts as above although it ends at
  // 20; segment 1 starts at 20 and counts as below.
  auto two = series_of({{0, 1, 2, 0, 80, 1}, {1, 1, 2, 0, 20, 1}, {2, 1, 2, 0, 30, 1}});
  fill_line_records(l, two, view(3), LineFill::Baseline);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_FLOAT_EQ(l[0].baseline_y, 0.5f);
  EXPECT_EQ(l[0].above, 1.0f);
  EXPECT_EQ(l[1].above, 0.0f);
  fill_line_records(l, two, view(3), LineFill::Area);
  EXPECT_FLOAT_EQ(l[0].baseline_y, 1.0f);
}

TEST(Fills, VolumeBandLeavesAGapAboveTheTallestBar) {
  auto s = series_of({{0, 1, 2, 0, 2, 10}, {1, 2, 2, 0, 1, 5}, {2, 1, 2, 0, 1, 0}});
  auto v = view(3);
  v.volume_overlay = true;
  v.volume_fraction = 0.2f;
  std::vector<VolumeVtx> out;
  fill_volume_records(out, s, v);
  ASSERT_EQ(out.size(), 3u);
  // The tallest bar takes 0.195 of the 0.2 band, so its top is 1 - 0.195 = 0.805; half the volume
  // gives 1 - 0.0975 = 0.9025. A bar without volume still gets a record.
  EXPECT_NEAR(out[0].y_top, 0.805f, 1e-6f);
  EXPECT_NEAR(out[1].y_top, 0.9025f, 1e-6f);
  EXPECT_EQ(out[0].bull, 1.0f);
  EXPECT_EQ(out[1].bull, 0.0f);
  // Open equals close here, which counts as rising.
  EXPECT_EQ(out[2].bull, 1.0f);
  // With no volume in view there is no tallest bar to scale by, and out, still full from the call
  // above, must end up empty.
  auto zero = series_of({{0, 1, 2, 0, 2, 0}});
  fill_volume_records(out, zero, v);
  EXPECT_TRUE(out.empty());
}

TEST(Fills, OhlcSitsOnWholePointCellsAndKeepsTicksApart) {
  auto s = series_of({{0, 50, 60, 40, 50.1f, 1}});
  std::vector<OhlcVtx> out;
  fill_ohlc_records(out, s, view(1));
  ASSERT_EQ(out.size(), 1u);
  // The bar centre at 5 points moves to 5.5, the middle of its one-point cell; high and low move
  // from 40 and 60 to 40.5 and 60.5 likewise.
  EXPECT_FLOAT_EQ(out[0].x * 100, 5.5f);
  EXPECT_FLOAT_EQ(out[0].high_y * 100, 40.5f);
  EXPECT_FLOAT_EQ(out[0].low_y * 100, 60.5f);
  EXPECT_FLOAT_EQ(out[0].open_y * 100, 51.0f);  // rising: ticks pushed a point apart
  EXPECT_FLOAT_EQ(out[0].close_y * 100, 50.0f);
  EXPECT_FLOAT_EQ(out[0].stem_w * 100, 0.8f);
}

TEST(Fills, HistogramRisesFromTheBottom) {
  auto s = series_of({{0, 1, 2, 0, 50, 1}, {1, 1, 2, 0, 40, 1}});
  std::vector<CandleVtx> out;
  fill_histogram_records(out, s, view(2), 0.0f, kUp, kDown);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FLOAT_EQ(out[0].open_y, 1.0f);
  EXPECT_FLOAT_EQ(out[0].cls_y, 0.5f);
  EXPECT_EQ(out[0].high_y, 0.5f);
  EXPECT_EQ(out[0].low_y, 1.0f);
  EXPECT_EQ(out[0].body_color, kUp.body);
  // Bar 1 closes above its open (40 against 1) but below the close before it (50), and that
  // comparison sets the colour.
  EXPECT_EQ(out[1].body_color, kDown.body);
}

TEST(Fills, GridStepsAndVerticalLinesPastTheLastBar) {
  auto v = view(100);
  v.first_index = 0;
  v.visible_count = 12;
  v.bar_spacing = 10;  // 6 bars per 60 points: interval 10
  std::vector<GridVtx> out;
  fill_grid_vertices(out, v, {1, 1, 1, 1});
  // Price 0..100: r 12.5, step 10, levels 0..100 (11 lines); bars 0 and 10 (x 0.05, 1.05).
  std::size_t horizontal = 0, vertical = 0;
  // Vertices come in pairs, one pair per line; a pair running from x 0 to x 1 is a price line. Bar
  // 10 would be at x 1.05, outside the pane, which leaves one vertical line.
  for (std::size_t i = 0; i < out.size(); i += 2)
    (out[i].pos[0] == 0 && out[i + 1].pos[0] == 1 ? horizontal : vertical)++;
  EXPECT_EQ(horizontal, 11u);
  EXPECT_EQ(vertical, 1u);
  // Without a price range there are no price lines, only the two vertices of the vertical one.
  v.price_max = v.price_min;
  fill_grid_vertices(out, v, {1, 1, 1, 1});
  EXPECT_EQ(out.size(), 2u);
}

TEST(BakeKey, QuantisationAndThrottle) {
  auto s = std::make_shared<market::CandleSeries>(series_of({{0, 1, 2, 0, 1, 1}, {60000, 1, 2, 0, 1.5f, 1}}));
  ChartPaintCallback cb;
  cb.series = s;
  cb.viewport = view(2);
  cb.colors[1] = {1, 1, 1, 1};
  BakeKey a = compute_bake_key(cb);
  // With no earlier key there is nothing to reuse, so it bakes.
  EXPECT_EQ(decide_bake(std::nullopt, 0, a, 0), BakeDecision::Bake);
  EXPECT_EQ(decide_bake(a, 0, compute_bake_key(cb), 10), BakeDecision::Skip);

  cb.viewport.frac_offset = 0.005;  // inside the same 1/64 step
  EXPECT_EQ(decide_bake(a, 0, compute_bake_key(cb), 10), BakeDecision::Skip);
  cb.viewport.frac_offset = 0.5;
  // A scroll bakes after only 10 ms; the hold applies to ticks.
  EXPECT_EQ(decide_bake(a, 0, compute_bake_key(cb), 10), BakeDecision::Bake);
  // Changed fields are put back after each case, so that the next key differs from a in one
  // respect only.
  cb.viewport.frac_offset = 0;

  auto ticked = std::make_shared<market::CandleSeries>(*s);
  ticked->close.back() = 1.7f;
  cb.series = ticked;
  BakeKey t = compute_bake_key(cb);
  // The last bake was at 1000: 249 ms later the tick still waits, at 250 ms it bakes.
  EXPECT_EQ(decide_bake(a, 1000, t, 1249), BakeDecision::Throttled);
  EXPECT_EQ(decide_bake(a, 1000, t, 1250), BakeDecision::Bake);

  cb.series = s;
  cb.colors[4][0] = 0.5f;
  EXPECT_EQ(decide_bake(a, 1000, compute_bake_key(cb), 1001), BakeDecision::Bake);
  cb.colors[4][0] = 0;
  cb.compare_mode = true;
  BakeKey c = compute_bake_key(cb);
  // The key holds the type that is drawn, not the one asked for.
  EXPECT_EQ(c.chart_type, kChartLine);
  EXPECT_EQ(decide_bake(a, 1000, c, 1001), BakeDecision::Bake);
}

TEST(RenderTarget, SideIsQuantisedTo32AndCapped) {
  struct Case {
    float points, ppp;
    std::uint32_t want;
  } cases[] = {{1, 1, 32},
               {0, 1, 32},
               {32, 1, 32},
               {33, 1, 64},
               {5000, 2, 4096},
               {100.4f, 1.5f, 160},
               {std::numeric_limits<float>::quiet_NaN(), 1, 32}};
  // For example 100.4 * 1.5 = 150.6 rounds up to 160, and 5000 * 2 is cut to 4096. Zero and NaN
  // fall back to the smallest side, 32.
  for (const Case& c : cases) EXPECT_EQ(render_target_side(c.points, c.ppp), c.want) << c.points << " " << c.ppp;
}

}  // namespace
}  // namespace korvane::renderer
