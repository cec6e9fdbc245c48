#include "korvane-app/workspaces/dock_view.h"

#include <gtest/gtest.h>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/panels/window_states.h"
#include "testing/gui/headless_gui.h"

namespace korvane::workspaces {
namespace {

using docking::chart_panel;
using docking::panel;

TEST(DockViewTest, TabTitles) {
  EXPECT_EQ(tab_title(panel(PanelKind::Dom, 3), ui::Language::German), "DOM");
  EXPECT_EQ(tab_title(panel(PanelKind::Tape, 0), ui::Language::German), "Zeiten & Umsätze");
  EXPECT_EQ(tab_title(panel(PanelKind::Screener), ui::Language::German), "Screener");
  EXPECT_EQ(tab_title(panel(PanelKind::Positions), ui::Language::French), "Positions");
  EXPECT_EQ(tab_title(chart_panel(7), ui::Language::English), "Chart");
  EXPECT_NE(tab_title(panel(PanelKind::Dom, 0), ui::Language::Arabic), "DOM");
}

struct Fixture {
  korvane::testing::HeadlessGui gui{ImVec2(1000, 700)};
  WorkspaceState ws = startup_workspace_state();
  FullscreenState fs;
  ui::ThemeColors theme{};
  DockContext ctx{ws, fs, ui::Language::English, &theme, PanelId::none(), std::nullopt};

  void draw(uint64_t workspace, bool escape, ImVec2 mouse = {-1, -1}) {
    gui.mouse_move(mouse);
    gui.frame([&](ImDrawList*) { draw_workspace_dock(ctx, ws.tabs[0].dock, false, workspace, "dock", escape); });
  }
  // The panel whose body is under `at` once the workspace's dock has settled there.
  PanelId shown_at(uint64_t workspace, ImVec2 at) {
    draw(workspace, false, at);
    ctx.active_panel = PanelId::none();
    draw(workspace, false, at);
    return ctx.active_panel;
  }
};

TEST(DockViewTest, FullscreenBelongsToOneWorkspace) {
  Fixture f;
  const PanelId tape = panel(PanelKind::Tape, 0);
  const ImVec2 chart_area(100, 200);  // chart 1's body in the default layout
  ASSERT_EQ(f.shown_at(5, chart_area), chart_panel(1));
  f.fs.panel = tape;  // requested with no workspace yet
  f.ctx.active_panel = PanelId::none();
  f.draw(5, false, chart_area);
  EXPECT_EQ(f.fs.workspace, 5u);
  EXPECT_EQ(f.ctx.active_panel, chart_panel(1));  // the request is bound at the end of the draw
  EXPECT_EQ(f.shown_at(5, chart_area), tape);
  f.draw(6, true);  // Escape in another workspace changes nothing
  EXPECT_EQ(f.fs.panel, tape);
  EXPECT_EQ(f.shown_at(6, chart_area), chart_panel(1));
  f.draw(5, true);
  EXPECT_TRUE(f.fs.panel.is_none());
  EXPECT_FALSE(f.fs.workspace);
  EXPECT_FALSE(f.fs.drawing_workspace);
}

// A registry window's header gets the dock's controls: its pop-out button queues the panel.
TEST(DockViewTest, RegistryPanelHeadersCarryTheDockControls) {
  Fixture f;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  linking::LinkState links;
  f.ctx.services = &services;
  f.ctx.window_states = &states;
  f.ctx.requests = &sink;
  f.ctx.links = &links;
  const PanelId positions = panel(PanelKind::Positions);
  f.ws.tabs[0].dock = docking::DockState::with_tabs({positions});
  f.draw(1, false);
  // Click along the header row from the right edge until the pop-out button takes a click.
  for (float x = 998; x > 880 && f.ws.pop_out_requests.empty(); x -= 3) {
    for (float y = 4; y < 80; y += 4) {
      f.gui.mouse_move({x, y});
      f.gui.mouse_button(0, true);
      f.draw(1, false, {x, y});
      f.gui.mouse_button(0, false);
      f.draw(1, false, {x, y});
      if (!f.ws.pop_out_requests.empty()) break;
    }
  }
  EXPECT_EQ(f.ws.pop_out_requests, std::vector<PanelId>{positions});
}

TEST(DockViewTest, HoveringABodyMakesItActive) {
  Fixture f;
  f.draw(1, false);
  // Chart 1 fills the top-left of the default layout; Time & Sales sits below it.
  f.draw(1, false, {100, 200});
  EXPECT_EQ(f.ctx.active_panel, chart_panel(1));
  EXPECT_EQ(f.ctx.active_chart, 1u);
  f.draw(1, false, {100, 650});
  EXPECT_EQ(f.ctx.active_panel, panel(PanelKind::Tape, 0));
  EXPECT_EQ(f.ctx.active_chart, 1u);
}

}  // namespace
}  // namespace korvane::workspaces
