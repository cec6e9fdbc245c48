#pragma once
// Hit testing (handles first, then bodies, topmost first), moving one handle or a whole
// drawing, and the per-frame press, hover, click and drag steps of the Select tool.

#include <optional>

#include "korvane-app/drawing/drawing_state.h"
#include "korvane-app/drawing/geometry.h"

namespace korvane::drawing {

inline constexpr float kHandleRadius = 9.0f;
inline constexpr float kLineTolerance = 12.0f;
inline constexpr float kPointTolerance = 18.0f;

std::optional<HandleRef> hit_test_handles(const DrawingState& state, ScreenPoint p, ScreenPoint pane_min,
                                          const ChartViewport& v);
std::optional<ShapeId> hit_test_shape_bodies(const DrawingState& state, const WorldPoint& w, ScreenPoint pane_min,
                                             const ChartViewport& v);

bool drawing_pointer_pressed(DrawingState& state, ScreenPoint p, ScreenPoint pane_min, const ChartViewport& v);
bool update_drawing_hover(DrawingState& state, ScreenPoint p, ScreenPoint pane_min, const ChartViewport& v);
void select_drawing_at(DrawingState& state, ScreenPoint p, ScreenPoint pane_min, const ChartViewport& v);
bool drag_drawing_update(DrawingState& state, ScreenPoint p, ScreenPoint pane_min, const ChartViewport& v);

bool set_shape_handle(Shape& shape, std::size_t k, const WorldPoint& s);
bool translate_shape(Shape& shape, double dx, float dp);

}  // namespace korvane::drawing
