#pragma once
// Panels and workspaces leaving the main window's dock and coming back: pop-out, send to
// monitor, close and return of panels; dock-back, lock and actions of floating workspaces;
// click-to-chart. All applied at fixed points of the frame from queued requests.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/workspaces/workspace_model.h"

namespace korvane::workspaces {

struct TakenPanel {
  std::optional<PanelOrigin> origin;
  PanelAnchor anchor;
  uint64_t surface_index = 0;
  uint64_t node_index = 0;
  bool in_locked_dock = false;  // the panel sits in a locked dock and was left there
};

// Takes the panel out of the first unlocked dock that holds it (tabs in strip order, then
// floating workspaces), noting where it was and how to rebuild its split.
TakenPanel take_panel_from_docks(WorkspaceState& ws, const PanelId& p);

// The window a panel pops out into: remembered geometry (at least 320 x 240) or 960 x 640.
FloatingPanel pop_out_placement(const WorkspaceState& ws, const PanelId& p);
// The window that fills a monitor (the primary one less 48 points for the task bar).
FloatingPanel monitor_placement(const Monitor& m, const PanelId& p);

void apply_send_to_monitor_requests(WorkspaceState& ws);
void apply_pop_out_requests(WorkspaceState& ws);
// Close requests (the close-panel shortcut): out of its dock, recorded as closed.
// Returns the panels closed, so the caller can end a fullscreen that shows one of them.
std::vector<PanelId> apply_close_requests(WorkspaceState& ws);
void apply_return_requests(WorkspaceState& ws);

// The floating panels as stored: each one back in the dock it returns to (in `record`'s docks,
// which are the workspace's own in order), with the window it floats in.
void store_floating_panels(const WorkspaceState& ws, state::LiveWorkspace& record);
// Floats a panel of a restored workspace again in its stored window. It stays docked when that
// window lies on no known monitor, or its dock is locked. Returns whether it floats.
bool refloat_panel(WorkspaceState& ws, const PanelId& p, const SavedWindowGeometry& window);

// Requests of the floating workspace windows, built afresh each frame.
struct FloatingWorkspaceAction {
  enum class Kind : uint8_t { ApplyLayout, NewChart, AddPanel };
  uint64_t workspace_id = 0;
  Kind kind = Kind::AddPanel;
  DockState dock;        // ApplyLayout
  ChartStateMap charts;  // ApplyLayout: stored chart states by id text
  PanelId panel;         // AddPanel
};
struct FloatingRequests {
  std::vector<uint64_t> dock_back;
  std::vector<uint64_t> lock_toggles;
  std::vector<FloatingWorkspaceAction> actions;
};
void apply_floating_workspace_requests(WorkspaceState& ws, ChartStates& charts, FloatingRequests&& requests);

// Adds a panel as the last, active tab of the first leaf of the dock's main area, unless the
// dock holds it already. Returns whether it was added.
bool add_panel_to_dock(DockState& dock, const PanelId& p);

// A symbol to show on a chart, queued by list windows.
struct ClickToChartRequest {
  std::string symbol;
  std::optional<uint8_t> link_group;  // 1..5
};
// What a click-to-chart request made: the new chart's id, symbol and group, so the caller
// stores its chart state and group membership.
struct NewChartFromClick {
  uint32_t chart_id = 0;
  std::string symbol;
  std::optional<uint8_t> link_group;
  uint64_t workspace_id = 0;
};
// Drains the queue: each request opens a new chart in the active tab when unlocked, else in
// the first unlocked tab; with every tab locked it is dropped with a warning.
std::vector<NewChartFromClick> apply_click_to_chart_requests(WorkspaceState& ws, uint32_t largest_chart_id,
                                                             std::vector<ClickToChartRequest>& queue);

}  // namespace korvane::workspaces
