// Click-to-chart routing: every queued symbol becomes a new chart in the first unlocked
// workspace (the active one when it is unlocked), joining the request's link group.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_click_to_chart(App& app, FrameContext&) {
  WorkspacesState& w = app.workspaces;
  if (w.click_to_chart_requests.empty()) return;
  live_market::ChartWindows& charts = app.charts.windows;
  const uint32_t largest = charts.empty() ? 0 : charts.rbegin()->first;
  for (const workspaces::NewChartFromClick& c :
       workspaces::apply_click_to_chart_requests(w.model, largest, w.click_to_chart_requests)) {
    chart::ChartWindowState s = chart::new_chart_window_state_for_symbol(c.symbol);
    s.view.link_group = c.link_group;
    charts.insert_or_assign(c.chart_id, std::move(s));
    if (c.link_group) linking::link_group_add_member(w.links, *c.link_group, c.chart_id);
  }
}

}  // namespace korvane::app
