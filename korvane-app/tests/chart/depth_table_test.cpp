// The heatmap chart's depth table as pure layout: which snapshot, which nine bins, their sums,
// where the box goes, and when there is no table.
#include <gtest/gtest.h>

#include "korvane-app/chart/overlays/depth_table.h"

namespace korvane::chart {
namespace {

// One snapshot at t = 1000 on a 0.5 price step with a level in every step from 100 to 140
// (bid 1, ask 2), and a wall of bid 7 at 120.25.
market::HeatmapBuffer book() {
  market::HeatmapBuffer b = market::heatmap_buffer_new(0.5f);
  market::HeatmapColumn c;
  c.time = 1000;
  c.row_height = 0.5f;
  for (std::int32_t row = 200; row < 280; ++row) c.rows.push_back({row, row == 240 ? 7.0f : 1.0f, 2.0f});
  b.columns.push_back(c);
  return b;
}

// Price range 100..140 over 400 points of an 800-point plot; the pointer's time in the window
// [0, 2000] is before the snapshot for x < 400.
ChartViewport view() {
  ChartViewport v;
  v.price_min = 100;
  v.price_max = 140;
  v.height = 400;
  v.volume_overlay = false;
  return v;
}
const Rect kPlot{0, 0, 800, 400};

float y_of(float price) { return 400.0f * (1.0f - (price - 100.0f) / 40.0f); }

std::optional<DepthTable> table(Point pointer, std::uint32_t rows = 40, const ChartViewport& v = view(),
                                const market::HeatmapBuffer& b = book()) {
  return depth_table_layout(kPlot, v, rows, 0, 2000, b, pointer);
}

TEST(DepthTable, RowSettingIsClampedToFortyAndNineHundred) {
  struct Case {
    std::uint32_t setting, bins;
  };
  for (const Case c : {Case{10, 40}, Case{40, 40}, Case{360, 360}, Case{5000, 900}, Case{0, 40}}) {
    EXPECT_EQ(depth_table_bins(c.setting), c.bins) << c.setting;
    auto t = table({100, y_of(120.3f)}, c.setting);
    ASSERT_TRUE(t) << c.setting;
    ASSERT_EQ(t->rows.size(), 9u);
    EXPECT_NEAR(t->rows[0].price - t->rows[1].price, 40.0f / static_cast<float>(c.bins), 1e-4f) << c.setting;
  }
}

TEST(DepthTable, NineBinsAroundThePointerWithTheirSums) {
  auto t = table({100, y_of(120.3f)});
  ASSERT_TRUE(t);
  // 40 bins of 1.0: the pointer's bin is 20, the window bins 16..24, highest first.
  ASSERT_EQ(t->rows.size(), 9u);
  EXPECT_FLOAT_EQ(t->rows.front().price, 124.5f);
  EXPECT_FLOAT_EQ(t->rows.back().price, 116.5f);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(t->rows[i].pointer, i == 4) << i;
  const DepthTableRow& wall = t->rows[4];  // two steps per bin: 7 + 1 bid, 2 + 2 ask
  EXPECT_FLOAT_EQ(wall.bid, 8);
  EXPECT_FLOAT_EQ(wall.ask, 4);
  EXPECT_FLOAT_EQ(wall.weight, 1);
  EXPECT_FLOAT_EQ(t->rows[0].bid, 2);
  EXPECT_FLOAT_EQ(t->rows[0].weight, 0.5f);
  EXPECT_FLOAT_EQ(t->height, 13 * 9 + 25);
}

TEST(DepthTable, EdgesOfTheRange) {
  // The lowest bin: bins 0..8, the pointer's the lowest drawn.
  auto low = table({100, 400});
  ASSERT_TRUE(low);
  EXPECT_FLOAT_EQ(low->rows.back().price, 100.5f);
  EXPECT_FLOAT_EQ(low->rows.front().price, 108.5f);
  EXPECT_TRUE(low->rows.back().pointer);
  // The top edge belongs to the top bin.
  auto high = table({100, 0});
  ASSERT_TRUE(high);
  EXPECT_FLOAT_EQ(high->rows.front().price, 139.5f);
  EXPECT_TRUE(high->rows.front().pointer);
}

TEST(DepthTable, NoTable) {
  ChartViewport banded = view();
  banded.volume_overlay = true;
  banded.volume_fraction = 0.25f;  // price area 300 points
  market::HeatmapBuffer far = book();
  for (auto& r : far.columns[0].rows) r.row += 10000;
  market::HeatmapBuffer empty_rows = book();
  for (auto& r : empty_rows.columns[0].rows) r = {r.row, 0, 0};
  ChartViewport collapsed = view();
  collapsed.height = 0;
  struct Case {
    const char* what;
    Point pointer;
    const ChartViewport& v;
    const market::HeatmapBuffer& b;
  };
  const market::HeatmapBuffer b = book(), none;
  const ChartViewport v = view();
  for (const Case& c :
       {Case{"in the volume band", {100, 350}, banded, b}, Case{"above the plot", {100, -1}, v, b},
        Case{"left of the plot", {-1, 200}, v, b}, Case{"after the newest snapshot", {600, 200}, v, b},
        Case{"all levels outside the range", {100, 200}, v, far}, Case{"only empty levels", {100, 200}, v, empty_rows},
        Case{"no price area", {100, 0}, collapsed, b}, Case{"no snapshots", {100, 200}, v, none}})
    EXPECT_FALSE(table(c.pointer, 40, c.v, c.b)) << c.what;
  EXPECT_TRUE(table({100, 299}, 40, banded)) << "just above the band";
}

TEST(DepthTable, BoxBesideThePointerFlipsNearTheRightEdge) {
  market::HeatmapBuffer late = book();
  late.columns[0].time = 2000;  // every pointer x finds it
  auto right_of = table({100, 200}, 40, view(), late);
  ASSERT_TRUE(right_of);
  EXPECT_FLOAT_EQ(right_of->origin.x, 118);
  EXPECT_FLOAT_EQ(right_of->origin.y, 200 - 142 / 2.0f);
  auto flipped = table({700, 200}, 40, view(), late);
  ASSERT_TRUE(flipped);
  EXPECT_FLOAT_EQ(flipped->origin.x, 700 - 18 - kDepthTableWidth);
  // Kept 2 points inside the price area.
  EXPECT_FLOAT_EQ(table({100, 390}, 40, view(), late)->origin.y, 400 - 142 - 2);
}

}  // namespace
}  // namespace korvane::chart
