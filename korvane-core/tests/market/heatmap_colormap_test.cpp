/*
 * Samples colour maps at their ends, between stops, outside 0 to 1 and at NaN, and compares the
 * packed colours.
 */
#include "korvane-core/market/heatmap_colormap.h"

#include <cmath>

#include <gtest/gtest.h>

namespace korvane::market {
namespace {

// Red sits in the lowest byte, then green, then blue; the top byte stays zero.
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }

TEST(Colormap, StopsAndInterpolation) {
  using M = HeatmapColormap;
  const float nan = std::nanf("");
  struct Case {
    M map;
    float x;
    std::uint32_t want;
  };
  // Inputs below 0 or above 1 give the end colours. Grayscale 0.5 is 127.5, cut to 127. NaN gives
  // the last colour in Korvane but 0 in Grayscale.
  const Case cases[] = {
      {M::Korvane, -1, rgb(6, 4, 18)},
      {M::Korvane, 0, rgb(6, 4, 18)},
      {M::Korvane, 1, rgb(255, 255, 230)},
      {M::Korvane, 7, rgb(255, 255, 230)},
      {M::Korvane, 0.275f, rgb(17, 65, 104)},
      {M::Viridis, 0.5f, rgb(33, 145, 140)},
      {M::Hot, 0.33f, rgb(178, 34, 0)},
      {M::Hot, 0.95f, rgb(255, 247, 167)},
      {M::Jet, 1, rgb(128, 0, 0)},
      {M::Grayscale, 0.5f, rgb(127, 127, 127)},
      {M::Grayscale, 1, rgb(255, 255, 255)},
      {M::Korvane, nan, rgb(255, 255, 230)},
      {M::Grayscale, nan, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << heatmap_colormap_name(c.map) << " " << c.x);
    EXPECT_EQ(colormap_sample(c.map, c.x), c.want);
  }
  EXPECT_EQ(colormap_sample(M::Viridis, 0.5f) & 0xFF, 33u);
}

TEST(Colormap, Names) { EXPECT_EQ(heatmap_colormap_name(HeatmapColormap::Grayscale), "Grayscale"); }

}  // namespace
}  // namespace korvane::market
