/*
 * Drives the dock area with synthetic mouse frames and checks the tree that results, mostly as
 * dock_text strings. Harness holds the headless GUI, the dock state and a recording viewer; its
 * step() draws one frame and then applies the actions that frame returned, so a tree change made
 * there is first drawn in the next frame. Tests aim the pointer with rectangles that earlier
 * frames left in the nodes, so a replaced dock or a resized host needs drawing again before its
 * rectangles are read.
 */
#include "korvane-app/docking/dock_area.h"

#include <gtest/gtest.h>

#include <vector>

#include "korvane-app/tests/docking/tree_text.h"
#include "testing/gui/headless_gui.h"

namespace korvane::docking {
namespace {

using testing::dock_text;

// One flag drives both closeable() and on_close(), so locking refuses a close at either point. The
// two lists grow over all frames until a test clears them.
class RecordingViewer : public TabViewer {
 public:
  // The title leaves out the instance: Chart 1 is titled "Chart", and that is the text the tests
  // must measure to find tab widths.
  std::string title(const PanelId& p) override { return std::string(panel_stored_name(p.kind)); }
  void body(const PanelId& p) override { drawn.push_back(p); }
  bool closeable(const PanelId&) override { return !locked; }
  bool on_close(const PanelId& p) override {
    asked.push_back(p);
    return !locked;
  }
  bool locked = false;
  std::vector<PanelId> drawn;
  std::vector<PanelId> asked;
};

// C has no instance number, so dock_text shows it as plain Positions, while the others carry
// theirs, as in Tape0.
const PanelId A = chart_panel(1);
const PanelId B = panel(PanelKind::OrderBook, 0);
const PanelId C = panel(PanelKind::Positions);
const PanelId D = panel(PanelKind::Tape, 0);

// Chart on the left half, [OrderBook, Positions] top right, [Tape] bottom right.
DockState sample() {
  // Children of node i sit at 2i+1 and 2i+2. The first split leaves the chart at node 1 and puts
  // [B, C] at node 2; the second turns node 2 into a split, with [B, C] at node 5 and [D] at node
  // 6.
  DockState d = DockState::with_tabs({A});
  split_node(d.surfaces[0].tree, 0, Side::Right, 0.5f, {B, C});
  split_node(d.surfaces[0].tree, 2, Side::Below, 0.5f, {D});
  return d;
}

struct Harness {
  korvane::testing::HeadlessGui gui{ImVec2(1000, 800)};
  DockState dock = sample();
  RecordingViewer viewer;
  DockStyle style;

