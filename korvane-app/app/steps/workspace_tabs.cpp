// Workspace tab strip: a 28-point row under the menu bar; its requests are applied after it
// in the fixed order switch, new, duplicate, close, float.
#include <imgui.h>

#include "korvane-app/app/steps/steps.h"
#include "korvane-core/kit/color.h"

namespace korvane::app {

void step_workspace_tabs(App& app, FrameContext&) {
  WorkspacesState& w = app.workspaces;
  AppChartStates charts(app.charts.windows, terminal_symbol(app));
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float top = vp->Pos.y + ImGui::GetFrameHeight();  // below the main menu bar
  ImGui::SetNextWindowPos({vp->Pos.x, top});
  ImGui::SetNextWindowSize({vp->Size.x, 28.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6.0f, 4.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, kit::to_imu32(app.ui.theme.bg1));
  workspaces::StripRequests requests;
  if (ImGui::Begin("##workspace_strip", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse)) {
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    workspaces::workspace_tab_strip(w.model, charts, w.rename, requests, app.ui.theme, app.ui.language, enter, escape);
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  workspaces::apply_strip_requests(w.model, charts, requests);
}

}  // namespace korvane::app
