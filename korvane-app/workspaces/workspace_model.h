#pragma once
// The workspaces of the terminal: the tab strip's workspaces, the floating ones, the saved
// layouts and the three layout presets, with every operation that changes them. Pure data
// and logic; the chart-state map stays with its owner behind ChartStates.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::workspaces {

using docking::ChartRenumber;
using docking::DockState;
using docking::PanelId;
using docking::PanelKind;

struct LiveTab {
  std::string name;
  DockState dock;
  bool locked = false;
  std::optional<std::string> linked_workspace_name;
  uint64_t id = 0;          // runtime id, unique among tabs and floating workspaces; not stored
  state::KeptMembers kept;  // stored members that did not read, written back while left alone
};

struct FloatingWorkspace {
  std::string name;
  DockState dock;
  bool locked = false;
  uint64_t id = 0;
  state::KeptMembers kept;
};

// A saved workspace layout: its dock (absent for one that names a preset) and the stored
// state of each of its charts by chart id text.
using state::ChartStateMap;
using state::WorkspaceLayout;

enum class LayoutPreset : uint8_t { DefaultTrading, ChartFocused, TradingLadder };
inline constexpr LayoutPreset kLayoutPresets[] = {LayoutPreset::DefaultTrading, LayoutPreset::ChartFocused,
                                                  LayoutPreset::TradingLadder};
std::string_view preset_stored_name(LayoutPreset p);
std::optional<LayoutPreset> preset_from_stored_name(std::string_view name);

DockState default_trading_layout();
DockState chart_focused_layout();
DockState trading_ladder_layout();
DockState preset_layout(LayoutPreset p);
std::optional<DockState> layout_for_preset(const WorkspaceLayout& layout);
WorkspaceLayout layout_from_tab(std::string name, const LiveTab& tab);

// How the charts of a layout placed into a workspace get their states.
enum class ChartMode : uint8_t {
  Fresh,    // default states
  Copy,     // copies of the old ids' states (default when an old id has none)
  Restore,  // default, then the stored state of the old id when the layout has one
};

// The application's chart-state map, as the workspace operations need it.
class ChartStates {
 public:
  virtual ~ChartStates() = default;
  virtual uint32_t largest_chart_id() const = 0;  // 0 when there is no chart
  virtual bool has_chart(uint32_t id) const = 0;
  // Stores a state under each new id, replacing any state already there.
  virtual void place(std::span<const ChartRenumber> charts, ChartMode mode, const ChartStateMap* stored) = 0;
  // As place() in Restore mode, where no other chart names the same stored states: they may be
  // moved out of `stored` rather than copied.
  virtual void take(std::span<const ChartRenumber> charts, ChartStateMap& stored) {
    place(charts, ChartMode::Restore, &stored);
  }
  // The stored state of every chart panel of the dock that has a state.
  virtual ChartStateMap collect(const DockState& dock) const = 0;
  // Empties the map and stores default states under 1, 2, 3 and 4.
  virtual void reset_to_defaults() = 0;
};

// Renumbers the dock's charts after the largest id in use and registers their states.
void restore_layout_charts(ChartStates& charts, DockState& dock, ChartMode mode, const ChartStateMap* stored = nullptr);

// Geometry of a floating panel window (top-left corner, drawing-area size, in points).
using state::SavedWindowGeometry;

enum class OriginFrom : uint8_t { WorkspaceTab, FloatingWorkspace };
struct PanelOrigin {
  OriginFrom from = OriginFrom::WorkspaceTab;
  uint64_t workspace_id = 0;
};
struct PanelAnchor {
  PanelId neighbour = PanelId::none();
  float fraction = 0.0f;
  docking::Side side = docking::Side::Left;
};

struct FloatingPanel {
  std::optional<PanelOrigin> origin;
  PanelAnchor anchor;
  uint64_t surface_index = 0;
  uint64_t node_index = 0;
  PanelId panel;
  float width = 960.0f;
  float height = 640.0f;
  std::optional<docking::Pos2> position;
  bool fullscreen = false;
};

struct Monitor {
  std::string name;  // "Display {n}"
  uint64_t index = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool is_primary = false;
};

// The application's workspace state (a sub-record of the application object).
struct WorkspaceState {
  std::vector<LiveTab> tabs;
  size_t active = 0;
  uint64_t next_workspace_id = 1;
  std::vector<FloatingWorkspace> floating;
  std::vector<WorkspaceLayout> saved_layouts;
  bool saved_layouts_changed = false;
  uint32_t next_panel_instance = 1;

  // Stored tabs and floating workspaces that did not read, written back at their places.
  std::vector<state::SetAside> tabs_set_aside, floating_set_aside;
  std::optional<docking::KeptActive> kept_active;
  state::KeptMembers record_kept;  // the stored record's own members that did not read

