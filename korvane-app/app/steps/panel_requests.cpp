// Panel requests: send-to-monitor, then close, then pop-out; each queue is taken whole.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_panel_requests(App& app, FrameContext&) {
  WorkspacesState& w = app.workspaces;
  workspaces::apply_send_to_monitor_requests(w.model);
  for (const docking::PanelId& p : workspaces::apply_close_requests(w.model))
    if (w.fullscreen.panel == p) w.fullscreen.end();
  workspaces::apply_pop_out_requests(w.model);
}

}  // namespace korvane::app
