/*
 * Moves panels between the docks of a workspace state and windows of their own, and applies the
 * requests queued for that. Pop-out, send to monitor and refloating share one path: a placement
 * describes the window, the panel is taken out of its dock, and the place it left is kept with the
 * window. A return reads that place back, trying the old leaf, then the old split, then the
 * focused leaf. Storing runs the same return on a copy, so a restored workspace can take the panel
 * out again. Floating workspaces and click-to-chart requests change the same tab and workspace
 * lists.
 */
#include "korvane-app/workspaces/floating.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::workspaces {

using docking::NodeKind;
using docking::Side;

namespace {

// The pointer leads into ws.tabs or ws.floating and goes stale once that vector grows or loses an
// element. An index past the end gives null.
DockState* dock_of(WorkspaceState& ws, OriginFrom from, size_t index) {
  if (from == OriginFrom::WorkspaceTab) return index < ws.tabs.size() ? &ws.tabs[index].dock : nullptr;
  return index < ws.floating.size() ? &ws.floating[index].dock : nullptr;
}

// Swapping empties the queue before the first request is handled, so a request queued during the
// loop waits for the next call and cannot invalidate the iteration.
template <class T>
std::vector<T> take_queue(std::vector<T>& q) {
  std::vector<T> out;
  out.swap(q);
  return out;
}

void sort_unique(std::vector<uint64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Right and bottom edges are excluded, so a point on the border of two monitors belongs to one of
// them: with a monitor 1920 wide at x 0, x = 1920 lies on its neighbour. A NaN coordinate fails
// the comparisons and gives null.
const Monitor* monitor_under(const std::vector<Monitor>& monitors, float x, float y) {
  for (const Monitor& m : monitors) {
    if (x >= static_cast<float>(m.x) && y >= static_cast<float>(m.y) &&
        x < static_cast<float>(m.x) + static_cast<float>(m.width) &&
        y < static_cast<float>(m.y) + static_cast<float>(m.height))
      return &m;
  }
  return nullptr;
}

void float_panel(WorkspaceState& ws, const PanelId& p, FloatingPanel placement) {
  // A panel found in no dock can still float. It then has no origin, and its return goes to the
  // active tab.
  const TakenPanel taken = take_panel_from_docks(ws, p);
  // A panel kept by a locked dock stays there only: it never also floats.
  if (taken.in_locked_dock || ws.is_floating_panel(p)) return;
  placement.origin = taken.origin;
  placement.anchor = taken.anchor;
  placement.surface_index = taken.surface_index;
  placement.node_index = taken.node_index;
  ws.floating_panels.push_back(std::move(placement));
}

}  // namespace

TakenPanel take_panel_from_docks(WorkspaceState& ws, const PanelId& p) {
  TakenPanel out;
  // The first search covers unlocked docks only. The second, without that limit, tells a panel
  // held by a locked dock from one that is in no dock.
  const auto place = find_panel(ws, p, true);
  if (!place) {
    out.in_locked_dock = find_panel(ws, p, false).has_value();
    return out;
  }
  DockState& dock = *dock_of(ws, place->from, place->index);
  const docking::Tree& tree = dock.surfaces[place->at.surface].tree;
  const size_t node = place->at.node;
  // A leaf with other tabs can be found again by its index, so an anchor is worked out only for a
  // panel alone in its leaf. Node 0 is the root and has no split above it.
  if (tree.nodes[node].tabs.size() < 2 && node != 0) {
    const size_t parent = docking::parent_of(node);
    // The children of node i sit at 2i + 1 and 2i + 2, so an odd index is the first child (left or
    // above): node 3 pairs with 4, and node 4 with 3.
    const size_t sibling = node % 2 == 1 ? node + 1 : node - 1;
    const docking::Node& split = tree.nodes[parent];
    // A sibling that is itself split offers no single tab to anchor to, so the anchor stays empty.
    if (split.is_split() && sibling < tree.nodes.size() && tree.nodes[sibling].is_leaf() &&
        !tree.nodes[sibling].tabs.empty()) {
      const bool side_by_side = split.kind == NodeKind::Horizontal;
      out.anchor.neighbour = tree.nodes[sibling].tabs.front();
      // The anchor's fraction is the neighbour's share, while split.fraction is the first child's.
      // In a split at 0.3, a panel on the left notes 0.7 and a panel on the right notes 0.3.
      if (node % 2 == 1) {
        out.anchor.side = side_by_side ? Side::Left : Side::Above;
        out.anchor.fraction = 1.0f - split.fraction;
      } else {
        out.anchor.side = side_by_side ? Side::Right : Side::Below;
        out.anchor.fraction = split.fraction;
      }
    }
  }
  // This must follow the anchor, because removing the tab can change the tree that the references
  // above point into.
  docking::remove_tab(dock, place->at);
  const uint64_t id = place->from == OriginFrom::WorkspaceTab ? ws.tabs[place->index].id : ws.floating[place->index].id;
  out.origin = PanelOrigin{place->from, id};
  out.surface_index = place->at.surface;
  out.node_index = place->at.node;
  return out;
}

FloatingPanel monitor_placement(const Monitor& m, const PanelId& p) {
  FloatingPanel f;
  f.panel = p;
  f.width = static_cast<float>(m.width);
  // Signed 64-bit arithmetic lets a height under 48 go negative and then be raised to 240. A
  // primary monitor of 1920 x 1080 gives a window of 1920 x 1032.
  const int64_t h = static_cast<int64_t>(m.height) - (m.is_primary ? 48 : 0);
  f.height = static_cast<float>(std::max<int64_t>(240, h));
  f.position = docking::Pos2{static_cast<float>(m.x), static_cast<float>(m.y)};
  f.fullscreen = true;
  return f;
}

FloatingPanel pop_out_placement(const WorkspaceState& ws, const PanelId& p) {
  FloatingPanel f;
  f.panel = p;
  const auto it = ws.window_geometries.find(p);
  // With nothing remembered, the defaults of FloatingPanel stand. A remembered size that is not
  // finite becomes 320 or 240 instead.
  if (it == ws.window_geometries.end()) return f;
  const SavedWindowGeometry& g = it->second;
  f.width = std::isfinite(g.width) ? std::max(320.0f, g.width) : 320.0f;
  f.height = std::isfinite(g.height) ? std::max(240.0f, g.height) : 240.0f;
  f.fullscreen = g.fullscreen;
  f.position = docking::Pos2{g.pos_x, g.pos_y};
  // The monitor test below uses a point 8 units inside the corner, so a window slightly past the
  // edge still counts: x = -5 is tested as 3. With no monitors known, a finite position is kept as
  // it is.
  if (!std::isfinite(g.pos_x) || !std::isfinite(g.pos_y)) f.position.reset();
  // A remembered place on a monitor that is gone would open the window out of sight.
  if (!ws.monitors.empty() && (!std::isfinite(g.pos_x) || !std::isfinite(g.pos_y) ||
                               !monitor_under(ws.monitors, g.pos_x + 8.0f, g.pos_y + 8.0f))) {
    // A fullscreen window moves to the primary monitor, or to the first one when none is marked
    // primary; the list is not empty here. An ordinary window loses its position but keeps its
    // size.
    if (g.fullscreen) {
      const auto primary =
          std::find_if(ws.monitors.begin(), ws.monitors.end(), [](const Monitor& m) { return m.is_primary; });
      return monitor_placement(primary != ws.monitors.end() ? *primary : ws.monitors.front(), p);
    }
    f.position.reset();
  }
  return f;
}

void apply_send_to_monitor_requests(WorkspaceState& ws) {
  for (const auto& [p, index] : take_queue(ws.send_to_monitor_requests)) {
    // An index beyond the current monitor list drops the request before the panel is taken out of
    // its dock.
    if (index >= ws.monitors.size()) continue;
    float_panel(ws, p, monitor_placement(ws.monitors[index], p));
  }
}

void apply_pop_out_requests(WorkspaceState& ws) {
  for (const PanelId& p : take_queue(ws.pop_out_requests)) float_panel(ws, p, pop_out_placement(ws, p));
}

std::vector<PanelId> apply_close_requests(WorkspaceState& ws) {
  std::vector<PanelId> closed;
  for (const PanelId& p : take_queue(ws.close_requests)) {
    // No origin means nothing was removed, so a panel that only floats or sits in a locked dock is
    // neither recorded nor reported as closed.
    if (!take_panel_from_docks(ws, p).origin) continue;
    if (std::find(ws.closed_panels.begin(), ws.closed_panels.end(), p) == ws.closed_panels.end())
      ws.closed_panels.push_back(p);
    closed.push_back(p);
  }
  return closed;
}

void apply_return_requests(WorkspaceState& ws) {
  for (const PanelId& p : take_queue(ws.return_requests)) {
    std::optional<FloatingPanel> entry;
    for (auto it = ws.floating_panels.begin(); it != ws.floating_panels.end();) {
      if (it->panel == p) {
        // The first entry supplies the way back. Further entries for the same panel are erased as
        // well, so no window is left for it.
        if (!entry) entry = *it;
        it = ws.floating_panels.erase(it);
      } else {
        ++it;
      }
    }
    DockState* target = nullptr;
    bool use_origin = false;
    if (entry && entry->origin) {
      // Both lists are searched because a workspace keeps its id when it is docked back: a panel
      // that left it as a floating workspace finds it again as a tab. The kind noted in the origin
      // decides only if both lists hold the id.
      LiveTab* tab = ws.tab_by_id(entry->origin->workspace_id);
      FloatingWorkspace* fw = ws.floating_by_id(entry->origin->workspace_id);
      if (tab && fw)
        target = entry->origin->from == OriginFrom::WorkspaceTab ? &tab->dock : &fw->dock;
      else if (tab)
        target = &tab->dock;
      else if (fw)
        target = &fw->dock;
      use_origin = target != nullptr;
    }
    if (!target) {
      LiveTab* active = ws.active_tab();
      if (!active) continue;
      target = &active->dock;
    }
    if (docking::dock_contains(*target, p)) continue;
    if (use_origin) {
      // The leaf it left, when it is still a leaf.
      if (entry->surface_index < target->surfaces.size() &&
          target->surfaces[entry->surface_index].kind != docking::SurfaceKind::Empty) {
        auto& nodes = target->surfaces[entry->surface_index].tree.nodes;
        // The dock may have been rearranged or replaced since the panel left, so the stored
        // indexes are checked for range and for still naming a leaf.
        if (entry->node_index < nodes.size() && nodes[entry->node_index].is_leaf()) {
          nodes[entry->node_index].tabs.push_back(p);
          nodes[entry->node_index].active = nodes[entry->node_index].tabs.size() - 1;
          continue;
        }
      }
      // The split it sat in, rebuilt against the neighbour, which keeps its share.
      const PanelAnchor& a = entry->anchor;
      if (!a.neighbour.is_none()) {
        if (auto at = docking::find_tab(*target, a.neighbour)) {
          // split_node is given the first child's share. A panel going back on the left of a
          // neighbour with 0.7 passes 1 - 0.7 = 0.3; on the right the neighbour comes first and
          // its 0.7 is passed unchanged.
          const bool new_first = a.side == Side::Left || a.side == Side::Above;
          docking::split_node(target->surfaces[at->surface].tree, at->node, a.side,
                              new_first ? 1.0f - a.fraction : a.fraction, {p});
          continue;
        }
      }
    }
    // Reached when neither the old leaf nor the neighbour is there, or when the target is merely
    // the active tab.
    docking::push_to_focused_leaf(*target, p);
  }
}

void store_floating_panels(const WorkspaceState& ws, state::LiveWorkspace& record) {
  record.floating_panels.set_aside = ws.floating_panels_set_aside;
  if (ws.floating_panels.empty()) return;
  // Returned on a copy of the docks, as a click on "return" would.
  WorkspaceState docked;
  // The copy holds what apply_return_requests works on, and ws itself stays unchanged.
  docked.tabs = ws.tabs;
  docked.active = ws.active;
  docked.floating = ws.floating;
  docked.floating_panels = ws.floating_panels;
  for (const FloatingPanel& f : ws.floating_panels) docked.return_requests.push_back(f.panel);
  apply_return_requests(docked);
  for (const FloatingPanel& f : ws.floating_panels) {
    // The index counts within the tabs or the floating workspaces, as the flag beside it says. It
    // is looked up before the docks are moved out of the copy below. A panel that reached no dock
    // gets no entry.
    const auto place = find_panel(docked, f.panel, false);
    if (!place) continue;
    // The window as it was last moved or sized, else as it opened.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN coordinate stands for "no position"; refloat_panel tests for finite values before
    // using one.
    const auto moved = ws.window_geometries.find(f.panel);
    const SavedWindowGeometry window =
        moved != ws.window_geometries.end()
            ? moved->second
            : SavedWindowGeometry{f.position ? f.position->x : nan, f.position ? f.position->y : nan, f.width, f.height,
                                  f.fullscreen};
    record.floating_panels.entries.push_back(
        {f.panel, place->from == OriginFrom::FloatingWorkspace, place->index, window});
  }
  for (size_t i = 0; i < docked.tabs.size() && i < record.tabs.size(); ++i)
    record.tabs[i].dock = std::move(docked.tabs[i].dock);
  for (size_t i = 0; i < docked.floating.size() && i < record.floating.size(); ++i)
    record.floating[i].dock = std::move(docked.floating[i].dock);
}

bool refloat_panel(WorkspaceState& ws, const PanelId& p, const SavedWindowGeometry& window) {
  FloatingPanel f;
  f.panel = p;
  if (std::isfinite(window.width)) f.width = std::max(320.0f, window.width);
  if (std::isfinite(window.height)) f.height = std::max(240.0f, window.height);
  f.fullscreen = window.fullscreen;
  if (std::isfinite(window.pos_x) && std::isfinite(window.pos_y)) {
    f.position = docking::Pos2{window.pos_x, window.pos_y};
    // Decided before float_panel runs, so a refused panel has not left its dock.
    if (!ws.monitors.empty() && !monitor_under(ws.monitors, window.pos_x + 8.0f, window.pos_y + 8.0f)) return false;
  }
  // Taking the panel out again works out its origin and anchor afresh from the restored dock,
  // which is why neither is part of the stored entry.
  float_panel(ws, p, std::move(f));
  return ws.is_floating_panel(p);
}

bool add_panel_to_dock(DockState& dock, const PanelId& p) {
  if (docking::dock_contains(dock, p)) return false;
  docking::push_to_first_leaf(dock, p);
  return true;
}

void apply_floating_workspace_requests(WorkspaceState& ws, ChartStates& charts, FloatingRequests&& requests) {
  // Sorting fixes the order of the new tabs: ids 7 and 3 are appended as 3, 7, and the tab of 7
  // ends up active.
  sort_unique(requests.dock_back);
  for (uint64_t id : requests.dock_back) {
    auto it =
        std::find_if(ws.floating.begin(), ws.floating.end(), [&](const FloatingWorkspace& f) { return f.id == id; });
    if (it == ws.floating.end()) continue;
    ws.tabs.push_back(
        LiveTab{std::move(it->name), std::move(it->dock), it->locked, std::nullopt, it->id, std::move(it->kept)});
    ws.floating.erase(it);
    ws.active = ws.tabs.size() - 1;
  }
  // Duplicates must go, since two toggles of one id would cancel out. A workspace docked back
  // above is no longer found here, so its toggles and actions are dropped.
  sort_unique(requests.lock_toggles);
  for (uint64_t id : requests.lock_toggles)
    if (FloatingWorkspace* f = ws.floating_by_id(id)) f->locked = !f->locked;
  for (FloatingWorkspaceAction& a : requests.actions) {
    FloatingWorkspace* f = ws.floating_by_id(a.workspace_id);
    if (!f) continue;
    switch (a.kind) {
      case FloatingWorkspaceAction::Kind::ApplyLayout:
        // Runs while a.dock still holds the layout, because the next statement moves it away.
        restore_layout_charts(charts, a.dock, ChartMode::Restore, &a.charts);
        f->dock = std::move(a.dock);
        break;
      case FloatingWorkspaceAction::Kind::NewChart: {
        const uint32_t id = charts.largest_chart_id() + 1;
        charts.place(std::vector<ChartRenumber>{{id, id}}, ChartMode::Fresh, nullptr);
        add_panel_to_dock(f->dock, docking::chart_panel(id));
        break;
      }
      case FloatingWorkspaceAction::Kind::AddPanel:
        add_panel_to_dock(f->dock, a.panel);
        break;
    }
  }
}

std::vector<NewChartFromClick> apply_click_to_chart_requests(WorkspaceState& ws, uint32_t largest_chart_id,
                                                             std::vector<ClickToChartRequest>& queue) {
  std::vector<NewChartFromClick> made;
  for (ClickToChartRequest& r : take_queue(queue)) {
    LiveTab* target = nullptr;
    if (LiveTab* a = ws.active_tab(); a && !a->locked) target = a;
    for (size_t i = 0; !target && i < ws.tabs.size(); ++i)
      if (!ws.tabs[i].locked) target = &ws.tabs[i];
    if (!target) {
      kit::logger("korvane::screener")
          ->warn("click-to-chart fallback: every workspace is locked, dropping {}", r.symbol);
      continue;
    }
    // The counter is a local copy that advances once per chart made: starting from 12, two
    // requests get 13 and 14, and a dropped one uses no id.
    const uint32_t id = ++largest_chart_id;
    docking::push_to_first_leaf(target->dock, docking::chart_panel(id));
    made.push_back({id, kit::to_upper(kit::trim(r.symbol)), r.link_group, target->id});
  }
  return made;
}

}  // namespace korvane::workspaces
