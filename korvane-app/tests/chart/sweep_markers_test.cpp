// Sweep markers: which bar a sweep lands on, size and opacity by class, side.
#include <gtest/gtest.h>

#include "korvane-app/chart/overlays/sweep_markers.h"
#include "korvane-core/market/trade_ring.h"

namespace korvane::chart {
namespace {

TEST(SweepMarkers, BarsSizesAndSides) {
  std::vector<std::int64_t> times{0, 60000, 120000};
  const ChartViewport v{.first_index = 0, .visible_count = 10, .total = 3, .bar_spacing = 10};
  const Rect plot{0, 0, 400, 300};
  std::deque<chart_types::SweepEvent> sweeps(4);
  sweeps[0].start_ms = 90000;  // inside bar 1
  sweeps[0].side = market::kTradeSideBuy;
  sweeps[1].start_ms = 120000 + 59'000'000;  // after the last bar, within the limit: the last bar
  sweeps[1].grade = 2;
  sweeps[1].side = market::kTradeSideSell;
  sweeps[2].start_ms = 120000 + 61'000'000;  // too late
  sweeps[3].start_ms = -5;                   // before the first bar
  auto m = sweep_markers(sweeps, times, v, plot);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_FLOAT_EQ(m[0].x, 15);
  EXPECT_TRUE(m[0].buy);
  EXPECT_FLOAT_EQ(m[0].apex_y, 6);
  EXPECT_FLOAT_EQ(m[0].half, 4);
  EXPECT_EQ(m[0].alpha, 140);
  EXPECT_FLOAT_EQ(m[1].x, 25);
  EXPECT_FALSE(m[1].buy);
  EXPECT_FLOAT_EQ(m[1].apex_y, 294);
  EXPECT_FLOAT_EQ(m[1].half, 8);
  EXPECT_EQ(m[1].alpha, 240);
  EXPECT_TRUE(sweep_markers(sweeps, {}, v, plot).empty());
}

}  // namespace
}  // namespace korvane::chart
