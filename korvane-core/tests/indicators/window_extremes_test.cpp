#include "korvane-core/indicators/window_extremes.h"

#include <bit>
#include <cstdint>

#include "korvane-core/tests/indicators/series_fixture.h"

namespace korvane::indicators {
namespace {

using namespace test;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// n values from a small LCG, each made by `pick` from a byte of noise.
template <class Pick>
std::vector<float> noise(int n, std::uint32_t seed, Pick pick) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v.push_back(pick(seed >> 24));
  }
  return v;
}

// The O(n) path must give exactly what a rescan of each window gives, NaN and ties included.
TEST(WindowExtremes, RollingMatchesRescan) {
  // many ties, some NaN
  auto v = noise(400, 7, [](std::uint32_t r) { return r < 20 ? NaN : static_cast<float>(r % 9); });
  // +0 and -0 tie: the rescan keeps the older one, and so must the fast path.
  for (int i = 300; i < 340; ++i) v[i] = (i * 7) % 3 == 0 ? -0.0f : 0.0f;
  for (int i = 100; i < 140; ++i) v[i] = NaN;  // windows of NaN only
  v[200] = std::numeric_limits<float>::infinity();
  v[201] = -std::numeric_limits<float>::infinity();
  for (std::size_t p : {1u, 2u, 3u, 5u, 14u, 52u, 399u, 400u}) {
    const auto hi = detail::rolling_highest(v, p);
    const auto lo = detail::rolling_lowest(v, p);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i + 1 < p) {
        ASSERT_TRUE(std::isnan(hi[i]) && std::isnan(lo[i]));
        continue;
      }
      ASSERT_EQ(bits(hi[i]), bits(detail::highest(v.data() + i + 1 - p, p))) << "p " << p << " i " << i;
      ASSERT_EQ(bits(lo[i]), bits(detail::lowest(v.data() + i + 1 - p, p))) << "p " << p << " i " << i;
    }
  }
}

// The index form against the scans it replaces: from bar i back over the window, ties to
// the older bar (>=) or kept by the newer one (<), NaN never winning, a NaN bar i keeping i.
TEST(WindowExtremes, ExtremeIndexMatchesScan) {
  const auto v = noise(300, 11, [](std::uint32_t r) {
    return r < 25 ? NaN : r < 50 ? (r % 2 ? -0.0f : 0.0f) : static_cast<float>(r % 6);
  });
  for (std::size_t w : {1u, 2u, 4u, 15u, 300u}) {
    std::vector<std::size_t> older_high(v.size()), newer_low(v.size());
    detail::rolling_extreme_index<true, false>(v, w, [&](std::size_t i, std::size_t j) { older_high[i] = j; });
    detail::rolling_extreme_index<false, true>(v, w, [&](std::size_t i, std::size_t j) { newer_low[i] = j; });
    for (std::size_t i = w - 1; i < v.size(); ++i) {
      std::size_t h = i, l = i;
      for (std::size_t j = i; j-- > i + 1 - w;) {
        if (v[j] >= v[h]) h = j;
        if (v[j] < v[l]) l = j;
      }
      ASSERT_EQ(older_high[i], h) << "w " << w << " i " << i;
      ASSERT_EQ(newer_low[i], l) << "w " << w << " i " << i;
    }
  }
}

}  // namespace
}  // namespace korvane::indicators