  std::vector<FloatingPanel> floating_panels;
  // Stored ones this build cannot read (a later build's panel): written back at their places.
  std::vector<state::SetAside> floating_panels_set_aside;
  std::unordered_map<PanelId, SavedWindowGeometry> window_geometries;
  std::vector<Monitor> monitors;

  // Requests raised while drawing, applied at fixed points of the frame.
  std::vector<PanelId> pop_out_requests;
  std::vector<std::pair<PanelId, uint64_t>> send_to_monitor_requests;
  std::vector<PanelId> return_requests;
  std::vector<PanelId> close_requests;
  std::vector<PanelId> closed_panels;

  LiveTab* active_tab() { return active < tabs.size() ? &tabs[active] : nullptr; }
  const LiveTab* active_tab() const { return active < tabs.size() ? &tabs[active] : nullptr; }
  LiveTab* tab_by_id(uint64_t id);
  FloatingWorkspace* floating_by_id(uint64_t id);
  bool is_floating_panel(const PanelId& p) const;
  uint64_t take_workspace_id() { return next_workspace_id++; }
};

// ---- the tab strip's operations ----

void select_workspace(WorkspaceState& ws, size_t index);
void select_next_workspace(WorkspaceState& ws);
void select_previous_workspace(WorkspaceState& ws);
void select_nth_workspace(WorkspaceState& ws, size_t n);  // 1-based; nothing when fewer tabs
void new_workspace_tab(WorkspaceState& ws, ChartStates& charts);
void duplicate_workspace_tab(WorkspaceState& ws, ChartStates& charts, size_t index);
void close_workspace_tab(WorkspaceState& ws, ChartStates& charts, size_t index);
void float_workspace(WorkspaceState& ws, size_t index);
void toggle_workspace_lock(WorkspaceState& ws, size_t index);
void rename_workspace_tab(WorkspaceState& ws, size_t index, std::string_view text);
void unpin_workspace(WorkspaceState& ws, size_t index);
void pin_to_saved_layout(WorkspaceState& ws, ChartStates& charts, size_t index, std::string_view name);

// ---- layouts ----

void apply_preset_layout(WorkspaceState& ws, ChartStates& charts, LayoutPreset preset);
void apply_saved_layout(WorkspaceState& ws, ChartStates& charts, size_t layout);
void save_workspace_as_new(WorkspaceState& ws, const ChartStates& charts, std::string_view text);
void overwrite_saved_layout(WorkspaceState& ws, const ChartStates& charts, size_t layout);
struct SaveAllCounts {
  size_t added = 0;
  size_t overwritten = 0;
};
SaveAllCounts save_all_workspaces(WorkspaceState& ws, const ChartStates& charts);
void rename_saved_layout(WorkspaceState& ws, size_t layout, std::string_view text);
void delete_saved_layout(WorkspaceState& ws, size_t layout);
// The first saved layout of that exact name.
std::optional<size_t> find_saved_layout(const WorkspaceState& ws, std::string_view name);
// A copy of the saved layouts with each tab's edits in the first layout of the name it is
// pinned to (its dock, its charts as `collect` gives them, no preset): what a save writes.
std::vector<WorkspaceLayout> layouts_with_pinned_tabs(
    const WorkspaceState& ws, const std::function<state::ChartStateMap(const DockState&)>& collect);

// Back to the start-up state: one tab "Trading" (id 1), nothing floating or saved, chart
// states 1 to 4.
void reset_workspace_to_default(WorkspaceState& ws, ChartStates& charts);
WorkspaceState startup_workspace_state();

// Where a panel sits in any workspace: tabs in strip order, then floating workspaces.
struct PanelPlace {
  OriginFrom from = OriginFrom::WorkspaceTab;
  size_t index = 0;  // into tabs or floating
  docking::TabLocation at;
  bool locked = false;
};
std::optional<PanelPlace> find_panel(const WorkspaceState& ws, const PanelId& p, bool skip_locked);
// Whether any workspace or floating panel window shows the panel.
bool panel_in_use(const WorkspaceState& ws, const PanelId& p);

// After a restore: moves next_panel_instance past every instance of kinds 1..4 in use and
// gives a panel that repeats inside one workspace a fresh instance (a repeated chart tab is
// dropped), in workspace tabs and floating workspaces alike.
void renumber_repeated_panels(WorkspaceState& ws);

// The stored form of the live workspaces (without ids), and its restore: tabs and floating
// workspaces take ids from the counter in order, their charts are registered from the
// stored chart states, the active index is clamped, and repeated panels are renumbered
// across tabs and floating workspaces alike. An empty list leaves its side as it was.
state::LiveWorkspace live_workspace_record(const WorkspaceState& ws);
void restore_live_workspace(WorkspaceState& ws, ChartStates& charts, const state::LiveWorkspace& stored,
                            ChartStateMap* chart_states);

}  // namespace korvane::workspaces
