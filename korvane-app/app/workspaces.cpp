/*
 * Connects the App's chart windows to the workspace model: chart states are created, copied,
 * restored and collected by chart id. AppChartStates holds a reference to a window map, so what
 * the workspace operations place or reset changes that map directly. dock_context hands out the
 * state for one draw and keep_active_panel stores what the draw left there, so it runs afterwards
 * with the same context.
 */
#include "korvane-app/app/workspaces.h"

#include "korvane-app/app/app.h"
#include "korvane-app/market/market_state.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::app {

// Relies on the map being ordered by id: the last key is the largest.
std::uint32_t AppChartStates::largest_chart_id() const { return states_.empty() ? 0 : states_.rbegin()->first; }

namespace {

// "7" and "007" name one chart: the later key in the map's order wins.
template <class Map>
auto* stored_state_of(Map& stored, std::uint32_t id) {
  // Taking the type from the map gives place a pointer to const and take a mutable one, which it
  // moves from.
  decltype(&stored.entries.begin()->second) found = nullptr;
  for (auto& [key, state] : stored.entries)
    if (state::parse_chart_id_key(key) == id) found = &state;
  // A chart that did not read whole, with what did not read set aside.
  if (!found)
    for (auto& [key, state] : stored.salvaged)
      if (state::parse_chart_id_key(key) == id) found = &state;
  return found;
}

}  // namespace

void AppChartStates::place(std::span<const docking::ChartRenumber> charts, workspaces::ChartMode mode,
                           const state::ChartStateMap* stored) {
  // Each chart starts as a new one on symbol_ and stays so when no source is found. Copy looks up
  // old ids in the map this loop writes, so a new id must not be the old id of a later entry.
  for (const docking::ChartRenumber& c : charts) {
    chart::ChartWindowState s = chart::new_chart_window_state_for_symbol(symbol_);
    if (mode == workspaces::ChartMode::Copy) {
      if (auto it = states_.find(c.old_id); it != states_.end()) s = chart::copy_chart_settings_state(it->second);
    } else if (mode == workspaces::ChartMode::Restore && stored) {
      if (const auto* found = stored_state_of(*stored, c.old_id)) chart::apply_persisted_chart_state(s, *found);
    }
    states_.insert_or_assign(c.new_id, std::move(s));
  }
}

// Consumes stored: a matched state is moved out, so it must not be read afterwards, and charts
// must not name one old_id twice.
void AppChartStates::take(std::span<const docking::ChartRenumber> charts, state::ChartStateMap& stored) {
  for (const docking::ChartRenumber& c : charts) {
    chart::ChartWindowState s = chart::new_chart_window_state();
    if (auto* found = stored_state_of(stored, c.old_id)) chart::apply_persisted_chart_state(s, std::move(*found));
    states_.insert_or_assign(c.new_id, std::move(s));
  }
}

state::ChartStateMap dock_chart_states(const live_market::ChartWindows& windows, const docking::DockState& dock) {
  state::ChartStateMap out;
  // Walking the dock's tabs, not the windows, leaves out charts that no tab holds.
  for (const docking::PanelId& p : docking::all_tabs(dock)) {
    if (p.kind != docking::PanelKind::Chart) continue;
    if (auto it = windows.find(p.instance); it != windows.end())
      out.entries[state::chart_id_key(p.instance)] = chart::chart_state_to_persisted(it->second);
  }
  return out;
}

state::ChartStateMap AppChartStates::collect(const docking::DockState& dock) const {
  return dock_chart_states(states_, dock);
}

void AppChartStates::reset_to_defaults() { states_ = default_chart_windows(); }

std::string terminal_symbol(const App& app) {
  const live_market::ChartWindows& windows = app.charts.windows;
  auto usable = [](const std::string& s) { return !kit::trim(s).empty(); };
  if (app.charts.active_chart)
    if (auto it = windows.find(*app.charts.active_chart); it != windows.end() && usable(it->second.view.symbol))
      return it->second.view.symbol;
  for (const auto& [id, chart] : windows)
    if (usable(chart.view.symbol)) return chart.view.symbol;
  if (auto book = app.market->first_book_symbol()) return std::string(*book);
  return "BTC";
}

void reset_workspace_to_default(App& app) {
  WorkspacesState& w = app.workspaces;
  // Wraps the live window map, so what the model's reset does through charts reaches the App's own
  // windows.
  AppChartStates charts(app.charts.windows);
  workspaces::reset_workspace_to_default(w.model, charts);
  w.model.floating_panels.clear();  // their charts are gone with the rest
  w.model.floating_panels_set_aside.clear();
  w.saved_layouts_set_aside.clear();
  w.window_geometries_set_aside.clear();
  w.active_chart.reset();
  app.charts.active_chart.reset();
  w.links.link_members.clear();
}

workspaces::DockContext dock_context(App& app) {
  WorkspacesState& w = app.workspaces;
  return workspaces::DockContext{w.model,
                                 w.fullscreen,
                                 app.ui.language,
                                 &app.ui.theme,
                                 w.active_panel,
                                 w.active_chart,
                                 &app.ui.panel_services,
                                 &app.ui.window_states,
                                 &app.requests.sink,
                                 &w.links,
                                 w.last_clicked_panel};
}

// The active chart is kept twice; terminal_symbol reads the one in app.charts, so both change
// together.
void keep_active_panel(App& app, const workspaces::DockContext& ctx) {
  app.workspaces.active_panel = ctx.active_panel;
  app.workspaces.active_chart = ctx.active_chart;
  app.workspaces.last_clicked_panel = ctx.last_clicked_panel;
  app.charts.active_chart = ctx.active_chart;
}

}  // namespace korvane::app
