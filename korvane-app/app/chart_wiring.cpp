/*
 * Builds the chart window's service table from pointers into the App and callbacks that refer to
 * it, then gives the App ownership; the App must therefore stay in place while the table is used.
 */
#include "korvane-app/app/chart_wiring.h"

#include <memory>

#include "korvane-app/app/app.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/windows/chart/chart_services.h"

namespace korvane::app {

void wire_chart_window(App& app) {
  auto s = std::make_shared<windows::ChartServices>();
  s->windows = &app.charts.windows;
  s->caches = &app.charts.caches;
  s->asset_prefs = &app.charts.asset_prefs;
  s->gpu = &app.charts.gpu;
  s->templates = &app.charts.templates;
  // A plain pointer: replacing the App's market object calls for wiring again.
  s->market = app.market.get();
  s->links = &app.workspaces.links;
  s->theme = &app.ui.theme;
  s->set_status_line = [&app](std::string text) { set_status_line(app.ui, std::move(text), app.clock->now_mono()); };
  s->default_order_quantity = [&app] { return orderbook_default_qty(app); };
  s->is_fullscreen = [&app](const docking::PanelId& p) { return app.workspaces.fullscreen.is_fullscreen_here(p); };
  s->toggle_fullscreen = [&app](const docking::PanelId& p) {
    workspaces::toggle_panel_fullscreen(app.workspaces.fullscreen, p);
  };
  app.ui.chart_services = std::move(s);
  // Read from the new owner, as the local pointer is empty after the move.
  app.ui.panel_services.chart = app.ui.chart_services.get();
}

}  // namespace korvane::app
