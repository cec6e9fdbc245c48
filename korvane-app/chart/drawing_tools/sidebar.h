#pragma once
// The drawing sidebar: the strip of tool buttons at the left edge of a chart (Select, the
// fourteen tool categories with their flyouts, undo, redo and the object tree button).

#include <cstdint>
#include <span>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/drawing/drawing_state.h"
#include "korvane-app/ui/icons.h"

namespace korvane::chart::drawing_tools {

struct DrawingCategory {
  const char* id;
  std::uint16_t title_key;
  bool separator_after;
  ui::Icon icon;
  std::span<const drawing::DrawingTool> tools;
};

std::span<const DrawingCategory> drawing_categories();
ui::Icon drawing_tool_icon(drawing::DrawingTool tool);
// The shortcut shown after a tool's label in its flyout ("H", "V"), empty when none.
const char* drawing_tool_shortcut(drawing::DrawingTool tool);
// Button height for a sidebar column of the given height.
float sidebar_button_size(float column_height);
// Picks a tool for the chart (presets the default text, enables the floating toolbar).
void set_chart_drawing_tool(ChartWindowState& w, drawing::DrawingTool tool);

void drawing_sidebar(const Rect& column, ChartWindowState& w, std::uint32_t chart_id, ui::ThemeColors& theme);

}  // namespace korvane::chart::drawing_tools
