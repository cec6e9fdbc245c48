#include "korvane-app/app/panel_settings.h"

#include <algorithm>
#include <vector>

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/windows/dom/dom_figures.h"
#include "korvane-app/windows/dom/dom_record.h"
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/order_book/order_book_record.h"
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/working_orders/working_orders_panel.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// The panel's record from its kind's shared default, else the built-in one. A DOM ladder keeps
// following its instrument's price step unless the default chose a tick size.
void start_from_shared(App& app, const panels::PanelRecordHooks& hooks, const docking::PanelId& panel) {
  const auto& defaults = app.workspaces.window_defaults;
  const auto it = hooks.seeds_new_panels ? defaults.find(panel.kind) : defaults.end();
  if (it != defaults.end() && hooks.load)
    hooks.load(app.ui.window_states, panel, it->second);
  else if (hooks.reset)
    hooks.reset(app.ui.window_states, panel);
  if (auto* dom = app.ui.window_states.find<windows::DomPanelState>(panel);
      dom && panel.kind == docking::PanelKind::Dom)
    dom->tick_chosen = it != defaults.end() && app.workspaces.dom_default_tick_chosen;
}

// The stored default of a kind whose record carries a default quantity.
template <auto Read, class Record>
double default_qty_of(const App& app, docking::PanelKind kind, const Record& builtin) {
  const auto& defaults = app.workspaces.window_defaults;
  if (auto it = defaults.find(kind); it != defaults.end())
    if (auto record = Read(it->second, kit::JsonSource::Tree)) return record->default_qty;
  return builtin.default_qty;
}

// Whether it was set: a stored default that does not read is kept as stored rather than
// replaced by the built-in one.
template <auto Read, auto Write, class Record>
bool set_default_qty(App& app, docking::PanelKind kind, Record record, double qty) {
  auto& defaults = app.workspaces.window_defaults;
  if (auto it = defaults.find(kind); it != defaults.end()) {
    auto stored = Read(it->second, kit::JsonSource::Tree);
    if (!stored) return false;
    record = std::move(*stored);
  }
  record.default_qty = qty;
  defaults.insert_or_assign(kind, Write(record));
  return true;
}

}  // namespace

void load_panel_window_settings(App& app, const state::PanelBundle& bundle) {
  for (const panels::PanelRow& row : panels::panel_rows()) {
    const panels::PanelRecordHooks* hooks = row.record;
    const state::PanelRecords* stored = bundle.records_of(row.kind);
    if (!hooks || !stored) continue;
    // A bundle without the kind's default leaves the one the App holds.
    if (hooks->seeds_new_panels && stored->kind_default) {
      app.workspaces.window_defaults.insert_or_assign(row.kind, *stored->kind_default);
      if (row.kind == docking::PanelKind::Dom) app.workspaces.dom_default_tick_chosen = true;
    }
    if (!hooks->load) continue;
    // The stored entries are all the panels' own settings there are: an open panel without one
    // starts again from the shared settings. What a panel holds besides its record (its scroll,
    // its pin, an open settings card) stays as it is.
    std::vector<docking::PanelId> without_entry;
    app.ui.window_states.for_each_id([&](const docking::PanelId& p) {
      if (p.kind == row.kind &&
          std::ranges::none_of(stored->by_id.entries, [&](const auto& e) { return e.id == p.instance; }))
        without_entry.push_back(p);
    });
    for (const docking::PanelId& p : without_entry) start_from_shared(app, *hooks, p);
    for (const auto& e : stored->by_id.entries)
      hooks->load(app.ui.window_states, docking::panel(row.kind, e.id), e.settings);
  }
}

double orderbook_default_qty(const App& app) {
  return default_qty_of<windows::orderbook_settings_from_value>(
      app, docking::PanelKind::OrderBook, windows::OrderBookPanelSettings::orderbook_panel_defaults());
}

