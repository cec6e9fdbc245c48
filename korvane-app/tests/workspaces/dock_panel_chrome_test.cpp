/*
 * Checks the pop-out button in a panel's header by clicking it with a simulated mouse. Each frame
 * draws one header row over a workspace state that outlives the frame, and a click shows up as an
 * entry in its pop-out queue. Nothing here empties that queue, so its length tells how many clicks
 * were taken.
 */
#include <gtest/gtest.h>

#include "korvane-app/workspaces/dock_panel_chrome.h"
#include "testing/gui/headless_gui.h"

namespace korvane::workspaces {
namespace {

TEST(PanelHeader, PopOutQueuesOnceAndFloatingPanelsShowNoButton) {
  korvane::testing::HeadlessGui gui{ImVec2(600, 200)};
  WorkspaceState ws = startup_workspace_state();
  FullscreenState fullscreen;
  linking::LinkState links;
  const ui::ThemeColors theme = ui::default_theme();
  const docking::PanelId positions = docking::panel(docking::PanelKind::Positions);
  ImVec2 header_min{}, header_max{};
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 200));
    ImGui::Begin("panel");
    DockContext dock{ws, fullscreen};
    dock.theme = &theme;
    // Taken before the row is drawn, as drawing moves the cursor on.
    header_min = ImGui::GetCursorScreenPos();
    panel_header_row("Positions", 3, positions, dock, links, "positions");
    header_max = ImVec2(header_min.x + ImGui::GetContentRegionAvail().x, header_min.y + ImGui::GetFrameHeight());
    ImGui::End();
  };
  gui.run_frame(body);
  // The pop-out square sits 16 + 4 from the right edge.
  const ImVec2 pop(header_max.x - 16 - 4 - 9, (header_min.y + header_max.y) * 0.5f);
  gui.mouse_move(pop);
  // Press and release fall in separate frames, so the button sees a whole click.
  gui.mouse_button(0, true);
  gui.run_frame(body);
  gui.mouse_button(0, false);
  gui.run_frame(body);
  ASSERT_EQ(ws.pop_out_requests, std::vector<docking::PanelId>{positions});

  // With the panel listed as floating, the same click in the same place must add nothing, and the
  // queue stays at one.
  ws.floating_panels.push_back(FloatingPanel{.panel = positions});
  gui.mouse_button(0, true);
  gui.run_frame(body);
  gui.mouse_button(0, false);
  gui.run_frame(body);
  EXPECT_EQ(ws.pop_out_requests.size(), 1u);
}

}  // namespace
}  // namespace korvane::workspaces
