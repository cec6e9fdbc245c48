#pragma once
// Chart-to-screen mapping of one pane and its inverse for the pointer, rotated rectangle
// corners, the editable handles of each drawing kind and freehand stroke splitting.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "korvane-app/drawing/shape.h"
#include "korvane-renderer/chart_viewport.h"

namespace korvane::drawing {

using renderer::ChartViewport;

struct ScreenPoint {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const ScreenPoint&) const = default;
};

// Pane price-area height: the volume band taken off when the overlay is on.
float drawing_price_height(const ChartViewport& v);
float drawing_price_to_y(float price, float pane_min_y, const ChartViewport& v);
float drawing_bar_to_x(double candle_idx, float pane_min_x, const ChartViewport& v);
ScreenPoint world_to_screen(const WorldPoint& p, ScreenPoint pane_min, const ChartViewport& v);
WorldPoint pointer_to_world(ScreenPoint pointer, ScreenPoint pane_min, const ChartViewport& v);
std::array<ScreenPoint, 4> rotated_rect_corners(const WorldPoint& p1, const WorldPoint& p2, float angle_deg,
                                                ScreenPoint pane_min, const ChartViewport& v);

// Handle points in a fixed order per kind; a handle's index is its position here. Handles of
// horizontal kinds carry 0 as their x, of vertical kinds 0 as their price.
std::vector<WorldPoint> shape_handles(const Shape& shape);
bool handle_ignores_x(ShapeKind kind);  // HorizontalLine, HorizontalChannel
bool handle_ignores_y(ShapeKind kind);  // VerticalLine, AnchoredNote

// Runs of consecutive points split at the break indices (repeated, decreasing or out of
// range breaks skipped); none for no points.
std::vector<std::span<const WorldPoint>> split_strokes(std::span<const WorldPoint> points,
                                                       std::span<const std::uint64_t> breaks);

}  // namespace korvane::drawing
