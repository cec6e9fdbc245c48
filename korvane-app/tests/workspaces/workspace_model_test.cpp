/*
 * Exercises the workspace model without a GUI: tabs, saved layouts, floating, panel numbering and
 * the round trip of the live workspace through JSON. Tests call model functions on a small state
 * and compare text, with `*` marking the active tab or the selected panel. Chart contents live
 * apart from the docks, in a FakeCharts keyed by chart number, so functions that copy or load
 * docks need both and hand out new numbers. Tabs refer to saved layouts by name, not by index.
 */
#include "korvane-app/workspaces/workspace_model.h"

#include <gtest/gtest.h>

#include "korvane-app/tests/docking/tree_text.h"
#include "korvane-app/tests/workspaces/fake_charts.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::workspaces {
namespace {

using docking::chart_panel;
using docking::panel;
using docking::testing::dock_text;
using testing::FakeCharts;

// Joins the tab names in order with the active one starred, such as "A,*B". No star appears if
// `active` is out of range.
std::string names(const WorkspaceState& ws) {
  std::string s;
  for (size_t i = 0; i < ws.tabs.size(); ++i) {
    if (i) s += ",";
    if (i == ws.active) s += "*";
    s += ws.tabs[i].name;
  }
  return s;
}

// Tabs get empty docks and ids in order from 1, so the third tab has id 3. `active` is stored
// unchecked.
WorkspaceState with_tabs(std::initializer_list<const char*> tab_names, size_t active) {
  WorkspaceState ws;
  for (const char* n : tab_names)
    ws.tabs.push_back(LiveTab{n, DockState::with_tabs({}), false, std::nullopt, ws.take_workspace_id()});
  ws.active = active;
  return ws;
}

TEST(WorkspaceModelTest, PresetLayouts) {
  // Split shares are floats printed with the digits of a double, so 0.65 reads 0.6499999761581421.
  EXPECT_EQ(dock_text(default_trading_layout()),
            "H0.6499999761581421(V0.75([Chart1],[*Tape0,Metrics]),V0.6000000238418579([*OrderBook0,Dom0],[*Positions,"
            "Account]))");
  EXPECT_EQ(dock_text(chart_focused_layout()), "H0.5(V0.5([Chart1],[Chart3]),V0.5([Chart2],[Chart4]))");
  EXPECT_EQ(dock_text(trading_ladder_layout()), "H0.699999988079071([Chart1],[*Dom0,OrderEntry])");
}

TEST(WorkspaceModelTest, NewDuplicateClose) {
  FakeCharts charts;
  WorkspaceState ws = with_tabs({"A", "B"}, 0);
  // No charts exist yet, so the new tab creates chart 1; it also becomes the active tab.
  new_workspace_tab(ws, charts);
  EXPECT_EQ(names(ws), "A,B,*Tab 3");
  EXPECT_TRUE(docking::dock_contains(ws.tabs[2].dock, chart_panel(1)));
  EXPECT_EQ(charts.states.size(), 1u);

  // Duplicating a tab that shows chart 2 while charts 1 and 2 exist gives chart 3, a copy.
  charts.states = {{1, "one"}, {2, "two"}};
  ws.tabs[0].name = "Alpha";
  ws.tabs[0].dock = DockState::with_tabs({chart_panel(2)});
  ws.tabs[0].locked = true;
  ws.tabs[0].linked_workspace_name = "Pin";
  // The copy goes right after its source and becomes active. Its chart takes the contents of chart
  // 2 under the next number, 3, but the lock and the pin are not copied.
  duplicate_workspace_tab(ws, charts, 0);
  EXPECT_EQ(names(ws), "Alpha,*Alpha (copy),B,Tab 3");
  EXPECT_EQ(dock_text(ws.tabs[1].dock), "[Chart3]");
  EXPECT_EQ(charts.states[3], "two");
  EXPECT_FALSE(ws.tabs[1].locked);
  EXPECT_FALSE(ws.tabs[1].linked_workspace_name);

  struct Case {
    size_t active, close;
    std::string want;
  };
  const Case cases[] = {
      {2, 0, "B,*C,D"},    // before the active one: same workspace stays active
      {3, 3, "A,B,*C"},    // the active last one: the new last one
      {1, 1, "A,*C,D"},    // the active middle one: the one that followed
      {1, 9, "A,*B,C,D"},  // out of range: nothing
  };
  for (const Case& c : cases) {
    WorkspaceState w = with_tabs({"A", "B", "C", "D"}, c.active);
    close_workspace_tab(w, charts, c.close);
    EXPECT_EQ(names(w), c.want);
  }
}

TEST(WorkspaceModelTest, ClosingTheOnlyTabNeverShowsChartOneTwice) {
  FakeCharts charts;
  charts.states = {{1, "one"}};
  WorkspaceState ws = with_tabs({"A"}, 0);
  // Closing the only tab puts a fresh one in its place. Chart 1 exists but no dock shows it, so
  // the new tab may take it.
  close_workspace_tab(ws, charts, 0);
  EXPECT_EQ(names(ws), "*New Workspace");
  EXPECT_TRUE(docking::dock_contains(ws.tabs[0].dock, chart_panel(1)));

  // Chart 1 still floats in its own workspace window: the new tab gets a chart of its own.
  ws.floating.push_back(FloatingWorkspace{"F", DockState::with_tabs({chart_panel(1)}), false, ws.take_workspace_id()});
  // The floating dock still holds chart 1, so the replacement gets number 2.
  close_workspace_tab(ws, charts, 0);
  EXPECT_FALSE(docking::dock_contains(ws.tabs[0].dock, chart_panel(1)));
  EXPECT_TRUE(docking::dock_contains(ws.tabs[0].dock, chart_panel(2)));
}

TEST(WorkspaceModelTest, SelectingAndRenaming) {
  WorkspaceState ws = with_tabs({"A", "B", "C"}, 2);
  // Next and previous wrap round: from index 2 of three tabs to 0, and back to 2.
  select_next_workspace(ws);
  EXPECT_EQ(ws.active, 0u);
  select_previous_workspace(ws);
  EXPECT_EQ(ws.active, 2u);
  // Counts from 1: 4 is past the three tabs and ignored, while 1 selects index 0.
  select_nth_workspace(ws, 4);
  EXPECT_EQ(ws.active, 2u);
  select_nth_workspace(ws, 1);
  EXPECT_EQ(ws.active, 0u);
  // A name that is blank after trimming leaves the old one in place.
  rename_workspace_tab(ws, 1, "   ");
  EXPECT_EQ(ws.tabs[1].name, "B");
  rename_workspace_tab(ws, 1, "  Scalp \t");
  EXPECT_EQ(ws.tabs[1].name, "Scalp");
}

TEST(WorkspaceModelTest, PresetsAndSavedLayouts) {
  FakeCharts charts;
  for (uint32_t i = 1; i <= 5; ++i) charts.states[i] = "old";
  WorkspaceState ws = with_tabs({"A"}, 0);
  // Charts 1 to 5 exist, so numbering goes on at 6. It follows the place in the tree, not the
  // preset's own numbers: the preset's chart 3 becomes 7.
  apply_preset_layout(ws, charts, LayoutPreset::ChartFocused);
  // New ids in storage order.
  EXPECT_EQ(dock_text(ws.tabs[0].dock), "H0.5(V0.5([Chart6],[Chart7]),V0.5([Chart8],[Chart9]))");
  // The four new charts join the five old ones, which are kept though this dock no longer shows
  // them.
  EXPECT_EQ(charts.states.size(), 9u);

  ws.saved_layouts.push_back(WorkspaceLayout{"Ladder", "trading_ladder", std::nullopt, {}});
  ws.saved_layouts.push_back(WorkspaceLayout{"Odd", "nope", std::nullopt, {}});
  apply_saved_layout(ws, charts, 0);
  EXPECT_EQ(dock_text(ws.tabs[0].dock), "H0.699999988079071([Chart10],[*Dom0,OrderEntry])");
  const std::string before = dock_text(ws.tabs[0].dock);
  // An unknown preset name leaves the dock as it was, but the tab is still pinned to the layout.
  apply_saved_layout(ws, charts, 1);
  EXPECT_EQ(dock_text(ws.tabs[0].dock), before);
  EXPECT_EQ(ws.tabs[0].linked_workspace_name, "Odd");

  // A saved dock restores its charts' stored states under new ids.
  WorkspaceLayout saved{"Saved", std::nullopt, DockState::with_tabs({chart_panel(3)}), {}};
  // Stored charts are keyed by their number as text, so "3" belongs to the chart 3 in the saved
  // dock.
  saved.charts.entries["3"].symbol = "kept";
  ws.saved_layouts.push_back(saved);
  // Chart 10 is the highest so far, so the saved chart 3 comes back as 11 with its stored
  // contents.
  pin_to_saved_layout(ws, charts, 0, "Saved");
  EXPECT_EQ(dock_text(ws.tabs[0].dock), "[Chart11]");
  EXPECT_EQ(charts.states[11], "kept");
  EXPECT_EQ(ws.tabs[0].linked_workspace_name, "Saved");
  pin_to_saved_layout(ws, charts, 0, "saved");  // names are exact
  EXPECT_EQ(ws.tabs[0].linked_workspace_name, "Saved");
}

TEST(WorkspaceModelTest, SaveOverwriteSaveAllRenameDelete) {
  FakeCharts charts;
  charts.states = {{1, "one"}};
  WorkspaceState ws = with_tabs({"A", " ", "A"}, 0);
  ws.tabs[0].dock = DockState::with_tabs({chart_panel(1)});
  // Tabs are saved in order: the first "A" adds a layout, the blank name is skipped, and the
  // second "A" overwrites the layout just added.
  const SaveAllCounts c = save_all_workspaces(ws, charts);
  EXPECT_EQ(c.added, 1u);
  EXPECT_EQ(c.overwritten, 1u);
  ASSERT_EQ(ws.saved_layouts.size(), 1u);
  EXPECT_EQ(ws.tabs[0].linked_workspace_name, "A");
  EXPECT_EQ(ws.tabs[2].linked_workspace_name, "A");
  EXPECT_FALSE(ws.tabs[1].linked_workspace_name);
  EXPECT_TRUE(ws.saved_layouts_changed);
  // The second A overwrote the first: its (empty) dock and no charts.
  EXPECT_TRUE(ws.saved_layouts[0].charts.entries.empty());

  // Saves the active tab, whose dock shows chart 1; hence the trimmed name and the single chart
  // entry.
  save_workspace_as_new(ws, charts, "  Swing ");
  ASSERT_EQ(ws.saved_layouts.size(), 2u);
  EXPECT_EQ(ws.saved_layouts[1].name, "Swing");
  EXPECT_EQ(ws.saved_layouts[1].charts.entries.size(), 1u);
  ws.saved_layouts[0].preset = "chart_focused";
  // The layout now holds the tab's own dock, so its preset name is dropped.
  overwrite_saved_layout(ws, charts, 0);
  EXPECT_FALSE(ws.saved_layouts[0].preset);
  EXPECT_EQ(ws.tabs[0].linked_workspace_name, "A");

  rename_saved_layout(ws, 0, "B");
  EXPECT_EQ(ws.tabs[0].linked_workspace_name, "A");  // pins keep the old name
  // Deleting a layout leaves the pins of tabs alone, even when they name a layout that no longer
  // exists.
  delete_saved_layout(ws, 0);
  EXPECT_EQ(ws.saved_layouts.size(), 1u);
  EXPECT_EQ(ws.tabs[0].linked_workspace_name, "A");
}

TEST(WorkspaceModelTest, FloatAndReset) {
  FakeCharts charts;
  WorkspaceState one = with_tabs({"A"}, 0);
  // The last docked tab cannot be floated, so nothing changes.
  float_workspace(one, 0);
  EXPECT_EQ(names(one), "*A");
  WorkspaceState ws = with_tabs({"A", "B", "C"}, 2);
  ws.tabs[2].locked = true;
  // The workspace keeps its id and lock while it moves. It was the active last tab, so the new
  // last one, B, becomes active.
  float_workspace(ws, 2);
  EXPECT_EQ(names(ws), "A,*B");
  ASSERT_EQ(ws.floating.size(), 1u);
  EXPECT_EQ(ws.floating[0].id, 3u);
  EXPECT_TRUE(ws.floating[0].locked);

  ws.saved_layouts.push_back({});
  // Reset also clears the saved layouts and starts workspace ids over: the one tab takes 1 and the
  // next will be 2.
  reset_workspace_to_default(ws, charts);
  EXPECT_EQ(names(ws), "*Trading");
  EXPECT_EQ(ws.tabs[0].id, 1u);
  EXPECT_EQ(ws.next_workspace_id, 2u);
  EXPECT_TRUE(ws.floating.empty());
  EXPECT_TRUE(ws.saved_layouts.empty());
  EXPECT_EQ(charts.states.size(), 4u);
}

TEST(WorkspaceModelTest, RestoredPanelsNeverShareAnId) {
  WorkspaceState ws = with_tabs({"A", "B"}, 0);
  ws.tabs[0].dock = DockState::with_tabs(
      {panel(PanelKind::OrderBook, 3), panel(PanelKind::OrderBook, 3), chart_panel(1), chart_panel(1)});
  ws.tabs[1].dock = DockState::with_tabs({panel(PanelKind::Dom, 2)});
  ws.floating.push_back(FloatingWorkspace{
      "F", DockState::with_tabs({panel(PanelKind::Dom, 2), panel(PanelKind::Tape, 9), panel(PanelKind::Tape, 9)}),
      false, 9});
  // Set too low on purpose: the counter must first rise past 9, the highest number in use, then
  // hand out 10 and 11 and end at 12.
  ws.next_panel_instance = 1;
  // Repeats are judged within one dock, so Dom 2 in the floating dock keeps its number although
  // tab B has one too. A repeated chart is dropped instead of renumbered.
  renumber_repeated_panels(ws);
  // The floating workspace's Tape 9 counts: the repeated order book gets 10, not 4.
  EXPECT_EQ(dock_text(ws.tabs[0].dock), "[*OrderBook3,OrderBook10,Chart1]");
  EXPECT_EQ(dock_text(ws.floating[0].dock), "[*Dom2,Tape9,Tape11]");
  EXPECT_EQ(ws.next_panel_instance, 12u);
}

}  // namespace
}  // namespace korvane::workspaces

