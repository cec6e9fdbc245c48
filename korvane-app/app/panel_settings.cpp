#include "korvane-app/app/panel_settings.h"

#include <algorithm>

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/working_orders/working_orders_panel.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

void load_panel_window_settings(App& app, const state::PanelBundle& bundle) {
  app.workspaces.window_defaults.orderbook = bundle.orderbook;
  for (const auto& e : bundle.orderbook_by_id.entries)
    app.ui.window_states.get<windows::OrderBookPanelState>(docking::panel(docking::PanelKind::OrderBook, e.id))
        .settings.stored = e.settings;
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

void load_period_filters(App& app, const kit::JsonValue& filters) {
  auto read = state::read_filters(filters, kit::JsonSource::Tree);
  if (!read) {
    kit::logger("korvane_app::app_state")
        ->warn("filters section does not read ({}); kept as it was", read.error().to_string());
    return;
  }
  app.workspaces.period_filters = std::move(*read);
  for_each_period_panel([&](docking::PanelKind kind, auto, auto, auto) {
    const docking::PanelId panel = docking::panel(kind, 0);
    if (workspaces::panel_in_use(app.workspaces.model, panel)) seed_period(app, panel);
  });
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

void seed_panel_window_settings(App& app, const docking::PanelId& panel) {
  seed_period(app, panel);
  if (panel.kind == docking::PanelKind::OrderBook && app.workspaces.window_defaults.orderbook)
    app.ui.window_states.get<windows::OrderBookPanelState>(panel).settings.stored =
        *app.workspaces.window_defaults.orderbook;
}

void collect_panel_window_settings(const App& app, state::PanelBundle& out) {
  out.orderbook = app.workspaces.window_defaults.orderbook;
  out.orderbook_by_id.entries.clear();
  app.ui.window_states.for_each_id([&](const docking::PanelId& p) {
    if (p.kind != docking::PanelKind::OrderBook) return;
    if (const auto* st = app.ui.window_states.find<windows::OrderBookPanelState>(p))
      out.orderbook_by_id.entries.push_back({p.instance, st->settings.stored});
  });
  std::ranges::sort(out.orderbook_by_id.entries, {}, &windows::PanelEntry<windows::PersistedOrderBookSettings>::id);
}

}  // namespace korvane::app
