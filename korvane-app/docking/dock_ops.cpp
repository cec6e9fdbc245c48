/*
 * Edits and measures the dock's trees of splits and tab leaves. Each surface stores its tree as a
 * flat array in which a node's position fixes its parent and children, so adding or removing a
 * split means moving whole subtrees to new positions. The public operations find a tab, change its
 * leaf and rely on the helpers to collapse emptied leaves and carry the focused node along. Node
 * indices and node references are therefore good only until the next structural change, while
 * surface indices stay put because an emptied window leaves its slot behind.
 */
#include "korvane-app/docking/dock_ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace korvane::docking {
namespace {

// Row of a node in the array: 0 is in row 0, 1 and 2 in row 1, 3 to 6 in row 2.
size_t depth_of(size_t i) { return static_cast<size_t>(std::bit_width(i + 1)) - 1; }

// Position of the node reached from `root` by the path that leads from 0 to `local`.
size_t abs_index(size_t root, size_t local) {
  // For root 2 and local 4, d is 2 and offset is 1, giving (3 << 2) - 1 + 1 = 12. That is the same
  // path, first child then second child: 2 to 5 to 12.
  const size_t d = depth_of(local);
  const size_t offset = local + 1 - (size_t{1} << d);
  return ((root + 1) << d) - 1 + offset;
}

// The inverse: the path of `abs` below `root` as a local position, or none.
std::optional<size_t> local_index(size_t root, size_t abs) {
  // Undoes the example above: root 2 and abs 12 are two rows apart, the subtree's part of that row
  // starts at 11, and the result is 3 + 1 = 4. Position 9 lies in the same row but before 11, so
  // it is not below root 2.
  const size_t dr = depth_of(root), da = depth_of(abs);
  if (da < dr) return std::nullopt;
  const size_t d = da - dr;
  const size_t start = ((root + 1) << d) - 1;
  if (abs < start || abs - start >= (size_t{1} << d)) return std::nullopt;
  return (size_t{1} << d) - 1 + (abs - start);
}

// Growing the array can move it in memory, so references taken earlier must not be used after this
// call.
Node& node_at(std::vector<Node>& nodes, size_t i) {
  if (i >= nodes.size()) nodes.resize(i + 1);
  return nodes[i];
}

// Takes the subtree at `root` out (leaving Empty nodes), in local positions.
std::vector<Node> take_subtree(std::vector<Node>& nodes, size_t root) {
  std::vector<Node> out;
  for (size_t local = 0;; ++local) {
    const size_t abs = abs_index(root, local);
    if (abs >= nodes.size()) {
      // Rows below this one start further out still; stop once a whole row is past the end.
      if (abs_index(root, (size_t{1} << depth_of(local)) - 1) >= nodes.size()) break;
      continue;
    }
    if (out.size() <= local) out.resize(local + 1);
    out[local] = std::exchange(nodes[abs], Node{});
  }
  return out;
}

void put_subtree(std::vector<Node>& nodes, size_t root, std::vector<Node>&& sub) {
  for (size_t local = 0; local < sub.size(); ++local) {
    // Skipping holes keeps the array from growing for nothing and leaves whatever already stands
    // at those positions.
    if (sub[local].is_empty()) continue;
    node_at(nodes, abs_index(root, local)) = std::move(sub[local]);
  }
}

// Moves the subtree at `from` to `to`, keeping the focused node on the node it named.
void move_subtree(Tree& t, size_t from, size_t to) {
  // The subtree is lifted out completely before it is put back, because source and target overlap
  // when it moves to its own parent or child position. A focus outside the subtree is left as it
  // is.
  std::optional<size_t> focus_local;
  if (t.focused_node) focus_local = local_index(from, *t.focused_node);
  std::vector<Node> sub = take_subtree(t.nodes, from);
  put_subtree(t.nodes, to, std::move(sub));
  if (focus_local) t.focused_node = abs_index(to, *focus_local);
}

void trim(Tree& t) {
  while (!t.nodes.empty() && t.nodes.back().is_empty()) t.nodes.pop_back();
  if (t.focused_node && (*t.focused_node >= t.nodes.size() || t.nodes[*t.focused_node].is_empty()))
    t.focused_node.reset();
}

// Removes a leaf and lets its sibling take the parent's place. Collapsing node 4 moves the subtree
// at 3 up to 1, so 7 becomes 3 and 8 becomes 4. An emptied window turns into an Empty surface,
// whereas the main surface keeps its kind and just loses its nodes.
void collapse_leaf(DockState& d, size_t surface, size_t node) {
  Tree& t = d.surfaces[surface].tree;
  if (node == 0) {
    t.nodes.clear();
    t.focused_node.reset();
    if (d.surfaces[surface].kind == SurfaceKind::Window) {
      d.surfaces[surface] = Surface{};
      if (d.focused_surface == surface) d.focused_surface.reset();
    }
    return;
  }
  const size_t parent = parent_of(node);
  const size_t sibling = node % 2 == 1 ? node + 1 : node - 1;
  const bool focus_was_here = t.focused_node == node;
  t.nodes[node] = Node{};
  // The split's own rectangle goes to the child that now fills it.
  const Rect parent_rect = t.nodes[parent].rect;
  t.nodes[parent] = Node{};
  move_subtree(t, sibling, parent);
  if (parent < t.nodes.size()) t.nodes[parent].rect = parent_rect;
  // After the move this position holds the former sibling, which may itself be a split, so a
  // focused node is not necessarily a leaf.
  if (focus_was_here) t.focused_node = parent;
  trim(t);
}

// The pointer is valid only until the tree is restructured.
Node* leaf_at(DockState& d, size_t surface, size_t node) {
  if (surface >= d.surfaces.size() || d.surfaces[surface].kind == SurfaceKind::Empty) return nullptr;
  auto& nodes = d.surfaces[surface].tree.nodes;
  return node < nodes.size() && nodes[node].is_leaf() ? &nodes[node] : nullptr;
}

void append_active(Node& leaf, const PanelId& p) {
  leaf.tabs.push_back(p);
  leaf.active = leaf.tabs.size() - 1;
}

// Center also ends up as Below, so callers must deal with Center first, as move_tab does.
Side side_of(DropZone z) {
  switch (z) {
    case DropZone::Left:
      return Side::Left;
    case DropZone::Right:
      return Side::Right;
    case DropZone::Top:
      return Side::Above;
    default:
      return Side::Below;
  }
}

}  // namespace