namespace korvane::workspaces {
namespace {

TEST(WorkspaceModelTest, LiveWorkspaceSurvivesARestartExactly) {
  FakeCharts charts;
  WorkspaceState ws = startup_workspace_state();
  charts.reset_to_defaults();
  new_workspace_tab(ws, charts);
  ws.tabs[1].locked = true;
  ws.tabs[1].linked_workspace_name = "Scalp";
  new_workspace_tab(ws, charts);
  float_workspace(ws, 2);
  // Makes the dock differ from the startup layout, so the comparison below shows that the tree
  // itself was stored.
  docking::split_node(ws.tabs[0].dock.surfaces[0].tree, 3, docking::Side::Left, 0.25f, {panel(PanelKind::News)});
  const std::string text = kit::to_json_text(state::live_workspace_to_value(live_workspace_record(ws)));
  // Reading goes through the written text, so the writer and the parser are part of the round
  // trip.
  auto read = state::read_live_workspace(*kit::parse_json(text), kit::JsonSource::Tree);
  ASSERT_TRUE(read) << read.error().to_string();

  FakeCharts after;
  WorkspaceState restored = startup_workspace_state();
  // The startup tab already in `restored` is replaced, not added to: two tabs are expected
  // afterwards.
  restore_live_workspace(restored, after, *read, nullptr);
  ASSERT_EQ(restored.tabs.size(), 2u);
  ASSERT_EQ(restored.floating.size(), 1u);
  EXPECT_EQ(restored.active, ws.active);
  EXPECT_EQ(restored.tabs[1].linked_workspace_name, "Scalp");
  EXPECT_TRUE(restored.tabs[1].locked);
  // Charts get fresh ids on restore; apart from that the arrangement is the same.
  for (size_t i = 0; i < 2; ++i) {
    // Copies, as both are renumbered in the same way before comparing and the originals should
    // keep their numbers.
    DockState a = ws.tabs[i].dock, b = restored.tabs[i].dock;
    docking::renumber_charts(a, 100);
    docking::renumber_charts(b, 100);
    EXPECT_EQ(a, b) << i;
  }
  EXPECT_EQ(restored.floating[0].name, "Tab 3");
  EXPECT_NE(restored.floating[0].id, restored.tabs[0].id);
}

}  // namespace
}  // namespace korvane::workspaces
