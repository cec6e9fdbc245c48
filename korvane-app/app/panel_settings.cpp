#include "korvane-app/app/panel_settings.h"

#include <algorithm>

#include "korvane-app/app/app.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/windows/order_book/order_book_panel.h"

namespace korvane::app {

void load_panel_window_settings(App& app, const state::PanelBundle& bundle) {
  app.workspaces.window_defaults.orderbook = bundle.orderbook;
  for (const auto& e : bundle.orderbook_by_id.entries)
    app.ui.window_states.get<windows::OrderBookPanelState>(docking::panel(docking::PanelKind::OrderBook, e.id))
        .settings.stored = e.settings;
}

void seed_panel_window_settings(App& app, const docking::PanelId& panel) {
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