// Searches surfaces, nodes and tabs in index order, so the first match wins if a panel occurs
// twice.
std::optional<TabLocation> find_tab(const DockState& d, const PanelId& p) {
  for (size_t s = 0; s < d.surfaces.size(); ++s) {
    if (d.surfaces[s].kind == SurfaceKind::Empty) continue;
    const auto& nodes = d.surfaces[s].tree.nodes;
    for (size_t n = 0; n < nodes.size(); ++n) {
      if (!nodes[n].is_leaf()) continue;
      const auto& tabs = nodes[n].tabs;
      for (size_t k = 0; k < tabs.size(); ++k)
        if (tabs[k] == p) return TabLocation{s, n, k};
    }
  }
  return std::nullopt;
}

bool dock_contains(const DockState& d, const PanelId& p) { return find_tab(d, p).has_value(); }

std::vector<PanelId> all_tabs(const DockState& d) {
  std::vector<PanelId> out;
  for (const Surface& s : d.surfaces)
    for (const Node& n : s.tree.nodes)
      if (n.is_leaf()) out.insert(out.end(), n.tabs.begin(), n.tabs.end());
  return out;
}

void remove_tab(DockState& d, const TabLocation& at) {
  Node* leaf = leaf_at(d, at.surface, at.node);
  if (!leaf || at.tab >= leaf->tabs.size()) return;
  leaf->tabs.erase(leaf->tabs.begin() + static_cast<std::ptrdiff_t>(at.tab));
  if (leaf->tabs.empty()) {
    collapse_leaf(d, at.surface, at.node);
    return;
  }
  // With tabs A, B, C and C active, removing A lowers active from 2 to 1 and C stays active.
  // Removing an active tab in the middle leaves the index alone, so the tab after it becomes
  // active.
  if (at.tab < leaf->active || leaf->active >= leaf->tabs.size())
    leaf->active = leaf->active == 0 ? 0 : leaf->active - 1;
}

bool remove_panel(DockState& d, const PanelId& p) {
  auto at = find_tab(d, p);
  if (!at) return false;
  remove_tab(d, *at);
  return true;
}

// Turns a node into a split with its old content on one side and a new leaf on the other.
// Splitting node 0 with Left moves the old subtree to 2 and puts the new leaf at 1. The focus
// stays with the old content; the caller moves it if the new leaf should have it.
size_t split_node(Tree& t, size_t node, Side side, float fraction, std::vector<PanelId> tabs) {
  const bool new_first = side == Side::Left || side == Side::Above;
  const size_t old_to = new_first ? second_child(node) : first_child(node);
  const size_t new_at = new_first ? first_child(node) : second_child(node);
  const Rect rect = node < t.nodes.size() ? t.nodes[node].rect : Rect::nothing();
  // Make room below `node` first; the focused node moves with its subtree.
  move_subtree(t, node, old_to);
  Node& split = node_at(t.nodes, node);
  split = Node::split(side == Side::Left || side == Side::Right ? NodeKind::Horizontal : NodeKind::Vertical, fraction);
  split.rect = rect;
  node_at(t.nodes, new_at) = Node::leaf(std::move(tabs));
  return new_at;
}

