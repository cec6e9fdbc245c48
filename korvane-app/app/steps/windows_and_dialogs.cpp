// Windows and dialogs: the tool windows and dialogs plug in here; nothing is done until that module exists.
#include <imgui.h>

#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_windows_and_dialogs(App& app, FrameContext&) {
  // The workspace dialogs ("Save Workspace", "Manage Workspaces"), outcomes applied after each.
  WorkspacesState& w = app.workspaces;
  AppChartStates charts(w.chart_states);
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  workspaces::show_workspace_dialogs(w.model, charts, w.save_dialog, w.manage_dialog, app.ui.theme, app.ui.language,
                                     enter, escape);
}

}  // namespace korvane::app
