// unity-build: off (the dock fixtures A-D and sample() are shared by name with dock_area_test.cpp)
#include "korvane-app/docking/dock_ops.h"

#include <gtest/gtest.h>

#include "korvane-app/tests/docking/tree_text.h"

namespace korvane::docking {
namespace {

using testing::dock_text;
using testing::panel_text;

// These names are used again in dock_area_test.cpp, where sample() builds a different tree.
const PanelId A = chart_panel(1);
const PanelId B = panel(PanelKind::OrderBook, 0);
const PanelId C = panel(PanelKind::Positions);
const PanelId D = panel(PanelKind::Tape, 0);
const PanelId E = panel(PanelKind::Metrics);

// [A] | H0.65 with [B,C] on the right, the left split below with [D,E].
DockState sample() {
  // Node 0 splits into node 1 and [B, C] at node 2. Splitting node 1 then moves A to node 3 and
  // puts [D, E] at node 4.
  DockState d = DockState::with_tabs({A});
  Tree& t = d.surfaces[0].tree;
  split_node(t, 0, Side::Right, 0.65f, {B, C});
  split_node(t, 1, Side::Below, 0.75f, {D, E});
  return d;
}

TEST(DockOpsTest, SplitsPlaceNodesByPosition) {
  struct Case {
    Side side;
    std::string want;
  };
  // The fraction is the share of the first child, left or top, whichever side the new leaf takes:
  // with Left the 0.3 goes to Positions, with Right to Chart1. The long digits are 0.3f widened to
  // double.
  const Case cases[] = {
      {Side::Left, "H0.30000001192092896([Positions],[Chart1])"},
      {Side::Right, "H0.30000001192092896([Chart1],[Positions])"},
      {Side::Above, "V0.30000001192092896([Positions],[Chart1])"},
      {Side::Below, "V0.30000001192092896([Chart1],[Positions])"},
  };
  for (const Case& c : cases) {
    DockState d = DockState::with_tabs({A});
    split_node(d.surfaces[0].tree, 0, c.side, 0.3f, {C});
    EXPECT_EQ(dock_text(d), c.want);
  }
  // Splitting an inner node moves its whole subtree down.
  DockState d = sample();
  EXPECT_EQ(dock_text(d), "H0.6499999761581421(V0.75([Chart1],[*Tape0,Metrics]),[*OrderBook0,Positions])");
  // Node 1 becomes the new split, with News at node 3. The old subtree moves from node 1 to node
  // 4, and its leaves from 3 and 4 to 9 and 10.
  split_node(d.surfaces[0].tree, 1, Side::Left, 0.2f, {panel(PanelKind::News)});
  EXPECT_EQ(
      dock_text(d),
      "H0.6499999761581421(H0.20000000298023224([News],V0.75([Chart1],[*Tape0,Metrics])),[*OrderBook0,Positions])");
}

TEST(DockOpsTest, RemovingTabsCollapsesEmptiedLeaves) {
  struct Case {
    std::vector<PanelId> remove;
    std::string want;
  };
  const Case cases[] = {
      {{E}, "H0.6499999761581421(V0.75([Chart1],[Tape0]),[*OrderBook0,Positions])"},
      {{D, E}, "H0.6499999761581421([Chart1],[*OrderBook0,Positions])"},
      {{A}, "H0.6499999761581421([*Tape0,Metrics],[*OrderBook0,Positions])"},
      {{B, C}, "V0.75([Chart1],[*Tape0,Metrics])"},
      {{A, D, E}, "[*OrderBook0,Positions]"},
      {{A, B, C, D, E}, "-"},
  };
  // When a leaf loses its last tab, its sibling subtree takes the parent's place. Removing A lifts
  // [D, E] from node 4 to node 1, and removing both B and C makes the vertical split the root.
  // With all five gone the main surface stays but has no nodes, hence "-".
  for (const Case& c : cases) {
    DockState d = sample();
    for (const PanelId& p : c.remove) EXPECT_TRUE(remove_panel(d, p));
    EXPECT_EQ(dock_text(d), c.want);
    EXPECT_FALSE(dock_contains(d, c.remove.front()));
  }
  DockState d = sample();
  EXPECT_FALSE(remove_panel(d, chart_panel(9)));
}

TEST(DockOpsTest, ActiveTabFollowsRemoval) {
  DockState d = DockState::with_tabs({A, B, C});
  Node& leaf = d.surfaces[0].tree.nodes[0];
  leaf.active = 2;
  // The index has to drop from 2 to 1 to keep pointing at C.
  remove_panel(d, A);  // before the active one
  EXPECT_EQ(d.surfaces[0].tree.nodes[0].active, 1u);
  // C was at index 1 of two tabs, so the index must fall back to 0, the one tab left.
  remove_panel(d, C);  // the active last one
  EXPECT_EQ(d.surfaces[0].tree.nodes[0].active, 0u);
}

TEST(DockOpsTest, DropZonesGiveExpectedTrees) {
  struct Case {
    PanelId tab;   // dragged
    PanelId onto;  // a tab of the target leaf
    DropZone zone;
    std::string want;
  };
  const Case cases[] = {
      {C, A, DropZone::Center, "H0.6499999761581421(V0.75([Chart1,*Positions],[*Tape0,Metrics]),[OrderBook0])"},
      {C, A, DropZone::Left, "H0.6499999761581421(V0.75(H0.5([Positions],[Chart1]),[*Tape0,Metrics]),[OrderBook0])"},
      {C, A, DropZone::Right, "H0.6499999761581421(V0.75(H0.5([Chart1],[Positions]),[*Tape0,Metrics]),[OrderBook0])"},
      {C, A, DropZone::Top, "H0.6499999761581421(V0.75(V0.5([Positions],[Chart1]),[*Tape0,Metrics]),[OrderBook0])"},
      {C, A, DropZone::Bottom, "H0.6499999761581421(V0.75(V0.5([Chart1],[Positions]),[*Tape0,Metrics]),[OrderBook0])"},
      // The only tab of a leaf onto another leaf: the source collapses first.
      {A, B, DropZone::Center, "H0.6499999761581421([*Tape0,Metrics],[OrderBook0,Positions,*Chart1])"},
      {A, B, DropZone::Bottom, "H0.6499999761581421([*Tape0,Metrics],V0.5([*OrderBook0,Positions],[Chart1]))"},
      // One of two tabs onto an edge of its own leaf splits it.
      {E, D, DropZone::Right, "H0.6499999761581421(V0.75([Chart1],H0.5([Tape0],[Metrics])),[*OrderBook0,Positions])"},
      // A leaf's only tab onto its own edge changes nothing.
      {A, A, DropZone::Left, "H0.6499999761581421(V0.75([Chart1],[*Tape0,Metrics]),[*OrderBook0,Positions])"},
  };
  // Both positions are looked up before the move, so move_tab has to cope with a source leaf that
  // collapses on the way. A drop in the centre appends the tab and makes it active; an edge drop
  // splits the target in half.
  for (const Case& c : cases) {
    DockState d = sample();
    const auto from = find_tab(d, c.tab);
    const auto to = find_tab(d, c.onto);
    ASSERT_TRUE(from && to);
    move_tab(d, *from, to->surface, to->node, c.zone);
    EXPECT_EQ(dock_text(d), c.want) << panel_text(c.tab) << " onto " << panel_text(c.onto) << " zone "
                                    << static_cast<int>(c.zone);
    // A move may neither lose nor duplicate a tab, including the case that changes nothing.
    EXPECT_EQ(all_tabs(d).size(), 5u);
  }
}

TEST(DockOpsTest, ReorderWithinTabBar) {
  DockState d = DockState::with_tabs({A, B, C});
  // The insert position counts the tabs as they are before the move: 3 means after the last of
  // three, although two remain once the dragged tab is out. The moved tab ends up active in both
  // directions.
  move_tab(d, {0, 0, 0}, 0, 0, DropZone::Center, 3);
  EXPECT_EQ(dock_text(d), "[OrderBook0,Positions,*Chart1]");
  move_tab(d, {0, 0, 2}, 0, 0, DropZone::Center, 0);
  EXPECT_EQ(dock_text(d), "[*Chart1,OrderBook0,Positions]");
}

TEST(DockOpsTest, PushAndEject) {
  DockState d = sample();
  push_to_first_leaf(d, chart_panel(7));
  // The first leaf in storage order is the right-hand one (node 2).
  EXPECT_EQ(dock_text(d), "H0.6499999761581421(V0.75([Chart1],[*Tape0,Metrics]),[OrderBook0,Positions,*Chart7])");
  EXPECT_EQ(d.surfaces[0].tree.focused_node, 2u);

  // The focused leaf takes a pushed panel; an emptied window surface stays as Empty.
  const size_t w = eject_tab(d, *find_tab(d, C), Rect{{10, 10}, {200, 200}});
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(dock_text(d), "H0.6499999761581421(V0.75([Chart1],[*Tape0,Metrics]),[OrderBook0,*Chart7]) | [Positions]");
  push_to_focused_leaf(d, panel(PanelKind::News));
  EXPECT_EQ(dock_text(d),
            "H0.6499999761581421(V0.75([Chart1],[*Tape0,Metrics]),[OrderBook0,*Chart7]) | [Positions,*News]");
  remove_panel(d, C);
  remove_panel(d, panel(PanelKind::News));
  // The emptied window keeps its slot, so the indices of other surfaces do not shift.
  EXPECT_EQ(dock_text(d), "H0.6499999761581421(V0.75([Chart1],[*Tape0,Metrics]),[OrderBook0,*Chart7]) | Empty");

  DockState empty;
  // With no leaf to receive it, the pushed panel gets a leaf of its own.
  push_to_focused_leaf(empty, A);
  EXPECT_EQ(dock_text(empty), "[Chart1]");
}

TEST(DockOpsTest, LayoutGivesRectanglesByFraction) {
  DockState d = sample();
  Tree& t = d.surfaces[0].tree;
  layout_tree(t, Rect{{0, 0}, {1000, 800}}, 24);
  // Node 1 takes 0.65 of 1000, and node 2 starts exactly there, with no gap for a separator. Node
  // 3 takes 0.75 of 800, so node 4 starts at 600 and its viewport at 624, below the 24-pixel tab
  // bar.
  EXPECT_FLOAT_EQ(t.nodes[1].rect.max.x, 650.0f);
  EXPECT_FLOAT_EQ(t.nodes[2].rect.min.x, 650.0f);
  EXPECT_FLOAT_EQ(t.nodes[3].rect.max.y, 600.0f);
  EXPECT_FLOAT_EQ(t.nodes[4].viewport.min.y, 624.0f);
}

}  // namespace
}  // namespace korvane::docking
