// Floating windows: every floating workspace and panel in its native window, then the
// return requests and the floating workspaces' requests.
#include <imgui.h>

#include "korvane-app/app/steps/steps.h"
#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/workspaces/floating_windows.h"

namespace korvane::app {

void step_floating_windows(App& app, FrameContext& frame) {
  WorkspacesState& w = app.workspaces;
  if (w.model.floating.empty() && w.model.floating_panels.empty() && w.model.return_requests.empty()) return;
  AppChartStates charts(app.charts.windows);
  workspaces::DockContext ctx = dock_context(app);
  // Without a shell (headless) the windows are drawn inside the main window.
  shell::FrameContext headless(frame.gui(), frame.now());
  shell::FrameContext& sf = frame.shell() ? *frame.shell() : headless;
  const ui::ThemeColors& theme = app.ui.theme;
  const ui::Language lang = app.ui.language;
  workspaces::show_floating_windows(ctx, charts, sf,
                                    [&](ImGuiContext* gui) { ui::apply_theme_style(theme, lang, gui); });
  keep_active_panel(app, ctx);
}

}  // namespace korvane::app
