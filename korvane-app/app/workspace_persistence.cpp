#include "korvane-app/app/workspace_persistence.h"

#include <algorithm>

#include <spdlog/logger.h>

#include <array>
#include <string_view>

#include "korvane-app/app/app.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/windows/dom/dom_figures.h"
#include "korvane-app/windows/tape/tape_figures.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// The stored names of the asset classes, by AssetClass value.
constexpr std::array<std::string_view, 6> kAssetClassKeys = {"Crypto", "StockEtf",  "Index",
                                                             "Forex",  "Commodity", "Unknown"};

}  // namespace

void apply_workspace_panel_settings(App& app, const state::PanelBundle& bundle, bool keep_layout) {
  WorkspacesState& w = app.workspaces;
  if (!keep_layout && bundle.live_workspace) {
    AppChartStates charts(app.charts.windows);
    workspaces::restore_live_workspace(w.model, charts, *bundle.live_workspace, &bundle.charts);
    kit::logger("korvane_app::app")
        ->info("Restored {} live workspace tab(s) (active={}).", w.model.tabs.size(), w.model.active);
  }
  // The chart preferences of each asset class (extended hours, their shading, closed gaps).
  for (const auto& [key, p] : bundle.asset_class_chart_prefs.entries)
    for (std::size_t i = 0; i < kAssetClassKeys.size(); ++i)
      if (key == kAssetClassKeys[i])
        app.charts.asset_prefs[static_cast<chart::AssetClass>(i)] =
            chart::AssetClassChartPrefs{p.prepost_market, p.prepost_highlight,
                                        kit::Color{p.prepost_highlight_color[0], p.prepost_highlight_color[1],
                                                   p.prepost_highlight_color[2], p.prepost_highlight_color[3]},
                                        p.continuous_session};
  w.links.panel_link_groups.clear();
  for (const state::PanelLinkEntry& e : bundle.panel_link_groups.entries)
    linking::set_link_group(w.links, e.panel, e.group);
  w.links.panel_manual_symbols.clear();
  for (const state::PanelSymbolEntry& e : bundle.panel_manual_symbols.entries)
    w.links.panel_manual_symbols[e.panel] = e.symbol;
  load_panel_window_settings(app, bundle);
  // The global e-mail default of new alerts is stored in the same bundle.
  if (bundle.default_email_alerts) app.alert_store.delivery.default_email_alerts = *bundle.default_email_alerts;
  w.links.link_members.clear();
  for (const auto& [id, chart] : app.charts.windows)
    if (chart.view.link_group) linking::link_group_add_member(w.links, *chart.view.link_group, id);
  // The DOM and tape panels' stored settings; what an open panel holds besides (its scroll, its
  // pin, an open settings card) stays as it is.
  for (const auto& e : bundle.dom_by_id.entries)
    windows::apply_persisted_dom_state(
        app.ui.window_states.get<windows::DomPanelState>(docking::panel(docking::PanelKind::Dom, e.id)), e.settings);
  for (const auto& e : bundle.tape_by_id.entries)
    windows::apply_persisted_tape_settings(
        app.ui.window_states.get<windows::TapePanelState>(docking::panel(docking::PanelKind::Tape, e.id)).settings,
        e.settings);
}

void apply_workspace_sections(
    App& app, const state::SettingsSnapshot& snapshot, bool keep_layout,
    std::optional<std::expected<state::KeptList<state::WorkspaceLayout>, kit::JsonError>> read) {
  WorkspacesState& w = app.workspaces;
  if (!keep_layout && snapshot.workspaces && !w.model.saved_layouts_changed) {
    if (auto layouts = read ? std::move(*read) : state::read_workspace_layouts(*snapshot.workspaces)) {
      w.model.saved_layouts = std::move(layouts->entries);
      w.saved_layouts_set_aside = std::move(layouts->set_aside);
    }
  }
  if (snapshot.window_geometries) {
    if (auto g = state::read_window_geometries(*snapshot.window_geometries, kit::JsonSource::Tree)) {
      for (const auto& [key, geometry] : g->entries)
        if (auto p = state::geometry_key_panel(key)) w.model.window_geometries[*p] = geometry;
    }
  }
}