bool focus_panel(DockState& d, const PanelId& p) {
  const auto at = find_tab(d, p);
  if (!at) return false;
  Tree& t = d.surfaces[at->surface].tree;
  t.nodes[at->node].active = at->tab;
  t.focused_node = at->node;
  d.focused_surface = at->surface;
  return true;
}

void push_to_first_leaf(DockState& d, const PanelId& p) {
  if (d.surfaces.empty()) d.surfaces.push_back(Surface{});
  Surface& main = d.surfaces[0];
  if (main.kind == SurfaceKind::Empty) main = Surface{SurfaceKind::Main, {}, {}};
  Tree& t = main.tree;
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    Node& n = t.nodes[i];
    // An empty position belongs to the tree only if it is the root or its parent is a split. Other
    // empty entries are padding in the array, and a leaf put there would never be laid out.
    if (n.is_empty() && (i == 0 || t.nodes[parent_of(i)].is_split())) {
      n = Node::leaf({p});
      t.focused_node = i;
      return;
    }
    if (n.is_leaf()) {
      append_active(n, p);
      t.focused_node = i;
      return;
    }
  }
  t.nodes.assign(1, Node::leaf({p}));
  t.focused_node = 0;
}

// Tries the focused node first, then any leaf of a focused window, and finally the main surface.
// The focus may name a split or nothing at all, so each step is checked.
void push_to_focused_leaf(DockState& d, const PanelId& p) {
  size_t s = d.focused_surface.value_or(0);
  if (s >= d.surfaces.size() || d.surfaces[s].kind == SurfaceKind::Empty) s = 0;
  if (s < d.surfaces.size() && d.surfaces[s].kind != SurfaceKind::Empty) {
    Tree& t = d.surfaces[s].tree;
    if (t.focused_node && *t.focused_node < t.nodes.size()) {
      Node& n = t.nodes[*t.focused_node];
      if (n.is_leaf()) return append_active(n, p);
      if (n.is_empty()) {
        n = Node::leaf({p});
        return;
      }
    }
    if (s != 0) {
      // A window surface without a usable focus: its first leaf.
      for (Node& n : t.nodes)
        if (n.is_leaf()) return append_active(n, p);
    }
  }
  push_to_first_leaf(d, p);
}

bool move_tab(DockState& d, const TabLocation& from, size_t to_surface, size_t to_node, DropZone zone,
              std::optional<size_t> insert_at) {
  Node* src = leaf_at(d, from.surface, from.node);
  Node* dst = leaf_at(d, to_surface, to_node);
  if (!src || !dst || from.tab >= src->tabs.size()) return false;
  const PanelId moved = src->tabs[from.tab];
  const bool same_leaf = src == dst;
  if (same_leaf && src->tabs.size() == 1) return false;
  if (same_leaf && zone == DropZone::Center) {
    // Reordering within one tab bar.
    size_t to = std::min(insert_at.value_or(src->tabs.size()), src->tabs.size());
    // Positions from and from + 1 are the two gaps beside the tab itself, so nothing moves and the
    // tab is only made active.
    if (to == from.tab || to == from.tab + 1) {
      src->active = from.tab;
      return false;
    }
    src->tabs.erase(src->tabs.begin() + static_cast<std::ptrdiff_t>(from.tab));
    // Erasing shifted the later positions down by one. Moving A in A, B, C, D to position 3
    // inserts it at 2 and gives B, C, A, D.
    if (to > from.tab) --to;
    src->tabs.insert(src->tabs.begin() + static_cast<std::ptrdiff_t>(to), moved);
    src->active = to;
    return true;
  }
  // The target leaf is found again after the removal by one of its other tabs, since an
  // emptied source leaf collapses and moves nodes.
  PanelId anchor = PanelId::none();
  for (const PanelId& p : dst->tabs)
    if (!(p == moved)) {
      anchor = p;
      break;
    }
  // Checked before the removal, so a move without an anchor leaves the tab where it was. After
  // remove_tab, src and dst may point at nodes that have moved and are not used again.
  if (anchor.is_none()) return false;
  remove_tab(d, from);
  auto at = find_tab(d, anchor);
  if (!at || at->surface != to_surface) return false;
  Node& target = d.surfaces[to_surface].tree.nodes[at->node];
  if (zone == DropZone::Center) {
    const size_t to = std::min(insert_at.value_or(target.tabs.size()), target.tabs.size());
    target.tabs.insert(target.tabs.begin() + static_cast<std::ptrdiff_t>(to), moved);
    target.active = to;
    d.surfaces[to_surface].tree.focused_node = at->node;
    return true;
  }
  const size_t leaf = split_node(d.surfaces[to_surface].tree, at->node, side_of(zone), 0.5f, {moved});
  d.surfaces[to_surface].tree.focused_node = leaf;
  return true;
}

