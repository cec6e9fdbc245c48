#pragma once
// Squarified treemap layout: rectangles whose areas follow the weights, packed in rows along
// the shorter free side. Pure: no state, no drawing.
#include <cstddef>
#include <span>
#include <vector>

namespace korvane::windows {

// Screen points, y downward: min is the top-left corner.
struct TreemapRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  friend bool operator==(const TreemapRect&, const TreemapRect&) = default;
};

// One rectangle per weight, in input order; weights that are not > 0 (or NaN) get the zero-size
// rectangle at the target's top-left corner. Empty for no weights or a target without area.
std::vector<TreemapRect> treemap_layout(std::span<const double> weights, const TreemapRect& target);

struct TreemapRowEntry {
  std::size_t index = 0;
  double area = 0;
};
// Places one row in the free rectangle (a strip across the top when it is at least as high as
// wide, else a column at the left) and returns what remains free.
TreemapRect layout_row(std::span<const TreemapRowEntry> row, const TreemapRect& free,
                       std::vector<TreemapRect>& results);
// The worst aspect ratio of the areas laid along a side of length w.
double worst_ratio(std::span<const double> areas, double w);

}  // namespace korvane::windows
