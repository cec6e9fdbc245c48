/*
 * Checks the chart's viewport arithmetic on plain values, with no window or drawing. Scroll
 * position is a whole first_index plus a frac_offset, and the width and zoom cases show
 * visible_count following as width / bar_spacing + 2. Many expectations build on the state left by
 * the calls before them, so reordering the steps within a test changes the numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvane-app/chart/viewport.h"

namespace korvane::chart {
namespace {

// Fields not set here keep their defaults, and expected values depend on them: width 1200,
// bar_spacing 8 and right_margin 20.
ChartViewport vp(std::uint64_t total, std::uint64_t visible) {
  ChartViewport v;
  v.total = total;
  v.visible_count = visible;
  return v;
}

TEST(Viewport, MaxScrollLeavesRoomPastTheNewestBar) {
  struct Case {
    // At 152 visible bars the limit, 1020, lies past the last bar, while 500 visible stop at 760
    // and keep 240 bars in view. When everything fits, it is 0. In the last row, adding room would
    // overflow, so the result stays at total - visible.
    std::uint64_t total, visible, margin, want;
  } cases[] = {{1000, 152, 20, 1020},
               {1000, 10, 20, 1050},
               {1000, 500, 20, 760},
               {100, 100, 20, 0},
               {0, 10, 20, 0},
               {std::numeric_limits<std::uint64_t>::max(), 10, 20, std::numeric_limits<std::uint64_t>::max() - 10}};
  for (const Case& c : cases) {
    auto v = vp(c.total, c.visible);
    v.right_margin = c.margin;
    EXPECT_EQ(max_scroll(v), c.want) << c.total << "/" << c.visible;
  }
}

TEST(Viewport, ScrollToLatestAndSplit) {
  auto v = vp(1000, 152);
  scroll_to_latest(v);
  // 1000 - 152 + the margin of 20.
  EXPECT_EQ(v.first_index, 868u);
  EXPECT_EQ(v.frac_offset, 0.0);
  // The fraction is capped just below 1, so the position never carries a full bar in frac_offset.
  set_scroll_position(v, 12.9999999999);
  EXPECT_EQ(v.first_index, 12u);
  EXPECT_EQ(v.frac_offset, 0.999999999);
  set_scroll_position(v, -5);
  EXPECT_EQ(v.first_index, 0u);
  set_scroll_position(v, 1e9);
  EXPECT_EQ(v.first_index, 1020u);
  // With 50 bars in a view of 100 there is nothing to scroll: a stale index returns to 0 and
  // panning has no effect.
  auto small = vp(50, 100);
  small.first_index = 3;
  scroll_to_latest(small);
  EXPECT_EQ(small.first_index, 0u);
  pan_by_pixels(small, -800);
  EXPECT_EQ(small.first_index, 0u);
  EXPECT_EQ(small.frac_offset, 0.0);
}

// A view zoomed in past its margin still shows its newest bars once it goes to the latest: the
// margin is at most half the view; a wider view keeps the full margin.
TEST(Viewport, ScrollToLatestKeepsTheNewestBarsInAViewNarrowerThanTheMargin) {
  struct Case {
    std::uint64_t visible, first;
  } cases[] = {{12, 994}, {3, 998}, {39, 980}, {40, 980}, {152, 868}};
  // Half the view is rounded down: 39 bars give a margin of 19, so 1000 - 39 + 19 = 980.
  for (const Case& c : cases) {
    auto v = vp(1000, c.visible);
    scroll_to_latest(v);
    EXPECT_EQ(v.first_index, c.first) << c.visible;
    EXPECT_LT(v.first_index, 1000u) << "bars in view";
  }
  // Followed the newest bar, then narrowed by a splitter to 12 bars: the newest bars stay.
  auto v = vp(1000, 152);
  v.bar_spacing = 8;
  v.width = 1200;
  scroll_to_latest(v);
  // Keeping the right edge at 1020 would start the view at 1008, past every bar, so it is pulled
  // back to 994.
  set_viewport_width(v, 80);
  EXPECT_EQ(v.visible_count, 12u);
  EXPECT_EQ(v.first_index, 994u);
  // Panned into the margin at an unchanged width, the view stays where it was put.
  auto panned = vp(1000, 152);
  panned.bar_spacing = 8;
  panned.width = 1200;
  set_scroll_position(panned, 1000 - 152 + 20 + 10);
  set_viewport_width(panned, 1200);
  EXPECT_EQ(panned.first_index, 878u);
}

TEST(Viewport, WidthKeepsTheRightEdgeAndIgnoresCollapsedPanels) {
  auto v = vp(1000, 152);
  v.first_index = 500;
  set_viewport_width(v, 49.9f);
  EXPECT_EQ(v.visible_count, 152u);
  EXPECT_EQ(v.width, 1200.0f);
  set_viewport_width(v, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(v.visible_count, 152u);
  set_viewport_width(v, 1000);
  EXPECT_EQ(v.visible_count, 127u);
  EXPECT_EQ(v.first_index, 525u);  // right edge 652 kept
}

TEST(Viewport, ZoomKeepsTheBarUnderTheAnchor) {
  auto v = vp(1000, 152);
  v.width = 1200;
  v.first_index = 400;
  // The anchor sits on bar position 475; at spacing 16 it is 37.5 bars from the left, so the view
  // must start at 437.5.
  double before = 400 + 600.0 / 8.0;
  zoom_at(v, 2.0f, 600, 1000);
  EXPECT_EQ(v.bar_spacing, 16.0f);
  EXPECT_EQ(v.visible_count, 77u);
  EXPECT_DOUBLE_EQ(renderer::viewport_position(v) + 600.0 / 16.0, before);
  zoom_at(v, 100, 0, 1000);
  EXPECT_EQ(v.bar_spacing, 512.0f);
  zoom_at(v, 0.0001f, 0, 1000);
  EXPECT_EQ(v.bar_spacing, 1.0f);
  v.first_index = 7;
  // The last argument becomes the total; with no bars the index resets and the factor is ignored.
  zoom_at(v, 2, 0, 0);
  EXPECT_EQ(v.first_index, 0u);
  EXPECT_EQ(v.bar_spacing, 1.0f);
  EXPECT_EQ(v.total, 0u);
}

TEST(Viewport, PriceZoomPanAndFit) {
  ChartViewport v;
  v.volume_overlay = false;
  v.height = 100;
  // A flat range still gets a span, 0.1% of the price: 50 at 50000.
  v.price_min = v.price_max = 50000;
  zoom_price_axis(v, 0.1f, 50);
  EXPECT_FLOAT_EQ(v.price_max - v.price_min, 50.0f);
  v.price_min = 0;
  v.price_max = 100;
  zoom_price_axis(v, 0.1f, 0);  // at most halves, anchor at the top keeps 100
  EXPECT_FLOAT_EQ(v.price_max, 100.0f);
  EXPECT_FLOAT_EQ(v.price_min, 50.0f);
  // 10 of 100 points over a span of 50 move the range by 5.
  pan_price_by_pixels(v, 10);
  EXPECT_FLOAT_EQ(v.price_min, 55.0f);
  v.height = 0;
  pan_price_by_pixels(v, 10);
  EXPECT_FLOAT_EQ(v.price_min, 55.0f);

  struct Case {
    float lo, hi, want_min, want_max;
  } cases[] = {{100, 100, 99.9f, 100.1f}, {90, 110, 89, 111}, {110, 90, 89, 111}};
  // The pad is 5% of the span, or 0.1% of the price when flat; swapped bounds are reordered.
  for (const Case& c : cases) {
    fit_price_range(v, c.lo, c.hi);
    EXPECT_NEAR(v.price_min, c.want_min, 1e-3);
    EXPECT_NEAR(v.price_max, c.want_max, 1e-3);
  }
  // A non-finite bound leaves the previous range in place.
  fit_price_range(v, std::numeric_limits<float>::infinity(), 1);
  EXPECT_NEAR(v.price_min, 89, 1e-3);
}

TEST(Viewport, MappingUsesThePriceAreaAboveTheVolumeBand) {
  ChartViewport v;
  v.height = 100;
  v.volume_overlay = true;
  v.volume_fraction = 0.25f;
  v.price_min = 0;
  v.price_max = 100;
  EXPECT_FLOAT_EQ(price_to_y(v, 100, 10), 10.0f);
  // The band takes 25 of 100 points, so the lowest price sits at 10 + 75.
  EXPECT_FLOAT_EQ(price_to_y(v, 0, 10), 85.0f);
  v.price_max = 0;
  EXPECT_FLOAT_EQ(price_to_y(v, 5, 0), 37.5f);
  v.price_max = 100;
  v.first_index = 10;
  v.bar_spacing = 10;
  // 25 points are 2.5 bars from index 10; whole numbers mark bar centres, hence 12.0.
  auto [bar, price] = pixel_to_bar_price(100, 10, 125, 47.5f, v);
  EXPECT_DOUBLE_EQ(bar, 12.0);
  EXPECT_FLOAT_EQ(price, 50.0f);
  EXPECT_FLOAT_EQ(bar_center_x(v, 12.0, 100), 125.0f);
}

TEST(Viewport, AutoScaleFitsVisibleBarsWithPad) {
  market::CandleSeries s;
  for (int i = 0; i < 50; ++i) market::candle_series_push(s, {i, 100, 100, 100, 100, 1});
  ChartViewport v = vp(50, 20);
  v.first_index = 10;
  auto_scale_price_range(v, s);
  EXPECT_NEAR(v.price_min, 99.9f, 1e-3);
  EXPECT_NEAR(v.price_max, 100.1f, 1e-3);
  s.high[5] = 200;  // inside the pad of 2 before bar 10? no: bars 8.. are used
  s.high[8] = 120;
  auto_scale_price_range(v, s);
  EXPECT_NEAR(v.price_max, 121.0f, 1e-3);
  market::CandleSeries empty;
  auto_scale_price_range(v, empty);
  EXPECT_NEAR(v.price_max, 121.0f, 1e-3);
}

}  // namespace
}  // namespace korvane::chart
