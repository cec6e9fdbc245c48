/*
 * Runs whole frames against a headless GUI and a fake window host and checks how panels and
 * workspaces float, move and dock back. Requests are queued in `ws` before a frame and take effect
 * within it, while moves and closes are made on the host between frames and picked up by the next
 * one. After each frame the live workspace is turned into JSON text, so a test can compare the
 * windows, the state and the stored form at the same moment.
 */
#include "korvane-app/workspaces/floating_windows.h"

#include <gtest/gtest.h>

#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/tests/docking/tree_text.h"
#include "korvane-app/tests/workspaces/fake_charts.h"
#include "korvane-app/workspaces/floating.h"
#include "korvane-core/kit/json_writer.h"
#include "testing/gui/headless_gui.h"

namespace korvane::workspaces {
namespace {

using docking::panel;
using docking::testing::dock_text;

const PanelId kPositions = panel(PanelKind::Positions);

// The main window and its floating windows, one frame at a time, as the frame update runs them.
struct Terminal {
  korvane::testing::HeadlessGui main{ImVec2(1280, 800)};
  korvane::testing::HeadlessWindows host{shell::Rect{0, 0, 1280, 800}};
  testing::FakeCharts charts;
  WorkspaceState ws = startup_workspace_state();
  FullscreenState fullscreen;
  ui::ThemeColors theme{};
  // Declared after ws, fullscreen and theme because members are built in declaration order and
  // this initialiser uses all three.
  DockContext ctx{ws, fullscreen, ui::Language::English, &theme, PanelId::none(), std::nullopt};
  std::vector<std::string> saved;  // the live workspace as the state file would hold it after each frame

  Terminal() { charts.reset_to_defaults(); }

  // Requests are applied before anything is drawn, so a panel queued by a test has its window open
  // by the end of this same frame.
  void frame() {
    main.begin_frame();
    shell::FrameContext fc(main.ctx(), shell::FrameContext::Clock::now(), &host);
    apply_send_to_monitor_requests(ws);
    apply_pop_out_requests(ws);
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1280, 800});
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration);
    // The active index is read after the requests have run, since they may change the tabs.
    draw_workspace_dock(ctx, ws.tabs[ws.active].dock, ws.tabs[ws.active].locked, ws.tabs[ws.active].id, "dock", false);
    ImGui::End();
    show_floating_windows(ctx, charts, fc, {});
    main.end_frame();
    host.end_frame();
    // Taken last, so a close handled by show_floating_windows above is already in this frame's
    // text.
    saved.push_back(kit::to_json_text(state::live_workspace_to_value(live_workspace_record(ws))));
  }
};

TEST(FloatingWindowsTest, PanelPopsOutMovesAndDocksBack) {
  Terminal t;
  t.frame();
  const std::string before = dock_text(t.ws.tabs[0].dock);
  t.ws.pop_out_requests.push_back(kPositions);
  t.frame();
  const std::string key = floating_panel_key(kPositions);
  ASSERT_TRUE(t.host.is_open(key));
  EXPECT_EQ(t.host.title(key), "Positions");
  // Saved while it floats: in its dock, and with its window.
  EXPECT_NE(t.saved.back().find("\"floating_panels\":[{\"from_floating_workspace\":false,\"panel\":\"Positions\""),
            std::string::npos);
  // 960 is the width with no geometry remembered yet. operator[] adds an entry for an absent key,
  // so the value is compared, not mere presence.
  EXPECT_EQ(t.ws.window_geometries[kPositions].width, 960.0f);

  // Moving changes only the host; the next frame copies the new rectangle into window_geometries.
  t.host.move(key, {300, 200, 700, 500});
  t.frame();
  EXPECT_EQ(t.ws.window_geometries[kPositions], (SavedWindowGeometry{300, 200, 700, 500, false}));

  // The panel leaves floating_panels in the frame that sees the close, but the window is expected
  // gone only after one more frame.
  t.host.request_close(key);
  t.frame();
  EXPECT_TRUE(t.ws.floating_panels.empty());
  // Positions returns to its old group, but at the end and selected: the text up to that group is
  // kept, and "]))" closes the group and the two splits around it.
  EXPECT_EQ(dock_text(t.ws.tabs[0].dock),
            before.substr(0, before.find("[*Positions,Account]")) + "[Account,*Positions]))");
  EXPECT_NE(t.saved.back().find("Positions"), std::string::npos);
  t.frame();
  EXPECT_FALSE(t.host.is_open(key));

  // Popped out again, it reopens where it was left.
  t.ws.pop_out_requests.push_back(kPositions);
  t.frame();
  ASSERT_EQ(t.ws.floating_panels.size(), 1u);
  EXPECT_EQ(t.ws.floating_panels[0].position, (docking::Pos2{300, 200}));
  EXPECT_EQ(t.ws.floating_panels[0].width, 700.0f);
}

TEST(FloatingWindowsTest, ClosingAFloatingWorkspaceDocksItBack) {
  Terminal t;
  // A second tab is needed because float_workspace leaves a sole tab docked.
  new_workspace_tab(t.ws, t.charts);
  float_workspace(t.ws, 1);
  t.frame();
  // Copied now, as the floating entry is gone after the close; the same id must come back on the
  // tab.
  const uint64_t id = t.ws.floating.at(0).id;
  const std::string key = floating_workspace_key(id);
  ASSERT_TRUE(t.host.is_open(key));
  EXPECT_NE(t.saved.back().find("\"floating\":[{"), std::string::npos);
  t.host.request_close(key);
  t.frame();
  EXPECT_TRUE(t.ws.floating.empty());
  ASSERT_EQ(t.ws.tabs.size(), 2u);
  EXPECT_EQ(t.ws.tabs[1].id, id);
  EXPECT_EQ(t.ws.active, 1u);
  EXPECT_NE(t.saved.back().find("\"floating\":[]"), std::string::npos);
}

// Workspaces and panels have their smallest sizes; a panel sent to a monitor fills it, without
// decorations, while a popped-out one is an ordinary window.
TEST(FloatingWindowsTest, WindowsOpenWithTheirMinimumSizesAndMonitorFill) {
  Terminal t;
  new_workspace_tab(t.ws, t.charts);
  float_workspace(t.ws, 1);
  t.ws.pop_out_requests.push_back(kPositions);
  const PanelId account = panel(PanelKind::Account);
  // Put straight into floating_panels, without a request, so this frame opens both kinds of panel
  // window side by side.
  t.ws.floating_panels.push_back(monitor_placement(Monitor{"Display 2", 1, 1280, 0, 1920, 1080, false}, account));
  t.frame();
  struct Case {
    std::string key;
    int min_width, min_height;
    bool fill_monitor;
  } cases[] = {
      {floating_workspace_key(t.ws.floating.at(0).id), 480, 320, false},
      {floating_panel_key(kPositions), 320, 240, false},
      {floating_panel_key(account), 320, 240, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(t.host.is_open(c.key)) << c.key;
    const shell::NativeWindowOptions& o = t.host.options(c.key);
    EXPECT_EQ(o.min_width, c.min_width) << c.key;
    EXPECT_EQ(o.min_height, c.min_height) << c.key;
    EXPECT_EQ(o.fill_monitor, c.fill_monitor) << c.key;
  }
}

}  // namespace
}  // namespace korvane::workspaces
