/*
 * Builds a map of traded volume by price level and derives the point of control and value area
 * from it. Sizes can be added one by one, or a whole bar range can be spread over the levels in
 * one call. Both ways round a price to the same multiples of row_height, so equal rows meet under
 * one key. Adding single sizes leaves poc, val and vah as they were until volume_profile_finish
 * runs; the range builder runs it itself.
 */
#include "korvane-core/chart_types/volume_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace korvane::chart_types {

namespace {
constexpr float kEps = 1.1920929e-7f;

float raise_row(float h) { return h >= kEps ? h : kEps; }  // NaN too

// Rounds to the nearest row: price 101.3 with rows of 0.5 is 202.6 rows, so 203, and the key is
// 101.5.
float level_of(float price, float row_height) { return std::round(price / row_height) * row_height; }
}  // namespace

VolumeProfile volume_profile_new(float row_height) {
  VolumeProfile p;
  p.row_height = raise_row(row_height);
  return p;
}

float volume_profile_add(VolumeProfile& profile, float price, float size, bool is_buy) {
  VolumeProfileLevel& l = profile.levels[level_of(price, profile.row_height)];
  profile.total += size;
  if (is_buy) return l.buy += size;
  return l.sell += size;
}

VolumeProfile volume_profile_for_range(const market::CandleSeries& s, std::uint64_t from, std::uint64_t to,
                                       const VpvrSettings& settings) {
  const std::uint64_t end = std::min<std::uint64_t>(to, s.size());
  // A size that is not finite (stored as null) means the default.
  const float tick = std::isfinite(settings.tick_size) ? settings.tick_size : VpvrSettings{}.tick_size;
  if (from >= end) return volume_profile_new(std::max(tick, kEps));
  float rh;
  if (settings.fixed_ticks) {
    rh = tick;
  } else {
    float hi = -std::numeric_limits<float>::infinity();
    float lo = std::numeric_limits<float>::infinity();
    for (std::uint64_t i = from; i < end; ++i) {
      if (s.high[i] > hi) hi = s.high[i];
      if (s.low[i] < lo) lo = s.low[i];
    }
    // At least 20 rows are used even if fewer are set. A range of 10 with row_count 50 gives rows
    // of 0.2. A flat range gives a height below kEps, which volume_profile_new raises again.
    rh = std::max(hi - lo, kEps) / static_cast<float>(std::max<std::uint32_t>(settings.row_count, 20));
  }
  VolumeProfile p = volume_profile_new(rh);
  for (std::uint64_t i = from; i < end; ++i) {
    const float o = s.open[i], h = s.high[i], l = s.low[i], c = s.close[i], v = s.volume[i];
    // Each eighth of the range is sampled at its middle: low 100 and high 108 give 100.5, 101.5
    // and so on to 107.5, each with v / 8. A bar that closes at its open counts as buying.
    const float slice = std::max(h - l, kEps) * 0.125f;
    const bool buy = o <= c;
    const float part = v * 0.125f;
    for (int j = 0; j < 8; ++j) {
      const float price = (static_cast<float>(j) + 0.5f) * slice + l;
      VolumeProfileLevel& lv = p.levels[level_of(price, p.row_height)];
      if (buy)
        lv.buy += part;
      else
        lv.sell += part;
    }
    p.total += v;
  }
  volume_profile_finish(p);
  return p;
}

void volume_profile_finish(VolumeProfile& p) {
  if (p.levels.empty()) return;
  float best = 0.0f;
  for (const auto& [price, l] : p.levels) {
    const float vol = l.buy + l.sell;
    // The strict comparison over ascending prices lets the lowest price win a tie. Without any
    // positive volume poc keeps its earlier value.
    if (vol > best) {
      best = vol;
      p.poc = price;
    }
  }
  std::vector<float> prices;
  std::vector<float> vols;
  prices.reserve(p.levels.size());
  vols.reserve(p.levels.size());
  for (const auto& [price, l] : p.levels) {
    prices.push_back(price);
    vols.push_back(l.buy + l.sell);
  }
  const std::size_t n = prices.size();
  std::size_t pos = 0;
  while (pos < n && prices[pos] < p.poc) ++pos;
  pos = std::min(pos, n - 1);
  std::size_t lo = pos;
  std::size_t hi = pos;
  float acc = 0.0f;
  if (auto it = p.levels.find(p.poc); it != p.levels.end()) acc = it->second.buy + it->second.sell;
  const float target = p.total * 0.7f;
  // Grows the area from the point of control by the larger neighbour, upwards on a tie. Volumes
  // 10, 20, 40, 20, 10 have a target of 70: 40 grows up to 60, then down to 80, so the top and
  // bottom rows stay out. At the upper edge only lower rows are taken, and the break ends the loop
  // if the rows run out first.
  while (acc < target) {
    const bool has_above = hi + 1 < n;
    if (!has_above) {
      if (lo == 0) break;
      --lo;
      acc += vols[lo];
      continue;
    }
    if (lo > 0 && vols[lo - 1] > vols[hi + 1]) {
      --lo;
      acc += vols[lo];
    } else {
      ++hi;
      acc += vols[hi];
    }
  }
  p.val = prices[lo];
  p.vah = prices[hi];
}

}  // namespace korvane::chart_types
