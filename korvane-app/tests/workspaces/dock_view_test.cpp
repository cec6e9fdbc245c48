#include "korvane-app/workspaces/dock_view.h"

#include <gtest/gtest.h>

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
  DockContext ctx{ws, fs, ui::Language::English, &theme, {}, PanelId::none(), std::nullopt};
  std::vector<PanelId> drawn;

  Fixture() {
    ctx.fallback_body = [this](const PanelId& p) { drawn.push_back(p); };
  }
  void draw(uint64_t workspace, bool escape, ImVec2 mouse = {-1, -1}) {
    drawn.clear();
    gui.mouse_move(mouse);
    gui.frame([&](ImDrawList*) { draw_workspace_dock(ctx, ws.tabs[0].dock, false, workspace, "dock", escape); });
  }
};

TEST(DockViewTest, FullscreenBelongsToOneWorkspace) {
  Fixture f;
  const PanelId tape = panel(PanelKind::Tape, 0);
  f.fs.panel = tape;  // requested while no workspace was drawn
  f.draw(5, false);
  EXPECT_EQ(f.fs.workspace, 5u);
  EXPECT_GT(f.drawn.size(), 1u);  // the request is bound at the end of the draw
  f.draw(5, false);
  EXPECT_EQ(f.drawn, std::vector<PanelId>{tape});
  f.draw(6, true);  // Escape in another workspace changes nothing
  EXPECT_EQ(f.fs.panel, tape);
  EXPECT_GT(f.drawn.size(), 1u);
  f.draw(5, true);
  EXPECT_TRUE(f.fs.panel.is_none());
  EXPECT_FALSE(f.fs.workspace);
  EXPECT_FALSE(f.fs.drawing_workspace);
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
