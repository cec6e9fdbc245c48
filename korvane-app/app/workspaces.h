#pragma once
// Workspaces and the dock: the workspace tabs, floating workspaces and panels, saved layouts,
// the fullscreen binding, the dialogs' state, the link groups and the click-to-chart queue.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/app/charts.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/linking/panel_symbol_picker.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/workspaces/dock_view.h"
#include "korvane-app/workspaces/floating.h"
#include "korvane-app/workspaces/workspace_dialogs.h"
#include "korvane-app/workspaces/workspace_model.h"
#include "korvane-app/workspaces/workspace_strip.h"

namespace korvane::app {

using WorkspaceId = std::uint64_t;

struct WorkspacesState {
  workspaces::WorkspaceState model = workspaces::startup_workspace_state();
  workspaces::FullscreenState fullscreen;
  workspaces::RenameState rename;
  workspaces::SaveDialogState save_dialog;
  workspaces::ManageDialogState manage_dialog;
  linking::LinkState links;
  linking::PickerStates panel_symbol_pickers;  // one per panel whose pin button was used
  std::vector<workspaces::ClickToChartRequest> click_to_chart_requests;
  docking::PanelId active_panel = docking::PanelId::none();
  docking::PanelId last_clicked_panel = docking::PanelId::none();
  std::optional<std::uint32_t> active_chart;
  std::vector<state::SetAside> saved_layouts_set_aside;  // unreadable saved layouts, written back
  // Stored window geometries that do not read (a later build's panel), written back by key.
  std::map<std::string, state::SetAside> window_geometries_set_aside;
  // The stored default records new panels of a kind start from (kinds whose row says so), in
  // their written form.
  std::map<docking::PanelKind, kit::JsonValue> window_defaults;
  // Whether the DOM's default came from a stored record, which chose its tick size; one made
  // only to carry a default quantity leaves new ladders on their instrument's price step.
  bool dom_default_tick_chosen = false;
  // The period filters of the Positions, History and Working Orders panels as last read.
  state::Filters period_filters;
};

inline WorkspaceId take_workspace_id(WorkspacesState& w) { return w.model.take_workspace_id(); }

// The App's chart windows as the workspace operations see them.
// The persisted states of the dock's charts that have a window.
state::ChartStateMap dock_chart_states(const live_market::ChartWindows& windows, const docking::DockState& dock);

class AppChartStates final : public workspaces::ChartStates {
 public:
  // A chart placed without a state of its own opens on `symbol`.
  explicit AppChartStates(live_market::ChartWindows& states, std::string symbol = "BTC")
      : states_(states), symbol_(std::move(symbol)) {}
  std::uint32_t largest_chart_id() const override;
  bool has_chart(std::uint32_t id) const override { return states_.contains(id); }
  void place(std::span<const docking::ChartRenumber> charts, workspaces::ChartMode mode,
             const state::ChartStateMap* stored) override;
  void take(std::span<const docking::ChartRenumber> charts, state::ChartStateMap& stored) override;
  state::ChartStateMap collect(const docking::DockState& dock) const override;
  void reset_to_defaults() override;

 private:
  live_market::ChartWindows& states_;
  std::string symbol_;
};

struct App;
// The terminal's symbol: that of the chart the user last worked in, else of the first chart,
// else the first symbol with a live book, else "BTC". New charts (a preset's, View > New Chart)
// open on it and an unpinned panel outside a link group shows it; no panel's pin decides it.
std::string terminal_symbol(const App& app);
// Back to the start-up layout (sign-out, another user's session): one "Trading" tab, no
// floating workspaces or saved layouts, the default charts, no active chart, no link groups.
void reset_workspace_to_default(App& app);
// The tab viewer's context over the App for one draw, and the active panel it leaves behind.
workspaces::DockContext dock_context(App& app);
void keep_active_panel(App& app, const workspaces::DockContext& ctx);

}  // namespace korvane::app
