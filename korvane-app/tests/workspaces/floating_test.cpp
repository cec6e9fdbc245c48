/*
 * Exercises the request queues that move panels and whole workspaces between docks and windows of
 * their own. A test fills a queue on the workspace state, or a request struct, calls the matching
 * apply function, and compares the dock's text form and the list of floating items. Popping a
 * panel out records an anchor, which a later return uses to find its place again. Saving and
 * restoring build on the same steps, with a fake chart store supplying the new chart ids.
 */
#include "korvane-app/workspaces/floating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvane-app/tests/docking/tree_text.h"
#include "korvane-app/tests/workspaces/fake_charts.h"

namespace korvane::workspaces {
namespace {

using docking::chart_panel;
using docking::panel;
using docking::Side;
using docking::testing::dock_text;
using testing::FakeCharts;

// In most tests A is the neighbour that stays docked and P the panel that moves.
const PanelId A = panel(PanelKind::Positions);
const PanelId P = panel(PanelKind::Dom, 0);

// One tab whose dock is A | P side by side, A holding `share`.
WorkspaceState split_state(bool p_on_right, float share) {
  WorkspaceState ws;
  DockState d = DockState::with_tabs({p_on_right ? A : P});
  // The first leaf stays on the left and keeps `share`. With 0.3 and P on the left, P holds 0.3
  // and A 0.7, which is the anchor fraction the second case expects.
  docking::split_node(d.surfaces[0].tree, 0, Side::Right, share, {p_on_right ? P : A});
  ws.tabs.push_back(LiveTab{"W", d, false, std::nullopt, ws.take_workspace_id()});
  return ws;
}

TEST(FloatingTest, PopOutAnchorsAndReturnRebuildsSplit) {
  struct Case {
    bool p_on_right;
    float share;
    Side side;
    float fraction;
    std::string back;
  };
  // `side` is where P sat as seen from A, and `fraction` is A's share. The long number is the
  // float 0.3 printed in full; in the second case 1 - 0.7f comes back to that same float, so the
  // text matches exactly.
  const Case cases[] = {
      {true, 0.3f, Side::Right, 0.3f, "H0.30000001192092896([Positions],[Dom0])"},
      {false, 0.3f, Side::Left, 0.7f, "H0.30000001192092896([Dom0],[Positions])"},
  };
  for (const Case& c : cases) {
    WorkspaceState ws = split_state(c.p_on_right, c.share);
    ws.pop_out_requests.push_back(P);
    apply_pop_out_requests(ws);
    ASSERT_EQ(ws.floating_panels.size(), 1u);
    // This reference points into the list that the return empties, so it is read before that.
    const FloatingPanel& f = ws.floating_panels[0];
    EXPECT_EQ(f.anchor.neighbour, A);
    EXPECT_EQ(f.anchor.side, c.side);
    EXPECT_FLOAT_EQ(f.anchor.fraction, c.fraction);
    // No geometry is remembered for P here, so it gets the default width and no position.
    EXPECT_EQ(f.width, 960.0f);
    EXPECT_FALSE(f.position);
    EXPECT_EQ(dock_text(ws.tabs[0].dock), "[Positions]");
    // The layout collapsed, so the former leaf is gone: the split is rebuilt with the
    // neighbour keeping its share.
    ws.return_requests.push_back(P);
    apply_return_requests(ws);
    EXPECT_EQ(dock_text(ws.tabs[0].dock), c.back);
    EXPECT_TRUE(ws.floating_panels.empty());
  }
}

TEST(FloatingTest, ReturnIntoFormerLeafOrActiveWorkspace) {
  WorkspaceState ws;
  ws.tabs.push_back(
      LiveTab{"W", DockState::with_tabs({A, P, panel(PanelKind::News)}), false, std::nullopt, ws.take_workspace_id()});
  ws.pop_out_requests.push_back(P);
  apply_pop_out_requests(ws);
  // P shared its leaf with other tabs, so the leaf survives the pop-out and no neighbour has to be
  // recorded.
  EXPECT_EQ(ws.floating_panels[0].anchor.neighbour, PanelId::none());
  ws.return_requests = {P, P};  // "Dock" and the window's close in one frame
  apply_return_requests(ws);
  // The doubled request docks P once, at the end of its former leaf and as the active tab, marked
  // by the star.
  EXPECT_EQ(dock_text(ws.tabs[0].dock), "[Positions,News,*Dom0]");

  // Its workspace was closed meanwhile: the active tab's focused leaf takes it.
  ws.pop_out_requests.push_back(P);
  apply_pop_out_requests(ws);
  // The new tab is added before the old one goes, so index 0 is valid again once `active` is set.
  ws.tabs.push_back(LiveTab{"X", DockState::with_tabs({chart_panel(4)}), false, std::nullopt, ws.take_workspace_id()});
  ws.tabs.erase(ws.tabs.begin());
  ws.active = 0;
  ws.return_requests.push_back(P);
  apply_return_requests(ws);
  EXPECT_EQ(dock_text(ws.tabs[0].dock), "[Chart4,*Dom0]");
}

TEST(FloatingTest, PlacementsFromGeometryAndMonitors) {
  WorkspaceState ws = split_state(true, 0.5f);
  ws.monitors = {Monitor{"Display 1", 0, 0, 0, 1920, 1080, true}, Monitor{"Display 2", 1, 1920, 0, 1280, 1024, false}};
  ws.window_geometries[P] = SavedWindowGeometry{100, 50, 200, 900, false};
  FloatingPanel f = pop_out_placement(ws, P);
  // The remembered 200 is raised to the minimum width of 320, while the height of 900 is kept.
  EXPECT_EQ(f.width, 320.0f);
  EXPECT_EQ(f.height, 900.0f);
  EXPECT_EQ(f.position, (docking::Pos2{100, 50}));

  // The remembered monitor is gone: no position, or the primary monitor when it filled one.
  ws.window_geometries[P] = SavedWindowGeometry{5000, 0, 800, 600, false};
  EXPECT_FALSE(pop_out_placement(ws, P).position);
  ws.window_geometries[P] = SavedWindowGeometry{5000, 0, 800, 600, true};
  EXPECT_EQ(pop_out_placement(ws, P).position, (docking::Pos2{0, 0}));

  // Sizes and places that did not survive a save (null reads as NaN, 1e39 as infinity) fall back.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Without monitors there is none to be off, so the missing position below comes from the NaN and
  // infinite coordinates alone.
  ws.monitors.clear();
  ws.window_geometries[P] = SavedWindowGeometry{nan, inf, inf, -inf, false};
  f = pop_out_placement(ws, P);
  EXPECT_EQ(f.width, 320.0f);
  EXPECT_EQ(f.height, 240.0f);
  EXPECT_FALSE(f.position);
  ws.monitors = {Monitor{"Display 1", 0, 0, 0, 1920, 1080, true}, Monitor{"Display 2", 1, 1920, 0, 1280, 1024, false}};

  f = monitor_placement(ws.monitors[0], P);
  // The primary monitor gives up 48 of its height, 1080 - 48 = 1032, while the second keeps its
  // full 1024. A primary one 200 high would leave 152, which is raised to the minimum of 240.
  EXPECT_EQ(f.width, 1920.0f);
  EXPECT_EQ(f.height, 1032.0f);
  EXPECT_TRUE(f.fullscreen);
  f = monitor_placement(ws.monitors[1], P);
  EXPECT_EQ(f.height, 1024.0f);
  EXPECT_EQ(f.position, (docking::Pos2{1920, 0}));
  EXPECT_EQ(monitor_placement(Monitor{"D", 0, 0, 0, 800, 200, true}, P).height, 240.0f);

  // A monitor index that doesn't exist drops the request, and the panel stays docked.
  ws.send_to_monitor_requests = {{P, 5}};
  apply_send_to_monitor_requests(ws);
  EXPECT_TRUE(ws.floating_panels.empty());
  // With two requests for one panel the first wins: a single window, on the second monitor at x =
  // 1920.
  ws.send_to_monitor_requests = {{P, 1}, {P, 0}};
  apply_send_to_monitor_requests(ws);
  ASSERT_EQ(ws.floating_panels.size(), 1u);
  EXPECT_EQ(ws.floating_panels[0].position, (docking::Pos2{1920, 0}));
}

// A floating panel is stored in the dock it returns to, with its window beside it, and a
// restore floats it there again (a chart under its new id). A window on no monitor there is,
// or a locked dock, leaves it docked.
TEST(FloatingTest, FloatingPanelsAreStoredDockedAndFloatAgainOnRestore) {
  WorkspaceState ws = split_state(true, 0.3f);
  // Node 1 is the left leaf, so the chart joins A there and the dock holds three panels.
  ws.tabs[0].dock.surfaces[0].tree.nodes[1].tabs.push_back(chart_panel(7));
  ws.window_geometries[P] = SavedWindowGeometry{100, 50, 700, 500, false};
  ws.pop_out_requests = {P, chart_panel(7)};
  apply_pop_out_requests(ws);
  ASSERT_EQ(ws.floating_panels.size(), 2u);
  ASSERT_EQ(dock_text(ws.tabs[0].dock), "[Positions]");

  const state::LiveWorkspace record = live_workspace_record(ws);
  // The record puts both panels back by their anchors, the chart beside A and P in a rebuilt split
  // with A at 0.3.
  EXPECT_EQ(dock_text(record.tabs[0].dock), "H0.30000001192092896([Positions,*Chart7],[Dom0])");
  ASSERT_EQ(record.floating_panels.entries.size(), 2u);
  EXPECT_EQ(record.floating_panels.entries[0].panel, P);
  EXPECT_EQ(record.floating_panels.entries[0].workspace, 0u);
  EXPECT_EQ(record.floating_panels.entries[0].window, (SavedWindowGeometry{100, 50, 700, 500, false}));
  // The chart had no remembered geometry, so its missing position is stored as NaN. The restore
  // below reads that as no position and still floats it.
  EXPECT_TRUE(std::isnan(record.floating_panels.entries[1].window.pos_x));
  EXPECT_EQ(dock_text(ws.tabs[0].dock), "[Positions]");  // the live docks are left alone

  struct Case {
    std::vector<Monitor> monitors;
    bool locked;
    size_t floating;
  };
  // In the third case the window would reach (800, 550) and so overlap the monitor that starts at
  // (500, 500), but its top-left corner lies outside and Dom 0 stays docked. The chart has no
  // position to be off screen, so it floats.
  const Case cases[] = {
      {{}, false, 2},
      {{Monitor{"Display 1", 0, 0, 0, 1920, 1080, true}}, false, 2},
      {{Monitor{"Display 1", 0, 500, 500, 1920, 1080, true}}, false, 1},  // Dom 0 lies off it: docked
      {{}, true, 0},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, because the lock flag is changed in it.
    state::LiveWorkspace stored = record;
    stored.tabs[0].locked = c.locked;
    WorkspaceState again;
    again.monitors = c.monitors;
    FakeCharts charts;
    // With chart 20 already present, the stored chart 7 comes back under the next id, 21.
    charts.states[20] = "other";
    restore_live_workspace(again, charts, stored, nullptr);
    ASSERT_EQ(again.floating_panels.size(), c.floating);
    // A panel must be in one place: floating again takes it out of the restored dock.
    for (const FloatingPanel& f : again.floating_panels)
      EXPECT_FALSE(docking::dock_contains(again.tabs[0].dock, f.panel));
    if (c.floating == 2) {
      EXPECT_EQ(again.floating_panels[0].panel, P);
      EXPECT_EQ(again.floating_panels[0].position, (docking::Pos2{100, 50}));
      EXPECT_EQ(again.floating_panels[0].width, 700.0f);
      EXPECT_EQ(again.floating_panels[1].panel, chart_panel(21));
      EXPECT_FALSE(again.floating_panels[1].position);
      EXPECT_EQ(dock_text(again.tabs[0].dock), "[Positions]");
    }
  }
}

TEST(FloatingTest, LockedDocksKeepTheirPanels) {
  WorkspaceState ws = split_state(true, 0.5f);
  ws.tabs[0].locked = true;
  ws.pop_out_requests.push_back(P);
  ws.close_requests.push_back(A);
  // On a locked dock both requests are dropped, not kept for later: the pop-out makes no window
  // and the close returns nothing.
  apply_pop_out_requests(ws);
  EXPECT_TRUE(apply_close_requests(ws).empty());
  EXPECT_TRUE(ws.floating_panels.empty());
  EXPECT_EQ(dock_text(ws.tabs[0].dock), "H0.5([Positions],[Dom0])");
  // A panel in no dock at all still gets its window.
  ws.pop_out_requests.push_back(panel(PanelKind::News));
  apply_pop_out_requests(ws);
  EXPECT_EQ(ws.floating_panels.size(), 1u);
  // With no dock it came from, the window has no origin to return to.
  EXPECT_FALSE(ws.floating_panels[0].origin);
}

TEST(FloatingTest, FloatingWorkspaceRequests) {
  FakeCharts charts;
  charts.states = {{1, "a"}, {7, "b"}};
  WorkspaceState ws;
  // Ids are handed out in order from 1, so T is 1, F2 is 2 and F3 is 3, the numbers used in the
  // requests below.
  ws.tabs.push_back(LiveTab{"T", DockState::with_tabs({chart_panel(1)}), false, std::nullopt, ws.take_workspace_id()});
  ws.floating.push_back(FloatingWorkspace{"F2", DockState::with_tabs({A}), false, ws.take_workspace_id()});
  ws.floating.push_back(FloatingWorkspace{"F3", DockState::with_tabs({chart_panel(7)}), false, ws.take_workspace_id()});
  FloatingRequests r;
  // The repeated id counts once; two real toggles would leave the workspace unlocked.
  r.lock_toggles = {3, 3};
  // The actions still change the dock although it ends this call locked. The new chart gets 7 + 1
  // = 8, and adding chart 7, already there, neither doubles it nor makes it active.
  r.actions.push_back({3, FloatingWorkspaceAction::Kind::NewChart, {}, {}, {}});
  r.actions.push_back({3, FloatingWorkspaceAction::Kind::AddPanel, {}, {}, A});
  r.actions.push_back({3, FloatingWorkspaceAction::Kind::AddPanel, {}, {}, chart_panel(7)});
  apply_floating_workspace_requests(ws, charts, std::move(r));
  EXPECT_TRUE(ws.floating[1].locked);
  EXPECT_EQ(dock_text(ws.floating[1].dock), "[Chart7,Chart8,*Positions]");

  // Docking back in one frame: ascending ids, the last active; actions for them are dropped.
  FloatingRequests back;
  back.dock_back = {3, 2, 3};
  back.actions.push_back({2, FloatingWorkspaceAction::Kind::NewChart, {}, {}, {}});
  apply_floating_workspace_requests(ws, charts, std::move(back));
  ASSERT_EQ(ws.tabs.size(), 3u);
  EXPECT_EQ(ws.tabs[1].name, "F2");
  EXPECT_EQ(ws.tabs[2].name, "F3");
  // The lock set while floating goes along into the tab.
  EXPECT_TRUE(ws.tabs[2].locked);
  EXPECT_EQ(ws.active, 2u);
  EXPECT_TRUE(ws.floating.empty());
  // Chart 9 would be the next id, so its absence shows that the NewChart action for workspace 2
  // was dropped.
  EXPECT_FALSE(charts.states.contains(9));
}

TEST(FloatingTest, ClickToChartTargetsFirstUnlockedTab) {
  WorkspaceState ws;
  for (const char* n : {"A", "B", "C"})
    ws.tabs.push_back(LiveTab{n, DockState::with_tabs({A}), false, std::nullopt, ws.take_workspace_id()});
  // The active tab is locked, so both charts go to B, the first unlocked one, and the active tab
  // stays as it was.
  ws.tabs[0].locked = true;
  std::vector<ClickToChartRequest> q{{"  btcusdt ", 2}, {"eth", std::nullopt}};
  const auto made = apply_click_to_chart_requests(ws, 0, q);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].chart_id, 1u);
  // Blanks around the typed symbol are cut and its letters raised to capitals.
  EXPECT_EQ(made[0].symbol, "BTCUSDT");
  EXPECT_EQ(made[0].link_group, 2);
  EXPECT_EQ(made[1].chart_id, 2u);
  EXPECT_EQ(ws.active, 0u);
  EXPECT_EQ(dock_text(ws.tabs[1].dock), "[Positions,Chart1,*Chart2]");
  EXPECT_TRUE(q.empty());

  // With each tab locked there is no dock to take a chart, so none is made.
  for (LiveTab& t : ws.tabs) t.locked = true;
  q = {{"SOL", std::nullopt}};
  EXPECT_TRUE(apply_click_to_chart_requests(ws, 2, q).empty());
}

}  // namespace
}  // namespace korvane::workspaces
