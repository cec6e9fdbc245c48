// Central area: the dock of the active workspace, or its fullscreen panel alone, between the
// workspace strip and the status bar.
#include <imgui.h>

#include "korvane-app/app/panel_settings.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

namespace {
constexpr float kStripHeight = 28.0f;
constexpr float kStatusBarHeight = 20.0f;
}  // namespace

void step_central_area(App& app, FrameContext&) {
  // Before any dock draws (the floating windows draw after this step).
  seed_new_panels(app);
  WorkspacesState& w = app.workspaces;
  workspaces::LiveTab* tab = w.model.active_tab();
  if (!tab) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float top = vp->Pos.y + ImGui::GetFrameHeight() + kStripHeight;
  ImGui::SetNextWindowPos({vp->Pos.x, top});
  ImGui::SetNextWindowSize({vp->Size.x, std::max(vp->Size.y - (top - vp->Pos.y) - kStatusBarHeight, 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, 0u);
  const bool visible =
      ImGui::Begin("##central_area", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (visible) {
    workspaces::DockContext ctx = dock_context(app);
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    workspaces::draw_workspace_dock(ctx, tab->dock, tab->locked, tab->id, "korvane_main_dock", escape);
    keep_active_panel(app, ctx);
  }
  ImGui::End();
}

}  // namespace korvane::app
