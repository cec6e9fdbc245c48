/*
 * Divides a tab's area by taking off the fixed sidebar and axis strips and then the indicator
 * panes, leaving the main plot or a "too small" result.
 */
#include "korvane-app/chart/layout.h"

#include <algorithm>

#include "korvane-core/market/symbols.h"

namespace korvane::chart {

ChartLayout compute_chart_layout(Rect area, std::span<const IndicatorPaneState> panes, bool show_sidebar,
                                 bool volume_setting, float vol_pane_h, std::string_view symbol) {
  ChartLayout l;
  l.area = area;
  const float W = area.width(), H = area.height();
  std::string_view cls = market::asset_class_of_symbol(symbol);
  l.volume_on = volume_setting && vol_pane_h > 0.0f && cls != "Forex" && cls != "Commodity";
  l.sidebar_width = W >= 178.0f && show_sidebar ? kSidebarWidth : 0.0f;
  const float plot_w = std::max(W - kPriceAxisWidth - l.sidebar_width, 0.0f);
  const float plot_h = std::max(H - kTimeAxisHeight, 0.0f);
  float sub = 0.0f;
  if (!panes.empty()) {
    for (const IndicatorPaneState& p : panes) sub += p.height + 5.0f;
    // Sub-panes show all together or not at all: with plot_h 300, two 100-point panes need 210 and
    // fit in 240, but three need 315, so sub becomes 0 and the main plot takes the full 300.
    if (!(sub > 0.0f && std::max(plot_h - 60.0f, 0.0f) >= sub)) sub = 0.0f;
  }
  l.sub_panes_height = sub;
  const float main_h = std::max(plot_h - sub, 0.0f);
  if (plot_w < 80.0f || main_h < 60.0f) {
    l.too_small = true;
    return l;
  }
  l.plot = {area.left + l.sidebar_width, area.top, area.left + l.sidebar_width + plot_w, area.top + main_h};
  return l;
}

}  // namespace korvane::chart
