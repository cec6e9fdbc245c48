#pragma once
// What the chart's drawing UI keeps between frames beside the DrawingState: the pending press
// of the Select tool, the freehand stroke in progress, the paint cache, the floating toolbar's
// and the object tree's window state. Lives in memory only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/drawing_tools/paint_cache.h"

struct ImGuiContext;

namespace korvane::chart::drawing_tools {

struct DrawingUiState {
  std::optional<Point> pending_press;
  bool stroking = false;
  DrawingPaintCache paint_cache;
  std::string last_symbol;  // the symbol whose drawings are loaded

  bool drawing_toolbar_enabled = false;
  std::optional<Point> toolbar_pos;                // top-left of the floating toolbar
  std::optional<drawing::ShapeId> toolbar_target;  // the drawing it was placed at
  std::optional<drawing::ColorRgba> color_backup;  // put back when the colour popup closes unchosen
  std::optional<Rect> floating_toolbar_rect;
  std::optional<Rect> toolbar_tree_button;
  std::optional<Rect> sidebar_tree_button;
  bool object_tree_open = false;
  std::optional<Point> object_tree_pos;
  // The GUI frame in which a hotkey already ran the drawing keys (undo, redo, delete).
  const ImGuiContext* hotkey_context = nullptr;
  int hotkey_frame = -1;
  // The last GUI frame in which the pointer was over the plot (the drawing keys act only then).
  const ImGuiContext* pointer_over_context = nullptr;
  int pointer_over_frame = -1;
  // Counted by the drawing layer and taken by the frame statistics (then back to 0).
  std::uint32_t layer_runs = 0;
  std::chrono::nanoseconds layer_time{0};
};

}  // namespace korvane::chart::drawing_tools
