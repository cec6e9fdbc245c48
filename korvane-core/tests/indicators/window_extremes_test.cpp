#include "korvane-core/indicators/window_extremes.h"

#include "korvane-core/tests/indicators/series_fixture.h"

namespace korvane::indicators {
namespace {

using namespace test;

// The O(n) queue must give exactly what a rescan of each window gives, NaN and ties included.
TEST(WindowExtremes, RollingMatchesRescan) {
  std::vector<float> v;
  std::uint32_t rng = 7;
  for (int i = 0; i < 400; ++i) {
    rng = rng * 1664525u + 1013904223u;
    const std::uint32_t r = rng >> 24;
    v.push_back(r < 20 ? NaN : static_cast<float>(r % 9));  // many ties, some NaN
  }
  for (int i = 100; i < 140; ++i) v[i] = NaN;  // windows of NaN only
  v[200] = std::numeric_limits<float>::infinity();
  v[201] = -std::numeric_limits<float>::infinity();
  for (std::size_t p : {1u, 2u, 5u, 14u, 52u, 400u}) {
    const auto hi = detail::rolling_highest(v, p);
    const auto lo = detail::rolling_lowest(v, p);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i + 1 < p) {
        ASSERT_TRUE(std::isnan(hi[i]) && std::isnan(lo[i]));
        continue;
      }
      ASSERT_EQ(hi[i], detail::highest(v.data() + i + 1 - p, p)) << "p " << p << " i " << i;
      ASSERT_EQ(lo[i], detail::lowest(v.data() + i + 1 - p, p)) << "p " << p << " i " << i;
    }
  }
}

}  // namespace
}  // namespace korvane::indicators
