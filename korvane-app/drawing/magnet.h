#pragma once
// The magnet (the pointer snapped onto the open, high, low or close of the nearest bar), the
// default risk/reward box of a new position and the default phases of a Wyckoff schematic.

#include <cstdint>
#include <span>
#include <vector>

#include "korvane-app/drawing/geometry.h"
#include "korvane-app/drawing/shape.h"

namespace korvane::drawing {

// The candle columns the drawing tools read (one row per bar).
struct SeriesColumns {
  std::span<const std::int64_t> time;
  std::span<const float> open, high, low, close;
  std::size_t rows() const { return time.size(); }
};

struct MagnetResult {
  WorldPoint point;
  bool snapped = false;
};

// Snaps within 0.6 bar of an existing bar's centre and 10 points of one of its values.
MagnetResult magnet_snap(const WorldPoint& w, const SeriesColumns& series, const ChartViewport& v);

Shape default_position_shape(bool is_short, const WorldPoint& q, const ChartViewport& v, const ShapeStyle& style);

std::vector<WyckoffPhase> default_accumulation_phases(const WorldPoint& p1, const WorldPoint& p2);
std::vector<WyckoffPhase> default_distribution_phases(const WorldPoint& p1, const WorldPoint& p2);

}  // namespace korvane::drawing
