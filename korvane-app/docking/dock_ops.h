#pragma once
// Operations on a dock layout, as pure functions of the data: find, remove and add tabs,
// split leaves, move a tab onto a drop zone, collapse emptied leaves. Node positions follow
// the stored form: children of node i at 2i+1 (left / top) and 2i+2 (right / bottom).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "korvane-app/docking/dock_state.h"

namespace korvane::docking {

struct TabLocation {
  size_t surface = 0;
  size_t node = 0;
  size_t tab = 0;
  friend bool operator==(const TabLocation&, const TabLocation&) = default;
};

// Where a new leaf goes relative to the leaf it splits.
enum class Side : uint8_t { Left, Right, Above, Below };

// Where a dragged tab is dropped on a leaf: into its tab bar (Center, or before the tab at
// `index` of the bar) or onto one of its four edges, which splits it.
enum class DropZone : uint8_t { Center, Left, Right, Top, Bottom };

constexpr size_t first_child(size_t i) { return 2 * i + 1; }
constexpr size_t second_child(size_t i) { return 2 * i + 2; }
constexpr size_t parent_of(size_t i) { return (i - 1) / 2; }

std::optional<TabLocation> find_tab(const DockState& d, const PanelId& p);
bool dock_contains(const DockState& d, const PanelId& p);
// Shows the panel's tab and focuses its leaf and surface; false when the dock does not hold it.
bool focus_panel(DockState& d, const PanelId& p);
// Every tab in storage order: surfaces, nodes, tabs.
std::vector<PanelId> all_tabs(const DockState& d);
// Every tab's panel, rewritten in place in storage order.
template <class F>
void for_each_tab(DockState& d, F&& f) {
  for (Surface& s : d.surfaces)
    for (Node& n : s.tree.nodes)
      if (n.is_leaf())
        for (PanelId& p : n.tabs) f(p);
}

// Removes one tab. An emptied leaf collapses: its sibling's subtree takes the parent's place;
// an emptied root leaf leaves a tree without nodes; an emptied window surface becomes Empty.
// The leaf's active index stays on the tab that was shown where it can.
void remove_tab(DockState& d, const TabLocation& at);
// Removes the panel wherever it is; false when the dock does not hold it.
bool remove_panel(DockState& d, const PanelId& p);

// Splits the node at `node` of `tree`: the new leaf (holding `tabs`, the first active) lies
// on `side`; `fraction` is the share of the split's first child. Returns the new leaf's
// position.
size_t split_node(Tree& tree, size_t node, Side side, float fraction, std::vector<PanelId> tabs);

// Appends the panel as the active tab of the first leaf of the main surface (an empty node
// met first becomes that leaf; no main tree or no nodes: a root leaf). The leaf gets focus.
void push_to_first_leaf(DockState& d, const PanelId& p);
// Appends the panel to the focused leaf: the focused surface (main when none), its focused
// node when a leaf (or an empty node, which becomes one), else as push_to_first_leaf.
void push_to_focused_leaf(DockState& d, const PanelId& p);

// Moves a tab onto a leaf. Center appends it (or inserts it before `insert_at` when given)
// as the active tab; an edge splits the leaf in half with the tab in the new leaf. Dropping
// a leaf's only tab onto an edge of that same leaf changes nothing. Returns false when
// nothing changed.
bool move_tab(DockState& d, const TabLocation& from, size_t to_surface, size_t to_node, DropZone zone,
              std::optional<size_t> insert_at = std::nullopt);
// Detaches a tab into a new window surface; returns the surface index.
size_t eject_tab(DockState& d, const TabLocation& from, Rect screen_rect);

// Gives every distinct chart of the dock a new id counting up from `first_new_id`, in
// storage order, and rewrites its tabs. Returns the (old, new) pairs in that order.
struct ChartRenumber {
  uint32_t old_id = 0;
  uint32_t new_id = 0;
  friend bool operator==(const ChartRenumber&, const ChartRenumber&) = default;
};
std::vector<ChartRenumber> renumber_charts(DockState& d, uint32_t first_new_id);

// The rectangle of every node of a tree laid out inside `area`, with `gap` between the two
// children of a split (room for its divider). Nodes below no split keep Rect::nothing().
std::vector<Rect> node_rects(const Tree& t, Rect area, float gap = 0.0f);
// Stores that layout in the tree: every node's rect, each leaf's viewport below a tab bar
// of `tab_bar_height`.
void layout_tree(Tree& t, Rect area, float tab_bar_height, float gap = 0.0f);
// A leaf's tab body below its tab bar.
Rect leaf_viewport(const Rect& leaf, float tab_bar_height);

}  // namespace korvane::docking