WorkspaceSettings workspace_settings(const App& app) {
  const WorkspacesState& w = app.workspaces;
  WorkspaceSettings out;
  out.bundle.live_workspace = workspaces::live_workspace_record(w.model);
  for (const auto& [id, chart] : app.charts.windows)
    out.bundle.charts.entries[state::chart_id_key(id)] = chart::chart_state_to_persisted(chart);
  collect_panel_window_settings(app, out.bundle);
  for (const auto& [c, p] : app.charts.asset_prefs) {
    const auto i = static_cast<std::size_t>(c);
    if (i >= kAssetClassKeys.size()) continue;
    const kit::Color k = p.prepost_highlight_color;
    out.bundle.asset_class_chart_prefs.entries[std::string(kAssetClassKeys[i])] =
        state::AssetClassChartPrefs{p.prepost_market, p.prepost_highlight, {k.r, k.g, k.b, k.a}, p.continuous_session};
  }
  for (const auto& [p, g] : w.links.panel_link_groups) out.bundle.panel_link_groups.entries.push_back({p, g});
  for (const auto& [p, sym] : w.links.panel_manual_symbols) out.bundle.panel_manual_symbols.entries.push_back({p, sym});
  app.ui.window_states.for_each_id([&](const docking::PanelId& p) {
    if (const auto* dom = app.ui.window_states.find<windows::DomPanelState>(p))
      out.bundle.dom_by_id.entries.push_back({p.instance, windows::dom_state_to_persisted(*dom)});
    if (const auto* tape = app.ui.window_states.find<windows::TapePanelState>(p))
      out.bundle.tape_by_id.entries.push_back({p.instance, tape->settings.stored});
  });
  // In instance order, so the stored text does not depend on the map's order.
  std::sort(out.bundle.dom_by_id.entries.begin(), out.bundle.dom_by_id.entries.end(),
            [](const auto& a, const auto& b) { return a.id < b.id; });
  std::sort(out.bundle.tape_by_id.entries.begin(), out.bundle.tape_by_id.entries.end(),
            [](const auto& a, const auto& b) { return a.id < b.id; });
  out.layouts = {w.model.saved_layouts, w.saved_layouts_set_aside};
  for (const auto& [p, g] : w.model.window_geometries)
    if (auto key = state::geometry_key(p)) out.window_geometries.entries[*key] = g;
  return out;
}

void store_workspace_settings(WorkspaceSettings settings, state::SettingsSnapshot& s, kit::JsonValue& panel) {
  state::PanelBundle bundle;
  if (panel.is_object()) {
    if (auto read = state::read_panel_bundle(panel)) bundle = std::move(*read);
  }
  bundle.live_workspace = std::move(settings.bundle.live_workspace);
  bundle.charts.entries = std::move(settings.bundle.charts.entries);
  bundle.panel_link_groups.entries = std::move(settings.bundle.panel_link_groups.entries);
  for (auto& [key, p] : settings.bundle.asset_class_chart_prefs.entries) {
    bundle.asset_class_chart_prefs.set_aside.erase(key);
    bundle.asset_class_chart_prefs.entries.insert_or_assign(key, p);
  }
  bundle.panel_manual_symbols.entries = std::move(settings.bundle.panel_manual_symbols.entries);
  bundle.orderbook = std::move(settings.bundle.orderbook);
  bundle.orderbook_by_id.entries = std::move(settings.bundle.orderbook_by_id.entries);
  bundle.dom_by_id.entries = std::move(settings.bundle.dom_by_id.entries);
  bundle.tape_by_id.entries = std::move(settings.bundle.tape_by_id.entries);
  const kit::JsonValue written = state::panel_bundle_to_value(bundle);
  for (size_t i = 0; i < written.size(); ++i) panel.set(written.keys()[i], written.items()[i]);
  s.workspaces = state::workspace_layouts_to_value(settings.layouts);
  s.window_geometries = state::window_geometries_to_value(settings.window_geometries);
}

}  // namespace korvane::app