  // The pointer at (-1, -1) is outside the window, so these frames hover nothing. Leaf rectangles
  // are usable once both have run.
  Harness() {
    step({-1, -1}, false);  // the window appears
    step({-1, -1}, false);  // the dock is laid out
  }
  // One frame with the pointer at `mouse`, the left button as given, `body` in the test window.
  template <class F>
  void frame(ImVec2 mouse, bool down, F&& body) {
    gui.mouse_move(mouse);
    gui.mouse_button(0, down);
    gui.frame([&](ImDrawList*) { body(); });
  }
  void step(ImVec2 mouse, bool down) {
    DockFrame f;
    frame(mouse, down, [&] { f = draw_dock_area("dock", dock, viewer, DockSwitches::for_lock(viewer.locked), style); });
    // Applied after the GUI frame has ended, so these actions do not alter the tree in the middle
    // of drawing.
    apply_dock_actions(dock, f, style);
  }
  // The panel must be in the dock, since the lookup is dereferenced unchecked. The result refers
  // into the node array; copy it if later frames may restructure the tree.
  const Rect& leaf_rect(const PanelId& p) {
    const auto at = find_tab(dock, p);
    return dock.surfaces[at->surface].tree.nodes[at->node].rect;
  }
  // Hover, press and release take a frame each, so the press lands on a tab already under the
  // pointer.
  void click(ImVec2 at) {
    step(at, false);
    step(at, true);
    step(at, false);
  }
  // The 20-pixel move with the button held turns the press into a drag before the pointer jumps to
  // the target. Holding there for a second frame lets the drop zone settle, and the last frame
  // runs after the release has been applied.
  void drag(ImVec2 from, ImVec2 to) {
    step(from, false);
    step(from, true);
    step({from.x + 20, from.y + 20}, true);
    step(to, true);
    step(to, true);
    step(to, false);
    step(to, false);
  }
};

ImVec2 first_tab_of(const Rect& r) { return {r.min.x + 12, r.min.y + 8}; }

// Eleven tabs on the left half overflow its bar; [Dom0, Watchlist0] on the right.
DockState crowded(uint64_t left_active) {
  DockState d = DockState::with_tabs({A, B, C, D, panel(PanelKind::EconomicCalendar),
                                      panel(PanelKind::InstrumentCatalog), panel(PanelKind::OrderFlowDelta),
                                      panel(PanelKind::VolumeProfile), panel(PanelKind::WorkingOrders),
                                      panel(PanelKind::MarketMovers), panel(PanelKind::SectorHeatmap)});
  // Set before the split, which moves the whole leaf, active index included, from node 0 to node
  // 1.
  d.surfaces[0].tree.nodes[0].active = left_active;
  split_node(d.surfaces[0].tree, 0, Side::Right, 0.5f, {panel(PanelKind::Dom, 0), panel(PanelKind::Watchlist, 0)});
  return d;
}

// The tabs of node 1 run past its right edge, beneath the bar of node 2. A click there must reach
// node 2 alone.
TEST(DockAreaTest, OverflowingTabsTakeNoClicksUnderTheNeighbourBar) {
  Harness h;
  h.dock = crowded(0);
  h.step({-1, -1}, false);
  h.step({-1, -1}, false);
  const Rect right = h.leaf_rect(panel(PanelKind::Dom, 0));
  ImGui::SetCurrentContext(h.gui.ctx());
  const float first_w = ImGui::CalcTextSize("Dom").x + 16 + 16;
  // Tabs are one pixel apart, so this point is 9 pixels inside the second tab, Watchlist0.
  h.click({right.min.x + first_w + 10, right.min.y + 8});
  const Tree& t = h.dock.surfaces[0].tree;
  EXPECT_EQ(t.nodes[1].active, 0u);  // the left leaf keeps its tab
  EXPECT_EQ(t.nodes[2].active, 1u);
}

TEST(DockAreaTest, OverflowingBarKeepsActiveTabInViewAndScrolls) {
  Harness h;
  h.dock = crowded(10);  // as restored: the last tab active, the bar at its start
  h.step({-1, -1}, false);
  h.step({-1, -1}, false);
  // A reference, so the scroll and active values read further down are those of the latest frame.
  const Node& left = h.dock.surfaces[0].tree.nodes[1];
  const float at_end = left.scroll;
  EXPECT_GT(at_end, 0.0f);
  // Stepping right past the end stays at the end.
  const float bar_h = h.style.tab_bar_height;
  // The two arrows are squares as wide as the bar is high, at its right end: for a height of 24
  // their centres are 36 and 12 pixels from the edge.
  const ImVec2 left_arrow{left.rect.max.x - bar_h * 1.5f, left.rect.min.y + bar_h / 2};
  const ImVec2 right_arrow{left.rect.max.x - bar_h * 0.5f, left.rect.min.y + bar_h / 2};
  h.click(right_arrow);
  EXPECT_EQ(left.scroll, at_end);
  // The wheel over the bar scrolls back to the start; an arrow then steps one tab at a time.
  const ImVec2 on_bar{left.rect.min.x + 40, left.rect.min.y + 8};
  for (int i = 0; i < 20; ++i) {
    h.gui.mouse_wheel(1.0f);
    h.step(on_bar, false);
  }
  // Tab 10 is still active here, yet the bar rests at its start: bringing the active tab into view
  // must not undo the user's own scrolling.
  EXPECT_EQ(left.scroll, 0.0f);
  h.click(right_arrow);
  ImGui::SetCurrentContext(h.gui.ctx());
  const float one_tab = ImGui::CalcTextSize("Chart").x + 16 + 16 + 1;
  EXPECT_NEAR(left.scroll, one_tab, 0.5f);
  h.click(left_arrow);
  EXPECT_EQ(left.scroll, 0.0f);
  EXPECT_EQ(left.active, 10u);
}

TEST(DockAreaTest, DragOntoEachDropZoneGivesExpectedTree) {
  struct Case {
    float fx, fy;  // where in the target leaf (Chart 1's) the tab is released
    std::string want;
  };
  const Case cases[] = {
      {0.5f, 0.6f, "H0.5([Chart1,*Tape0],[*OrderBook0,Positions])"},
      {0.05f, 0.6f, "H0.5(H0.5([Tape0],[Chart1]),[*OrderBook0,Positions])"},
      {0.95f, 0.6f, "H0.5(H0.5([Chart1],[Tape0]),[*OrderBook0,Positions])"},
      {0.5f, 0.1f, "H0.5(V0.5([Tape0],[Chart1]),[*OrderBook0,Positions])"},
      {0.5f, 0.95f, "H0.5(V0.5([Chart1],[Tape0]),[*OrderBook0,Positions])"},
  };
  // A drop restructures the tree, so each case starts from a new harness. Taking Tape0 away
  // empties its leaf, which is why the right half collapses to [OrderBook0,Positions] in all
  // results.
  for (const Case& c : cases) {
    Harness h;
    const Rect target = h.leaf_rect(A);
    h.drag(first_tab_of(h.leaf_rect(D)), {target.min.x + target.width() * c.fx, target.min.y + target.height() * c.fy});
    EXPECT_EQ(dock_text(h.dock), c.want) << c.fx << "," << c.fy;
  }
}

TEST(DockAreaTest, DropOnTabBarInsertsAtPosition) {
  Harness h;
  const Rect target = h.leaf_rect(B);
  // Three pixels into the bar is the left part of the first tab, so Chart1 goes in before
  // OrderBook0. The chart's old leaf empties, and the vertical split becomes the root.
  h.drag(first_tab_of(h.leaf_rect(A)), {target.min.x + 3, target.min.y + 8});
  EXPECT_EQ(dock_text(h.dock), "V0.5([*Chart1,OrderBook0,Positions],[Tape0])");
}

TEST(DockAreaTest, LockedDockNeitherDragsNorCloses) {
  Harness h;
  h.viewer.locked = true;
  const std::string before = dock_text(h.dock);
  const Rect target = h.leaf_rect(A);
  // The release point is at the left edge of the chart's leaf, where an unlocked dock would split
  // it.
  h.drag(first_tab_of(h.leaf_rect(D)), {target.min.x + 5, target.min.y + target.height() / 2});
  EXPECT_EQ(dock_text(h.dock), before);
}

TEST(DockAreaTest, ClickSelectsTabAndCloseButtonAsksViewer) {
  Harness h;
  // Positions is the second tab of the top-right leaf.
  const Rect r = h.leaf_rect(C);
  ImGui::SetCurrentContext(h.gui.ctx());
  const float first_w = ImGui::CalcTextSize("OrderBook").x + 16 + 16;
  const ImVec2 second{r.min.x + first_w + 10, r.min.y + 8};
  h.step(second, false);
  h.step(second, true);
  h.step(second, false);
  EXPECT_EQ(dock_text(h.dock), "H0.5([Chart1],V0.5([OrderBook0,*Positions],[Tape0]))");
  // Node 5 is the first child of node 2, the top-right leaf.
  EXPECT_EQ(h.dock.surfaces[0].tree.focused_node, 5u);
  h.viewer.drawn.clear();
  h.step(second, false);
  EXPECT_NE(std::find(h.viewer.drawn.begin(), h.viewer.drawn.end(), C), h.viewer.drawn.end());

  // The close button of the active tab sits at its right end.
  const float second_w = ImGui::CalcTextSize("Positions").x + 16 + 16;
  // The second tab starts one pixel after the first, and the button's centre is 15 pixels inside
  // its right end.
  const ImVec2 close{r.min.x + first_w + 1 + second_w - 8 - 7, r.min.y + h.style.tab_bar_height / 2};
  h.step(close, false);
  h.step(close, true);
  h.step(close, false);
  // Exactly one entry: the viewer is asked once, although the click spans three frames.
  EXPECT_EQ(h.viewer.asked, std::vector<PanelId>{C});
  EXPECT_EQ(dock_text(h.dock), "H0.5([Chart1],V0.5([OrderBook0],[Tape0]))");
}

TEST(DockAreaTest, DividerDragResizesSplit) {
  Harness h;
  const Rect left = h.leaf_rect(A);
  // The leaf ends one separator_width short of the split line, so this point is on the line
  // itself. With a host 1000 wide, dragging it to x = 300 gives the fraction 0.3.
  const ImVec2 divider{left.max.x + h.style.separator_width, left.min.y + 200};
  h.step(divider, false);
  h.step(divider, true);
  h.step({300, 200}, true);
  h.step({300, 200}, false);
  EXPECT_NEAR(h.dock.surfaces[0].tree.nodes[0].fraction, 0.3f, 0.01f);
  EXPECT_NEAR(h.leaf_rect(A).max.x, 300.0f - h.style.separator_width, 1.0f);
}

TEST(DockAreaTest, DragOutOfDockEjectsIntoWindowAndBack) {
  Harness h;
  // The dock fills only the left part of the host, so a release on the right is outside it.
  DockFrame f;
  auto step = [&](ImVec2 m, bool down) {
    h.frame(m, down, [&] {
      ImGui::BeginChild("left", {600, 800});
      f = draw_dock_area("dock", h.dock, h.viewer, DockSwitches{}, h.style);
      ImGui::EndChild();
    });
    apply_dock_actions(h.dock, f, h.style);
  };
  // The harness laid the dock out at full width; this frame lays it out again in the 600-pixel
  // child before the tab's position is read.
  step({-1, -1}, false);
  const ImVec2 from = first_tab_of(h.leaf_rect(D));
  step(from, false);
  step(from, true);
  step({from.x + 30, from.y}, true);
  step({800, 400}, true);
  step({800, 400}, false);
  // Gives the new window a frame of its own after the release was applied, so that its screen
  // rectangle is known and the requested position has been used up.
  step({800, 400}, false);
  EXPECT_EQ(dock_text(h.dock), "H0.5([Chart1],[*OrderBook0,Positions]) | [Tape0]");
  const Surface& w = h.dock.surfaces[1];
  ASSERT_TRUE(w.window.screen_rect.has_value());
  EXPECT_NEAR(w.window.screen_rect->min.x, 800.0f, 1.0f);
  EXPECT_FALSE(w.window.next_position.has_value());
}

}  // namespace
}  // namespace korvane::docking
