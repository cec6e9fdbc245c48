#pragma once
// The workspaces' part of the settings snapshot: the live workspace with its charts, the
// link groups and pinned symbols, the saved layouts, the floating windows' geometry and the
// settings of the DOM and tape panels in it.
#include <expected>
#include <map>
#include <memory>
#include <optional>

#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::app {

struct App;

// From a read panel-settings bundle; the live workspace only when the layout is not kept local.
// The live workspace's chart states are moved out of `bundle`.
void apply_workspace_panel_settings(App& app, state::PanelBundle& bundle, bool keep_layout);
// Drops the chart windows that no workspace shows any more (last step of every apply).
void prune_orphan_chart_states(App& app);
// The "workspaces" and "window_geometries" sections. `layouts`: the "workspaces" section
// already read.
void apply_workspace_sections(
    App& app, const state::SettingsSnapshot& snapshot, bool keep_layout,
    std::optional<std::expected<state::KeptList<state::WorkspaceLayout>, kit::JsonError>> layouts = std::nullopt);
// The same, taken from the App on the GUI thread so that the snapshot can be finished elsewhere.
// Plain records, so the GUI thread only copies them; their values are built where the
// snapshot is made (the blocking pool for the periodic save).
struct WorkspaceSettings {
  state::PanelBundle bundle;  // only the members the workspaces own are filled, the charts aside
  // The charts some workspace shows, as the charts keep their stored forms (shared, not copied).
  std::map<std::string, std::shared_ptr<const state::PersistedChartState>> charts;
  // Taken out (and the section left absent) where the layouts are written as texts.
  std::optional<state::KeptList<state::WorkspaceLayout>> layouts;
  state::WindowGeometries window_geometries;
};
WorkspaceSettings workspace_settings(const App& app);
// Writes them into the snapshot being built and its panel-settings object.
void store_workspace_settings(WorkspaceSettings settings, state::SettingsSnapshot& snapshot,
                              kit::JsonValue& panel_settings);

}  // namespace korvane::app
