/*
 * Carries out window requests on the App: a new panel enters the active tab's dock at once, while
 * a picked symbol is only left as pending_symbol on the charts that the link routing names.
 */
#include "korvane-app/app/window_requests.h"

#include <cctype>
#include <vector>

#include "korvane-app/app/app.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/registry/panel_registry.h"

namespace korvane::app {

bool add_panel_to_active_dock(App& app, docking::PanelKind kind) {
  workspaces::LiveTab* tab = app.workspaces.model.active_tab();
  // Checked before the focus attempt, so a locked tab returns false even when its dock already
  // holds the panel.
  if (tab == nullptr || tab->locked) return false;
  const bool multiple = panels::panel_multiple(kind);
  // A kind open once is brought forward where it is: a second tab of it would share its id.
  if (!multiple && docking::focus_panel(tab->dock, docking::panel(kind, 0))) return true;
  // Instance 0 matches the id looked up above; otherwise a counter at 7 gives 7 and becomes 8.
  const std::uint32_t instance = multiple ? app.workspaces.model.next_panel_instance++ : 0;
  const docking::PanelId added = docking::panel(kind, instance);
  docking::push_to_first_leaf(tab->dock, added);
  seed_new_panels(app);
  return true;
}

void push_panel_symbol(App& app, const docking::PanelId& from, std::string_view symbol) {
  std::vector<linking::ChartLink> charts;
  for (const auto& [id, w] : app.charts.windows)
    charts.push_back({id, w.view.symbol, w.view.link_group, w.view.sync_options.symbol});
  for (const linking::PendingSymbol& p :
       linking::route_symbol_to_charts(app.workspaces.links, from, symbol, charts, app.charts.active_chart))
    if (auto it = app.charts.windows.find(p.chart_id); it != app.charts.windows.end())
      it->second.pending_symbol = p.symbol;
}

bool is_web_url(std::string_view url) {
  auto starts_with = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!starts_with("http://") && !starts_with("https://")) return false;
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
  // refused.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace korvane::app
