/*
 * Turns weights into rectangles in one greedy pass. treemap_layout scales the weights to areas,
 * sorts them from large to small and adds items to a row as long as worst_ratio does not get
 * worse. Otherwise layout_row fixes the row's place and returns the free rectangle in which the
 * next row starts.
 */
#include "korvane-app/windows/sector_heatmap/treemap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane::windows {

double worst_ratio(std::span<const double> areas, double w) {
  double s = 0, hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
  for (double a : areas) {
    s += a;
    hi = std::max(hi, a);
    lo = std::min(lo, a);
  }
  if (!(s > 0)) return std::numeric_limits<double>::infinity();
  const double w2 = w * w, s2 = s * s;
  // Areas 6 and 2 along a side of 4 form a strip 2 thick with items 3 and 1 long: the ratios are
  // 1.5 and 2, so the result is 2.
  return std::max(hi * w2 / s2, s2 / (w2 * lo));
}

TreemapRect layout_row(std::span<const TreemapRowEntry> row, const TreemapRect& free,
                       std::vector<TreemapRect>& results) {
  double s = 0;
  for (const TreemapRowEntry& e : row) s += e.area;
  // A row without area leaves the free space as it is and avoids dividing by a thickness of 0.
  if (!(s > 0)) return free;
  const double w = free.width(), h = free.height();
  TreemapRect left = free;
  if (h >= w) {
    // A strip across the top, items left to right.
    const double q = s / w;
    // The cap keeps rounding from pushing the strip past the free rectangle.
    const float t = static_cast<float>(std::isnan(q) ? h : std::min(q, h));
    float x = free.min_x;
    for (const TreemapRowEntry& e : row) {
      const float len = static_cast<float>(e.area / static_cast<double>(t));
      results[e.index] = {x, free.min_y, x + len, free.min_y + t};
      x += len;
    }
    left.min_y = free.min_y + t;
  } else {
    // A column at the left, items top to bottom.
    const double q = s / h;
    const float t = static_cast<float>(std::isnan(q) ? w : std::min(q, w));
    float y = free.min_y;
    for (const TreemapRowEntry& e : row) {
      const float len = static_cast<float>(e.area / static_cast<double>(t));
      results[e.index] = {free.min_x, y, free.min_x + t, y + len};
      y += len;
    }
    left.min_x = free.min_x + t;
  }
  return left;
}

std::vector<TreemapRect> treemap_layout(std::span<const double> weights, const TreemapRect& target) {
  const double width = target.width(), height = target.height();
  if (weights.empty() || !(width > 0) || !(height > 0)) return {};
  double total = 0;
  for (double wt : weights)
    if (wt > 0) total += wt;
  std::vector<TreemapRect> results(weights.size(), TreemapRect{target.min_x, target.min_y, target.min_x, target.min_y});
  if (!(total > 0)) return results;
  std::vector<TreemapRowEntry> items;
  items.reserve(weights.size());
  // Weights 3 and 1 on 8 by 4 become areas 24 and 8: a column 6 wide, then the remaining 2 by 4.
  const double scale = height * width / total;
  for (std::size_t i = 0; i < weights.size(); ++i)
    if (weights[i] > 0) items.push_back({i, weights[i]});
  // Stable, so equal weights keep their input order; each item carries its index to find its
  // result slot.
  std::stable_sort(items.begin(), items.end(),
                   [](const TreemapRowEntry& a, const TreemapRowEntry& b) { return a.area > b.area; });
  for (TreemapRowEntry& e : items) e.area *= scale;

  TreemapRect free = target;
  std::vector<TreemapRowEntry> row;
  std::vector<double> areas, with_next;
  std::size_t p = 0;
  while (p < items.size()) {
    const double fw = free.width(), fh = free.height();
    const double w = std::isnan(fw) ? fh : std::min(fw, fh);
    if (w <= 0) break;
    // A row's first item goes in untested, so every row makes progress.
    if (row.empty()) {
      row.push_back(items[p++]);
      continue;
    }
    areas.clear();
    for (const TreemapRowEntry& e : row) areas.push_back(e.area);
    with_next = areas;
    with_next.push_back(items[p].area);
    const double after = worst_ratio(with_next, w), before = worst_ratio(areas, w);
    // A NaN comparison counts as "not worse", like a tie.
    if (!(after > before)) {
      row.push_back(items[p++]);
    } else {
      // The item at p is not consumed; it opens the next row.
      free = layout_row(row, free, results);
      row.clear();
    }
  }
  // The last row has no next item to close it.
  if (!row.empty()) layout_row(row, free, results);
  return results;
}

}  // namespace korvane::windows