void set_orderbook_default_qty(App& app, double qty) {
  if (!set_default_qty<windows::orderbook_settings_from_value, windows::orderbook_settings_to_value>(
          app, docking::PanelKind::OrderBook, windows::OrderBookPanelSettings::orderbook_panel_defaults(), qty))
    return;
  // The panel keeps its order strip's quantity equal to its own.
  app.ui.window_states.for_each_id([&](const docking::PanelId& p) {
    if (p.kind != docking::PanelKind::OrderBook) return;
    if (auto* st = app.ui.window_states.find<windows::OrderBookPanelState>(p)) {
      st->settings.stored.default_qty = qty;
      st->strip.quantity = qty;
    }
  });
}

void take_orderbook_panel_qty(App& app, double qty) {
  set_default_qty<windows::orderbook_settings_from_value, windows::orderbook_settings_to_value>(
      app, docking::PanelKind::OrderBook, windows::OrderBookPanelSettings::orderbook_panel_defaults(), qty);
}

double dom_default_qty(const App& app) {
  return default_qty_of<windows::dom_settings_from_value>(app, docking::PanelKind::Dom,
                                                          windows::DomPanelState::dom_defaults());
}

void set_dom_default_qty(App& app, double qty) {
  set_default_qty<windows::dom_settings_from_value, windows::dom_settings_to_value>(
      app, docking::PanelKind::Dom, windows::DomPanelState::dom_defaults(), qty);
}

namespace {

ui::HistoryPeriod period_from_range(const state::FilterDateRange& r) {
  using K = state::FilterDateRange::Kind;
  using P = ui::HistoryPeriod::Kind;
  switch (r.kind) {
    case K::Daily:
      return {P::Daily};
    case K::Weekly:
      return {P::Weekly};
    case K::Monthly:
      return {P::Monthly};
    case K::All:
      return {P::AllTime};
    case K::Custom:
      break;
  }
  return {P::Custom, r.start_ms, r.end_ms};
}

state::FilterDateRange range_from_period(const ui::HistoryPeriod& p) {
  using K = state::FilterDateRange::Kind;
  using P = ui::HistoryPeriod::Kind;
  switch (p.kind) {
    case P::Daily:
      return {K::Daily};
    case P::Weekly:
      return {K::Weekly};
    case P::Monthly:
      return {K::Monthly};
    case P::AllTime:
      return {K::All};
    case P::Custom:
      break;
  }
  return {K::Custom, p.from_ms, p.to_ms};
}

// Each filtered panel kind, its stored filter and its window state's period.
template <class F>
void for_each_period_panel(F&& f) {
  f(
      docking::PanelKind::Positions, &state::Filters::positions,
      [](panels::WindowStates& s, const docking::PanelId& p) { return &s.get<windows::PositionsPanelState>(p).period; },
      [](const panels::WindowStates& s, const docking::PanelId& p) -> const ui::HistoryPeriod* {
        const auto* st = s.find<windows::PositionsPanelState>(p);
        return st ? &st->period : nullptr;
      });
  f(
      docking::PanelKind::History, &state::Filters::history,
      [](panels::WindowStates& s, const docking::PanelId& p) { return &s.get<windows::HistoryPanelState>(p).period; },
      [](const panels::WindowStates& s, const docking::PanelId& p) -> const ui::HistoryPeriod* {
        const auto* st = s.find<windows::HistoryPanelState>(p);
        return st ? &st->period : nullptr;
      });
  f(
      docking::PanelKind::WorkingOrders, &state::Filters::working_orders,
      [](panels::WindowStates& s, const docking::PanelId& p) { return &s.get<windows::WorkingOrdersState>(p).period; },
      [](const panels::WindowStates& s, const docking::PanelId& p) -> const ui::HistoryPeriod* {
        const auto* st = s.find<windows::WorkingOrdersState>(p);
        return st ? &st->period : nullptr;
      });
}

void seed_period(App& app, const docking::PanelId& panel) {
  for_each_period_panel([&](docking::PanelKind kind, auto member, auto get, auto) {
    if (panel.kind == kind && app.workspaces.period_filters.*member)
      *get(app.ui.window_states, panel) = period_from_range(*(app.workspaces.period_filters.*member));
  });
}

}  // namespace

