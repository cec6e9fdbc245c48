#include "korvane-app/app/workspace_persistence.h"

#include <algorithm>

#include <spdlog/logger.h>

#include <array>
#include <string_view>
#include <unordered_set>

#include "korvane-app/app/app.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/state/sections.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// The stored names of the asset classes, by AssetClass value.
constexpr std::array<std::string_view, 6> kAssetClassKeys = {"Crypto", "StockEtf",  "Index",
                                                             "Forex",  "Commodity", "Unknown"};

// The charts some workspace shows: the Chart tabs of every live tab and floating workspace,
// and the charts floating in windows of their own.
std::unordered_set<std::uint32_t> shown_chart_ids(const workspaces::WorkspaceState& ws) {
  std::unordered_set<std::uint32_t> ids;
  auto add = [&](const docking::PanelId& p) {
    if (p.kind == docking::PanelKind::Chart) ids.insert(p.instance);
  };
  for (const workspaces::LiveTab& t : ws.tabs)
    for (const docking::PanelId& p : docking::all_tabs(t.dock)) add(p);
  for (const workspaces::FloatingWorkspace& f : ws.floating)
    for (const docking::PanelId& p : docking::all_tabs(f.dock)) add(p);
  for (const workspaces::FloatingPanel& f : ws.floating_panels) add(f.panel);
  return ids;
}

bool stored_order(const docking::PanelId& a, const docking::PanelId& b) {
  const std::string_view na = docking::panel_stored_name(a.kind), nb = docking::panel_stored_name(b.kind);
  if (na != nb) return na < nb;
  return docking::has_instance(a.kind) && a.instance < b.instance;
}

}  // namespace

void prune_orphan_chart_states(App& app) {
  const std::unordered_set<std::uint32_t> shown = shown_chart_ids(app.workspaces.model);
  live_market::ChartWindows& windows = app.charts.windows;
  const std::size_t before = windows.size();
  for (auto it = windows.begin(); it != windows.end();) {
    if (shown.contains(it->first)) {
      ++it;
      continue;
    }
    linking::link_groups_remove_member(app.workspaces.links, it->first);
    it = windows.erase(it);
  }
  if (windows.size() != before)
    kit::logger("korvane_app::app")
        ->info("Pruned {} orphan chart_states entries ({} \u2192 {} live).", before - windows.size(), before,
               windows.size());
}

void apply_workspace_panel_settings(App& app, state::PanelBundle& bundle, bool keep_layout) {
  WorkspacesState& w = app.workspaces;
  if (!keep_layout && bundle.live_workspace) {
    AppChartStates charts(app.charts.windows);
    workspaces::restore_live_workspace(w.model, charts, *bundle.live_workspace, &bundle.charts);
    const auto log = kit::logger("korvane_app::app");
    if (!bundle.live_workspace->tabs.empty())
      log->info("Restored {} live workspace tab(s) (active={}).", w.model.tabs.size(), w.model.active);
    if (!bundle.live_workspace->floating.empty())
      log->info("Restored {} floating workspace(s).", w.model.floating.size());
  }
  // The chart preferences of each asset class (extended hours, their shading, closed gaps): the
  // stored map replaces the App's whole, so a class it lacks goes back to its defaults.
  if (bundle.asset_class_chart_prefs) {
    chart::AssetClassPrefsMap prefs;
    for (const auto& [key, p] : bundle.asset_class_chart_prefs->entries)
      for (std::size_t i = 0; i < kAssetClassKeys.size(); ++i)
        if (key == kAssetClassKeys[i])
          prefs[static_cast<chart::AssetClass>(i)] =
              chart::AssetClassChartPrefs{p.prepost_market, p.prepost_highlight,
                                          kit::Color{p.prepost_highlight_color[0], p.prepost_highlight_color[1],
                                                     p.prepost_highlight_color[2], p.prepost_highlight_color[3]},
                                          p.continuous_session};
    app.charts.asset_prefs = std::move(prefs);
    // An open chart hands its class's preferences to the map every frame; unclassified, it takes
    // them from the new map instead.
    for (auto& [id, chart] : app.charts.windows) chart.view.asset_class = chart::kAssetClassUnclassified;
  }
  // Added to, not replaced: a snapshot older than a panel does not take its group away.
  for (const state::PanelLinkEntry& e : bundle.panel_link_groups.entries)
    linking::set_link_group(w.links, e.panel, e.group);
  w.links.panel_manual_symbols.clear();
  // An empty symbol is no pin: it must not undo an earlier entry's pin of the same panel.
  for (const state::PanelSymbolEntry& e : bundle.panel_manual_symbols.entries)
    if (!e.symbol.empty()) w.links.panel_manual_symbols[e.panel] = e.symbol;
  load_panel_window_settings(app, bundle);
  // The global e-mail default of new alerts is stored in the same bundle.
  if (bundle.default_email_alerts) app.alert_store.delivery.default_email_alerts = *bundle.default_email_alerts;
  w.links.link_members.clear();
  for (const auto& [id, chart] : app.charts.windows)
    if (chart.view.link_group) linking::link_group_add_member(w.links, *chart.view.link_group, id);
}

