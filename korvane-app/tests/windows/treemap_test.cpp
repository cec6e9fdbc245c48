// The squarified treemap: the worked example in either input order, the small exact cases, the
// degenerate inputs, and over random inputs areas within 1 %, no overlap, all inside.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "korvane-app/windows/sector_heatmap/treemap.h"

namespace korvane::windows {
namespace {

// The 1e-4 tolerance absorbs float rounding in edges such as 4.714286, which have no exact value.
void expect_rect(const TreemapRect& r, float x0, float y0, float x1, float y1) {
  EXPECT_NEAR(r.min_x, x0, 1e-4);
  EXPECT_NEAR(r.min_y, y0, 1e-4);
  EXPECT_NEAR(r.max_x, x1, 1e-4);
  EXPECT_NEAR(r.max_y, y1, 1e-4);
}

TEST(Treemap, WorkedExampleInEitherInputOrder) {
  // The weights add up to 24, the area of the 6 x 4 target, so each weight is its tile's area. The
  // two 6s fill a column 12 / 4 = 3 wide. In the 3 x 4 rest, 4 and 3 share a row 7 / 3 = 2.333
  // high, and 2, 2 and 1 share the last 1.667, with widths of 1.2, 1.2 and 0.6.
  const std::vector<double> w{6, 6, 4, 3, 2, 2, 1};
  const auto r = treemap_layout(w, {0, 0, 6, 4});
  ASSERT_EQ(r.size(), 7u);
  expect_rect(r[0], 0, 0, 3, 2);
  expect_rect(r[1], 0, 2, 3, 4);
  expect_rect(r[2], 3, 0, 4.714286f, 2.333333f);
  expect_rect(r[3], 4.714286f, 0, 6, 2.333333f);
  expect_rect(r[4], 3, 2.333333f, 4.2f, 4);
  expect_rect(r[5], 4.2f, 2.333333f, 5.4f, 4);
  expect_rect(r[6], 5.4f, 2.333333f, 6, 4);
  // Shuffled: every weight keeps its place; equal weights go in input order.
  const std::vector<double> s{1, 2, 6, 3, 6, 2, 4};
  const auto q = treemap_layout(s, {0, 0, 6, 4});
  // The comparison is exact here, not within a tolerance: a shuffled input must give the very same
  // rectangles. The 6s at indices 2 and 4 match r[0] and r[1] in that order, as do the 2s at 1 and
  // 5.
  EXPECT_EQ(q[2], r[0]);
  EXPECT_EQ(q[4], r[1]);
  EXPECT_EQ(q[6], r[2]);
  EXPECT_EQ(q[3], r[3]);
  EXPECT_EQ(q[1], r[4]);
  EXPECT_EQ(q[5], r[5]);
  EXPECT_EQ(q[0], r[6]);
}

TEST(Treemap, SmallExactCases) {
  auto four = treemap_layout(std::vector<double>{1, 1, 1, 1}, {0, 0, 2, 2});
  expect_rect(four[0], 0, 0, 1, 1);
  expect_rect(four[1], 1, 0, 2, 1);
  expect_rect(four[2], 0, 1, 1, 2);
  expect_rect(four[3], 1, 1, 2, 2);
  // Each weight gets 15 / 3 = 5 of area, and at the full width of 3 that makes a band 5 / 3 high.
  auto bands = treemap_layout(std::vector<double>{1, 1, 1}, {0, 0, 3, 5});
  for (int i = 0; i < 3; ++i) expect_rect(bands[i], 0, 5.0f / 3 * i, 3, 5.0f / 3 * (i + 1));
  auto two = treemap_layout(std::vector<double>{3, 1}, {0, 0, 4, 1});
  expect_rect(two[0], 0, 0, 3, 1);
  expect_rect(two[1], 3, 0, 4, 1);
  auto one = treemap_layout(std::vector<double>{7}, {10, 20, 30, 25});
  expect_rect(one[0], 10, 20, 30, 25);
}

TEST(Treemap, DegenerateInputs) {
  // Without weights, or with a target of zero width or negative height, the result is empty, so a
  // caller can't index it by item.
  EXPECT_TRUE(treemap_layout({}, {0, 0, 10, 10}).empty());
  EXPECT_TRUE(treemap_layout(std::vector<double>{1, 2}, {0, 0, 0, 10}).empty());
  EXPECT_TRUE(treemap_layout(std::vector<double>{1, 2}, {0, 0, 10, -1}).empty());
  // In a usable target each weight keeps its entry even when nothing is positive: it collapses to
  // a point at the target's top-left corner.
  const TreemapRect corner{5, 6, 5, 6};
  for (const TreemapRect& r : treemap_layout(std::vector<double>{0, -1, 0}, {5, 6, 20, 20})) EXPECT_EQ(r, corner);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, NaN and negative weights take no area and don't spoil the total: the two 4s split the 8
  // x 4 target into two 4 x 4 squares.
  auto mixed = treemap_layout(std::vector<double>{0, 4, nan, -2, 4}, {5, 6, 13, 10});
  EXPECT_EQ(mixed[0], corner);
  EXPECT_EQ(mixed[2], corner);
  EXPECT_EQ(mixed[3], corner);
  expect_rect(mixed[1], 5, 6, 9, 10);
  expect_rect(mixed[4], 9, 6, 13, 10);
}

TEST(Treemap, RandomInputsAreProportionalDisjointAndInside) {
  // The fixed seed makes the engine give the same number sequence on each run, so a failing trial
  // can be repeated.
  std::mt19937 rng(48);
  std::uniform_real_distribution<double> weight(0.5, 3000.0);
  std::uniform_int_distribution<int> count(1, 300);
  std::uniform_real_distribution<float> side(50.0f, 1600.0f);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = count(rng);
    std::vector<double> w(static_cast<std::size_t>(n));
    double total = 0;
    for (double& x : w) total += (x = weight(rng));
    const TreemapRect target{10, 20, 10 + side(rng), 20 + side(rng)};
    const auto r = treemap_layout(w, target);
    ASSERT_EQ(r.size(), w.size());
    const double area = static_cast<double>(target.width()) * target.height();
    for (std::size_t i = 0; i < r.size(); ++i) {
      const double want = w[i] / total * area;
      const double got = static_cast<double>(r[i].width()) * r[i].height();
      // The added 1e-3 keeps the bound usable for tiny tiles, where 1 % of the area is less than
      // float rounding.
      ASSERT_NEAR(got, want, want * 0.01 + 1e-3) << "trial " << trial << " item " << i;
      ASSERT_GE(r[i].min_x, target.min_x - 0.05f);
      ASSERT_GE(r[i].min_y, target.min_y - 0.05f);
      ASSERT_LE(r[i].max_x, target.max_x + 0.05f);
      ASSERT_LE(r[i].max_y, target.max_y + 0.05f);
    }
    for (std::size_t i = 0; i < r.size(); ++i)
      for (std::size_t j = i + 1; j < r.size(); ++j) {
        // The extents of the common part are negative when the tiles lie apart. Both must exceed
        // 0.05 to count as an overlap, so neighbours whose shared edge is off by rounding pass.
        const float ox = std::min(r[i].max_x, r[j].max_x) - std::max(r[i].min_x, r[j].min_x);
        const float oy = std::min(r[i].max_y, r[j].max_y) - std::max(r[i].min_y, r[j].min_y);
        ASSERT_FALSE(ox > 0.05f && oy > 0.05f) << "trial " << trial << " items " << i << ", " << j;
      }
  }
}

}  // namespace
}  // namespace korvane::windows