bool load_period_filters(App& app, const kit::JsonValue& filters) {
  auto read = state::read_filters(filters, kit::JsonSource::Tree);
  if (!read) {
    kit::logger("korvane_app::app_state")
        ->warn("filters section does not read ({}); kept as it was", read.error().to_string());
    return false;
  }
  app.workspaces.period_filters = std::move(*read);
  for_each_period_panel([&](docking::PanelKind kind, auto, auto, auto) {
    const docking::PanelId panel = docking::panel(kind, 0);
    if (workspaces::panel_in_use(app.workspaces.model, panel)) seed_period(app, panel);
  });
  return app.workspaces.period_filters.errors.empty();
}

std::optional<kit::JsonValue> collect_period_filters(const App& app) {
  state::Filters out = app.workspaces.period_filters;
  bool any = out.history || out.working_orders || out.positions;
  for_each_period_panel([&](docking::PanelKind kind, auto member, auto, auto find) {
    if (const ui::HistoryPeriod* p = find(app.ui.window_states, docking::panel(kind, 0))) {
      out.*member = range_from_period(*p);
      any = true;
    }
  });
  if (!any) return std::nullopt;
  const state::FilterDateRange all{state::FilterDateRange::Kind::All};
  return state::filters_to_value(out.history.value_or(all), out.working_orders.value_or(all),
                                 out.positions.value_or(all));
}

void seed_new_panels(App& app) {
  const workspaces::WorkspaceState& ws = app.workspaces.model;
  std::vector<docking::PanelId> fresh;
  auto take = [&](const docking::PanelId& p) {
    if (p.kind != docking::PanelKind::Chart && !app.ui.window_states.contains(p)) fresh.push_back(p);
  };
  for (const workspaces::LiveTab& t : ws.tabs)
    for (const docking::PanelId& p : docking::all_tabs(t.dock)) take(p);
  for (const workspaces::FloatingWorkspace& w : ws.floating)
    for (const docking::PanelId& p : docking::all_tabs(w.dock)) take(p);
  for (const workspaces::FloatingPanel& f : ws.floating_panels) take(f.panel);
  for (const docking::PanelId& panel : fresh) {
    seed_period(app, panel);
    const panels::PanelRecordHooks* hooks = panels::panel_row(panel.kind).record;
    if (hooks && hooks->seeds_new_panels) start_from_shared(app, *hooks, panel);
  }
}

void collect_panel_window_settings(const App& app, state::PanelBundle& out) {
  for (state::PanelRecords& slot : out.records) {
    const panels::PanelRecordHooks* hooks = panels::panel_row(slot.format->kind).record;
    if (!hooks) continue;
    if (hooks->seeds_new_panels) {
      auto it = app.workspaces.window_defaults.find(slot.format->kind);
      // A DOM default that only carries a quantity is written as the "default_qty" section's:
      // read back as a record it would fix the tick size of every new ladder.
      const bool kept = it != app.workspaces.window_defaults.end() &&
                        (slot.format->kind != docking::PanelKind::Dom || app.workspaces.dom_default_tick_chosen);
      slot.kind_default = kept ? std::optional<kit::JsonValue>(it->second) : std::nullopt;
    }
    if (hooks->save) slot.by_id.entries.clear();
  }
  app.ui.window_states.for_each_id([&](const docking::PanelId& p) {
    const panels::PanelRecordHooks* hooks = panels::panel_row(p.kind).record;
    state::PanelRecords* slot = out.records_of(p.kind);
    if (!hooks || !hooks->save || !slot) return;
    if (auto record = hooks->save(app.ui.window_states, p))
      slot->by_id.entries.push_back({p.instance, std::move(*record)});
  });
  // In instance order, so the stored text does not depend on the map's order.
  for (state::PanelRecords& slot : out.records)
    std::ranges::sort(slot.by_id.entries, {}, &state::PanelEntry<kit::JsonValue>::id);
}

}  // namespace korvane::app