// An invalid location returns the surface count, which is not a valid index. The id is copied
// before the removal, which may empty the source window and make its own slot the one that is
// reused.
size_t eject_tab(DockState& d, const TabLocation& from, Rect screen_rect) {
  Node* src = leaf_at(d, from.surface, from.node);
  if (!src || from.tab >= src->tabs.size()) return d.surfaces.size();
  const PanelId moved = src->tabs[from.tab];
  remove_tab(d, from);
  Surface w;
  w.kind = SurfaceKind::Window;
  w.tree.nodes.push_back(Node::leaf({moved}));
  w.tree.focused_node = 0;
  w.window.screen_rect = screen_rect;
  w.window.next_position = screen_rect.min;
  w.window.next_size = Vec2{screen_rect.width(), screen_rect.height()};
  // An emptied surface is reused so the indices of the others stay put.
  for (size_t s = 1; s < d.surfaces.size(); ++s) {
    if (d.surfaces[s].kind == SurfaceKind::Empty) {
      d.surfaces[s] = std::move(w);
      d.focused_surface = s;
      return s;
    }
  }
  d.surfaces.push_back(std::move(w));
  d.focused_surface = d.surfaces.size() - 1;
  return d.surfaces.size() - 1;
}

// Tabs that shared an old id share the new one. With charts 7, 3, 7 and first id 10, the tabs
// become 10, 11, 10 and the pairs are 7 to 10 and 3 to 11. Lookups compare old ids only, so the
// old and new ranges may overlap.
std::vector<ChartRenumber> renumber_charts(DockState& d, uint32_t first_new_id) {
  std::vector<ChartRenumber> pairs;
  uint32_t next = first_new_id;
  for_each_tab(d, [&](PanelId& p) {
    if (p.kind != PanelKind::Chart) return;
    for (const ChartRenumber& r : pairs) {
      if (r.old_id == p.instance) {
        p.instance = r.new_id;
        return;
      }
    }
    pairs.push_back({p.instance, next});
    p.instance = next++;
  });
  return pairs;
}

std::vector<Rect> node_rects(const Tree& t, Rect area, float gap) {
  std::vector<Rect> rects(t.nodes.size(), Rect::nothing());
  if (rects.empty()) return rects;
  rects[0] = area;
  const float half = gap * 0.5f;
  // A parent comes before its children in the array, so one forward pass finds each split's own
  // rectangle already set.
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    const Node& n = t.nodes[i];
    if (!n.is_split() || second_child(i) >= rects.size()) continue;
    const Rect r = rects[i];
    const float f = std::isfinite(n.fraction) ? std::clamp(n.fraction, 0.0f, 1.0f) : 0.5f;
    Rect a = r, b = r;
    if (n.kind == NodeKind::Horizontal) {
      const float x = r.min.x + r.width() * f;
      // The limits keep a side from getting a negative size: at fraction 0 the first child has
      // zero width instead of minus half the gap.
      a.max.x = std::max(r.min.x, x - half);
      b.min.x = std::min(r.max.x, x + half);
    } else {
      const float y = r.min.y + r.height() * f;
      a.max.y = std::max(r.min.y, y - half);
      b.min.y = std::min(r.max.y, y + half);
    }
    rects[first_child(i)] = a;
    rects[second_child(i)] = b;
  }
  return rects;
}

Rect leaf_viewport(const Rect& leaf, float tab_bar_height) {
  Rect v = leaf;
  // In a leaf shorter than the tab bar the viewport has zero height and does not reach below the
  // leaf.
  v.min.y = std::min(leaf.min.y + tab_bar_height, leaf.max.y);
  return v;
}

// Stores the rectangles in the nodes, where split_node and collapse_leaf read them to pass them
// on. The gap must be the one used for drawing.
void layout_tree(Tree& t, Rect area, float tab_bar_height, float gap) {
  const std::vector<Rect> rects = node_rects(t, area, gap);
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    Node& n = t.nodes[i];
    if (n.is_empty()) continue;
    n.rect = rects[i];
    if (n.is_leaf()) n.viewport = leaf_viewport(n.rect, tab_bar_height);
  }
}

}  // namespace korvane::docking
