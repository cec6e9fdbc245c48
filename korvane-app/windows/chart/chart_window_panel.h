#pragma once
// The Chart panel's body: the chart window's toolbar and popups, the chart itself with its
// drawings and trading layers, from the chart services of its panel context.

namespace korvane::panels {
struct PanelContext;
}

namespace korvane::windows {

void draw_chart_window_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
