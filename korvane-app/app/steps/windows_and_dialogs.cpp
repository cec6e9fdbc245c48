// Windows and dialogs: the workspace dialogs, the About and keyboard shortcuts windows, and the
// first-run tour over everything.
#include <imgui.h>

#include "korvane-app/app/admin_console.h"
#include "korvane-app/app/alert_windows.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/scripts_actions.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/scripts/scripts_window.h"
#include "korvane-app/ui/onboarding.h"
#include "korvane-app/windows/about/about_window.h"
#include "korvane-app/windows/shortcuts/shortcuts_window.h"

namespace korvane::app {

void step_windows_and_dialogs(App& app, FrameContext& frame) {
  // The workspace dialogs ("Save Workspace", "Manage Workspaces"), outcomes applied after each.
  WorkspacesState& w = app.workspaces;
  AppChartStates charts(app.charts.windows);
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  workspaces::show_workspace_dialogs(w.model, charts, w.save_dialog, w.manage_dialog, app.ui.theme, app.ui.language,
                                     enter, escape);
  windows::show_about_window(app.chrome.about, app.ui.theme, app.chrome.about_logo_loader);
  windows::show_keyboard_shortcuts_window(app.chrome.shortcuts, app.ui.theme);
  show_profile_window(app);
  show_admin_console(app);
  // The Scripts window, then its requests carried out in the same frame.
  const scripts::ScriptsWindowOut scripts_out =
      scripts::scripts_window(app.chrome.scripts, {app.ui.language, app.clock->now_wall(), bundle_open_dialog(app)});
  if (process_scripts_ui_actions(app, frame.now()).quit) app.chrome.quit_requested = true;
  if (scripts_out.busy) frame.request_repaint_after(std::chrono::milliseconds(100));
  ui::onboarding_tour_overlay(app.chrome.onboarding, app.ui.language, app.ui.theme);
  draw_alert_windows(app, frame);
}

}  // namespace korvane::app
