#pragma once
// Workspaces and the dock: the workspace tabs, floating workspaces and panels, saved layouts,
// the fullscreen binding, the dialogs' state, the link groups and the click-to-chart queue.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/linking/symbol_picker.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/workspaces/dock_view.h"
#include "korvane-app/workspaces/floating.h"
#include "korvane-app/workspaces/workspace_dialogs.h"
#include "korvane-app/workspaces/workspace_model.h"
#include "korvane-app/workspaces/workspace_strip.h"

namespace korvane::app {

using WorkspaceId = std::uint64_t;

// Default states under chart ids 1 to 4, as at start-up and after a reset.
std::map<std::uint32_t, state::PersistedChartState> default_chart_states();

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
  std::optional<std::uint32_t> active_chart;
  // The chart states the workspace operations register (chart id -> stored state); start-up
  // gives charts 1 to 4 their defaults.
  std::map<std::uint32_t, state::PersistedChartState> chart_states = default_chart_states();
  std::vector<state::SetAside> saved_layouts_set_aside;  // unreadable saved layouts, written back
  // The body of each panel kind, filled by the window modules; a kind without one shows its name.
  std::array<std::function<void(const docking::PanelId&)>, docking::kPanelKindCount> panel_bodies;
};

inline WorkspaceId take_workspace_id(WorkspacesState& w) { return w.model.take_workspace_id(); }

// The chart-state map as the workspace operations see it.
class AppChartStates final : public workspaces::ChartStates {
 public:
  explicit AppChartStates(std::map<std::uint32_t, state::PersistedChartState>& states) : states_(states) {}
  std::uint32_t largest_chart_id() const override;
  bool has_chart(std::uint32_t id) const override { return states_.contains(id); }
  void place(std::span<const docking::ChartRenumber> charts, workspaces::ChartMode mode,
             const state::ChartStateMap* stored) override;
  state::ChartStateMap collect(const docking::DockState& dock) const override;
  void reset_to_defaults() override;

 private:
  std::map<std::uint32_t, state::PersistedChartState>& states_;
};

struct App;
// The tab viewer's context over the App for one draw, and the active panel it leaves behind.
workspaces::DockContext dock_context(App& app);
void keep_active_panel(App& app, const workspaces::DockContext& ctx);

}  // namespace korvane::app
