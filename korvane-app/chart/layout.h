// Geometry of one chart tab: drawing sidebar on the left, main plot, indicator sub-panes
// below it, the 24-point time axis at the bottom and the 58-point price axis on the right.
#pragma once

#include <span>
#include <string_view>

#include "korvane-app/chart/chart_view_state.h"

namespace korvane::chart {

inline constexpr float kPriceAxisWidth = 58.0f;
inline constexpr float kTimeAxisHeight = 24.0f;
inline constexpr float kSidebarWidth = 40.0f;

struct ChartLayout {
  Rect area;               // the tab area left after the banner
  bool too_small = false;  // "Panel too small": nothing else is laid out
  float sidebar_width = 0;
  Rect plot;                   // main pane without axes, sidebar and sub-panes
  float sub_panes_height = 0;  // 0 when the panes do not fit this frame
  bool volume_on = false;
  Rect price_axis() const { return {plot.right, plot.top, plot.right + kPriceAxisWidth, plot.bottom}; }
  float time_axis_top() const { return plot.bottom + sub_panes_height; }
};

ChartLayout compute_chart_layout(Rect area, std::span<const IndicatorPaneState> panes, bool show_sidebar,
                                 bool volume_setting, float vol_pane_h, std::string_view symbol);

}  // namespace korvane::chart
