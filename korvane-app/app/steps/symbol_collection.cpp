// Symbol garbage collection. No cloud bootstrap gates this build's frames, so the collection runs once the frame is a
// full one.
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/app/steps/steps.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/market/symbol_upkeep.h"

namespace korvane::app {

namespace {

// The kinds that show the live data of one symbol of their own: their pin, else what their
// link group or the terminal gives them.
bool shows_own_symbol(docking::PanelKind kind) {
  using K = docking::PanelKind;
  return kind == K::OrderBook || kind == K::Dom || kind == K::Tape || kind == K::OrderFlowDelta ||
         kind == K::VolumeProfile;
}

// Every panel a workspace shows: the tabs of the live tabs and floating workspaces, and the
// panels floating on their own.
std::vector<docking::PanelId> shown_panels(const workspaces::WorkspaceState& ws) {
  std::vector<docking::PanelId> out;
  auto add_dock = [&](const docking::DockState& d) {
    for (const docking::PanelId& p : docking::all_tabs(d)) out.push_back(p);
  };
  for (const auto& t : ws.tabs) add_dock(t.dock);
  for (const auto& w : ws.floating) add_dock(w.dock);
  for (const auto& f : ws.floating_panels) out.push_back(f.panel);
  return out;
}

}  // namespace

void step_symbol_collection(App& app, FrameContext& frame) {
  // Every symbol a shown panel uses stays: a pin, and what an unpinned panel follows (a chart's,
  // which the charts keep, or with no chart the terminal's). A stored pin of a panel no
  // workspace shows keeps nothing.
  const auto& last = app.market->last_symbol_gc;
  if (last && frame.now() - *last < live_market::kSymbolGcInterval) return;
  std::vector<linking::ChartLink> charts;
  for (const auto& [id, w] : app.charts.windows) charts.push_back({id, w.view.symbol, w.view.link_group, true});
  std::vector<std::string> shown;
  std::optional<std::string> fallback;
  for (const docking::PanelId& panel : shown_panels(app.workspaces.model)) {
    const auto& pins = app.workspaces.links.panel_manual_symbols;
    if (auto it = pins.find(panel); it != pins.end() && !it->second.empty()) {
      shown.push_back(it->second);
    } else if (shows_own_symbol(panel.kind)) {
      if (!fallback) fallback = terminal_symbol(app);
      shown.push_back(linking::resolve_panel_symbol(app.workspaces.links, panel, charts, *fallback));
    }
  }
  live_market::collect_unused_symbols(*app.market, app.charts.windows, frame.now(), true, shown);
}

}  // namespace korvane::app
