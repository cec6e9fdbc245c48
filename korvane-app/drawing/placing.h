#pragma once
// Turning pointer input into new drawings: clicks collected up to the tool's count, open-ended
// tools finished by a double-click, freehand strokes, and the live preview.

#include <optional>
#include <vector>

#include "korvane-app/drawing/drawing_state.h"
#include "korvane-app/drawing/geometry.h"

namespace korvane::drawing {

void drawing_click_place(DrawingState& state, ScreenPoint click, ScreenPoint pane_min, const ChartViewport& v);
// Builds the active tool's kind from the points (taken over), appends it and returns to Select.
void create_shape_from_points(DrawingState& state, std::vector<WorldPoint> points, std::vector<std::uint64_t> breaks);
void finish_open_placement(DrawingState& state);
void begin_freehand_stroke(DrawingState& state, const WorldPoint& first);
void append_freehand_point(DrawingState& state, ScreenPoint pointer, ScreenPoint pane_min, const ChartViewport& v);
// Release of a freehand stroke: creates the drawing from two or more points. Returns whether it did.
bool end_freehand_stroke(DrawingState& state);
std::optional<Shape> preview_shape_from_points(const DrawingState& state, const WorldPoint& pointer,
                                               const ChartViewport& v);

// The pointer's point for placing: the magnet's when it snapped, else the given one.
WorldPoint placement_point(const DrawingState& state, const WorldPoint& pointer);

}  // namespace korvane::drawing