void apply_workspace_sections(
    App& app, const state::SettingsSnapshot& snapshot, bool keep_layout,
    std::optional<std::expected<state::KeptList<state::WorkspaceLayout>, kit::JsonError>> read) {
  WorkspacesState& w = app.workspaces;
  const auto log = kit::logger("korvane_app::app");
  if (!keep_layout && (read || snapshot.workspaces) && !w.model.saved_layouts_changed) {
    if (auto layouts = read ? std::move(*read) : state::read_workspace_layouts(*snapshot.workspaces)) {
      w.model.saved_layouts = std::move(layouts->entries);
      w.saved_layouts_set_aside = std::move(layouts->set_aside);
      log->info("Applied {} saved workspace layouts from cloud.", w.model.saved_layouts.size());
    } else {
      log->warn("apply_cloud_settings: workspaces parse: {}", layouts.error().to_string());
    }
  }
  if (snapshot.window_geometries) {
    auto g = state::read_window_geometries(*snapshot.window_geometries, kit::JsonSource::Tree);
    if (!g) {
      log->warn("apply_cloud_settings: window_geometries parse: {}", g.error().to_string());
    } else {
      // An entry that does not read (a "Chart" key, a later build's panel) costs that entry
      // alone: it is kept as stored for the next save, the others apply.
      for (const auto& entry : g->set_aside)
        log->warn("apply_cloud_settings: window_geometries parse: {}", entry.second.error);
      for (const auto& [key, geometry] : g->entries)
        if (auto p = state::geometry_key_panel(key)) w.model.window_geometries[*p] = geometry;
      w.window_geometries_set_aside = std::move(g->set_aside);
      log->info("Applied {} cloud window geometries.", g->entries.size());
    }
  }
}

WorkspaceSettings workspace_settings(const App& app) {
  const WorkspacesState& w = app.workspaces;
  WorkspaceSettings out;
  out.bundle = state::panel_bundle_for(panels::panel_record_formats());
  out.bundle.live_workspace = workspaces::live_workspace_record(w.model);
  // Only what a workspace shows: the windows of closed charts and replaced tabs are not kept.
  const std::unordered_set<std::uint32_t> shown = shown_chart_ids(w.model);
  for (const auto& [id, chart] : app.charts.windows)
    if (shown.contains(id)) out.charts.emplace(state::chart_id_key(id), chart::persisted_chart_form(chart));
  collect_panel_window_settings(app, out.bundle);
  auto& prefs = out.bundle.asset_class_chart_prefs.emplace();
  for (const auto& [c, p] : app.charts.asset_prefs) {
    const auto i = static_cast<std::size_t>(c);
    if (i >= kAssetClassKeys.size()) continue;
    const kit::Color k = p.prepost_highlight_color;
    prefs.entries[std::string(kAssetClassKeys[i])] =
        state::AssetClassChartPrefs{p.prepost_market, p.prepost_highlight, {k.r, k.g, k.b, k.a}, p.continuous_session};
  }
  for (const auto& [p, g] : w.links.panel_link_groups) out.bundle.panel_link_groups.entries.push_back({p, g});
  for (const auto& [p, sym] : w.links.panel_manual_symbols) out.bundle.panel_manual_symbols.entries.push_back({p, sym});
  // The maps hold no order: written by the panel's stored name, then its instance.
  std::ranges::sort(out.bundle.panel_link_groups.entries, stored_order, &state::PanelLinkEntry::panel);
  std::ranges::sort(out.bundle.panel_manual_symbols.entries, stored_order, &state::PanelSymbolEntry::panel);
  out.layouts = state::KeptList<state::WorkspaceLayout>{
      workspaces::layouts_with_pinned_tabs(
          w.model, [&](const docking::DockState& dock) { return dock_chart_states(app.charts.windows, dock); }),
      w.saved_layouts_set_aside};
  for (const auto& [p, g] : w.model.window_geometries)
    if (auto key = state::geometry_key(p)) out.window_geometries.entries[*key] = g;
  out.window_geometries.set_aside = w.window_geometries_set_aside;
  return out;
}

void store_workspace_settings(WorkspaceSettings settings, state::SettingsSnapshot& s, kit::JsonValue& panel) {
  const auto formats = panels::panel_record_formats();
  state::PanelBundle bundle = state::panel_bundle_for(formats);
  if (panel.is_object()) {
    if (auto read = state::read_panel_bundle(panel, formats)) bundle = std::move(*read);
  }
  bundle.live_workspace = std::move(settings.bundle.live_workspace);
  bundle.charts.entries.clear();
  for (const auto& [key, chart] : settings.charts)
    bundle.charts.entries.emplace_hint(bundle.charts.entries.end(), key, *chart);
  bundle.panel_link_groups.entries = std::move(settings.bundle.panel_link_groups.entries);
  if (settings.bundle.asset_class_chart_prefs) {
    auto& prefs =
        bundle.asset_class_chart_prefs ? *bundle.asset_class_chart_prefs : bundle.asset_class_chart_prefs.emplace();
    for (auto& [key, p] : settings.bundle.asset_class_chart_prefs->entries) {
      prefs.set_aside.erase(key);
      prefs.entries.insert_or_assign(key, p);
    }
  }
  bundle.panel_manual_symbols.entries = std::move(settings.bundle.panel_manual_symbols.entries);
  // The kinds' records the open panels own replace the stored ones; unreadable entries stay.
  for (state::PanelRecords& slot : settings.bundle.records) {
    const panels::PanelRecordHooks* hooks = panels::panel_row(slot.format->kind).record;
    state::PanelRecords* to = bundle.records_of(slot.format->kind);
    if (!hooks || !to) continue;
    if (hooks->seeds_new_panels) to->kind_default = std::move(slot.kind_default);
    if (hooks->save) to->by_id.entries = std::move(slot.by_id.entries);
  }
  kit::JsonValue written = state::panel_bundle_to_value(bundle);
  // Moved, not copied: the charts make up most of the tree.
  for (size_t i = 0; i < written.size(); ++i) panel.set(written.keys()[i], std::move(written.items()[i]));
  if (settings.layouts)
    s.workspaces = state::workspace_layouts_to_value(*settings.layouts);
  else
    s.workspaces.reset();
  s.window_geometries = state::window_geometries_to_value(settings.window_geometries);
}

}  // namespace korvane::app
