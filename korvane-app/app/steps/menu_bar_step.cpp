// Top menu bar: draws the bar and carries out what its menus asked for.
#include <string>
#include <vector>

#include "korvane-app/app/dialogs.h"
#include "korvane-app/app/file_exports.h"
#include "korvane-app/app/metrics_snapshots_flow.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/menus/account_menu.h"
#include "korvane-app/menus/menu_bar.h"
#include "korvane-app/ui/language.h"

namespace korvane::app {

namespace {

// "Default Trading", "4 Charts", "Trading Ladder" in the UI language.
constexpr ui::TextKey kPresetItems[] = {ui::TextKey{520}, ui::TextKey{521}, ui::TextKey{522}};

// The dock the menus add panels to: the active tab's, unless it is locked.
docking::DockState* unlocked_active_dock(App& app) {
  workspaces::LiveTab* tab = app.workspaces.model.active_tab();
  // Null stands for both "no active tab" and "locked", which callers treat alike. The pointer
  // leads into the tab itself, so don't keep it beyond the current use.
  return tab != nullptr && !tab->locked ? &tab->dock : nullptr;
}

// Requests run in the order written here, not the order of clicks; several may be set in one
// frame.
void apply_menu_requests(App& app, const menus::MenuRequests& r) {
  WorkspacesState& w = app.workspaces;
  const std::string symbol = terminal_symbol(app);
  AppChartStates charts(app.charts.windows, symbol);
  if (r.open_save_workspace) open_dialog(app, Dialog::SaveWorkspace);
  if (r.save_all_workspaces) workspaces::save_all_workspaces(w.model, charts);  // logs its counts
  if (r.screenshot) request_chart_screenshot(app);
  if (r.toggle_notification_channels) {
    auto& panel = app.alert_engine.channels_panel;
    // Closing clears the panel's own flag and the chrome's flag together, so the two agree;
    // opening goes through the common dialog path.
    if (panel.open) {
      panel.open = false;
      app.chrome.notification_channels_open = false;
    } else {
      open_dialog(app, Dialog::NotificationChannels);
    }
  }
  // Without an unlocked dock, new charts, added panels and layouts are dropped, while the requests
  // below still run.
  if (docking::DockState* dock = unlocked_active_dock(app)) {
    if (r.new_chart) {
      // One past the largest ID, so gaps are not refilled: after charts 1, 2 and 5 the next is 6.
      // The chart's state is stored before its panel enters the dock, so the panel never names an
      // ID without a state.
      const std::uint32_t id = charts.largest_chart_id() + 1;
      app.charts.windows[id] = chart::new_chart_window_state_for_symbol(symbol);
      docking::push_to_first_leaf(*dock, docking::chart_panel(id));
    }
    for (std::uint32_t kind : r.add_panels) add_panel_to_active_dock(app, static_cast<docking::PanelKind>(kind));
    if (r.apply_layout_item) {
      // The index counts through the menu's list, three presets first and the saved layouts after
      // them: 2 is the last preset, 4 is saved layout 1 (4 - 3). The subtraction is reached only
      // from 3 upwards, so it cannot wrap, and an index past the saved layouts does nothing.
      const std::size_t i = *r.apply_layout_item;
      if (i < std::size(kPresetItems))
        workspaces::apply_preset_layout(w.model, charts, workspaces::kLayoutPresets[i]);
      else if (i - std::size(kPresetItems) < w.model.saved_layouts.size())
        workspaces::apply_saved_layout(w.model, charts, i - std::size(kPresetItems));
    }
  }
  if (r.open_manage_workspaces) open_dialog(app, Dialog::ManageWorkspaces);
  if (r.toggle_scripts) app.chrome.scripts.open = !app.chrome.scripts.open;
  if (r.open_about) open_dialog(app, Dialog::About);
  if (r.open_shortcuts) open_dialog(app, Dialog::Shortcuts);
  if (r.export_trades_csv) export_trades_from_menu(app, default_export_save_dialog());
  if (r.export_candles_csv) export_candles_from_menu(app, default_export_save_dialog());
  if (r.export_report_pdf) export_report_from_menu(app, default_export_save_dialog());
}

void apply_account_menu_requests(App& app, const menus::AccountMenuRequests& r) {
  if (r.open_profile) open_dialog(app, Dialog::Profile);
  if (r.open_admin) open_dialog(app, Dialog::AdminConsole);
  if (r.export_data) start_user_data_export(app);
  // Both choices lead to the same call, made once even if both are set. It stays last, so an
  // export asked for in the same frame is started before the sign-out.
  if (r.reset_and_sign_out || r.sign_out) sign_out_and_reset(app);
}

}  // namespace

void step_menu_bar(App& app, FrameContext&) {
  const workspaces::WorkspaceState& model = app.workspaces.model;
  std::vector<std::string> layouts;
  // This order is a contract with apply_menu_requests, which turns the chosen index back into a
  // preset or a saved layout; presets must come first and match kLayoutPresets.
  for (ui::TextKey key : kPresetItems) layouts.emplace_back(ui::tr(key, app.ui.language));
  for (const auto& saved : model.saved_layouts) layouts.push_back(saved.name);
  menus::MenuBarContext ctx;
  ctx.lang = app.ui.language;
  ctx.theme = &app.ui.theme;
  ctx.saved_themes = &app.chrome.saved_themes;
  ctx.frame_profiler = &app.ui.frame_profile.visible;
  const workspaces::LiveTab* tab = model.active_tab();
  ctx.active_tab_locked = tab != nullptr && tab->locked;
  ctx.workspace_tab_count = model.tabs.size();
  ctx.layout_items = layouts;
  ctx.preset_item_count = std::size(kPresetItems);
  ctx.has_saved_workspaces = !model.saved_layouts.empty();
  ctx.focused_chart_symbol = focused_chart_symbol(app);
  // The account area, drawn while a session is held.
  menus::AccountMenuRequests account;
  if (const auth::AuthSession* s = auth::current_session(app.account.sign_in.state)) {
    // The callback writes its result into the local request struct and reads the session through a
    // plain pointer, so it may run only while this function's locals and the session live, that
    // is, during draw_menu_bar.
    ctx.account_area = [&app, &account, s] {
      menus::AccountMenuContext m;
      m.lang = app.ui.language;
      m.theme = &app.ui.theme;
      // Passes a pointer to the email held in the session, or null when the user has none.
      m.account_text = menus::account_menu_text(s->user.email ? &*s->user.email : nullptr);
      m.show_admin = auth::profile_is_admin(app.account.profile);
      m.can_export = true;
      m.reset_sign_out_armed = &app.account.reset_sign_out_armed;
      account = menus::account_menu(m);
    };
  }
  // The bar is drawn in full before its requests are applied. The account requests come after that
  // because the callback fills them during drawing, and a sign-out must not touch the session
  // while the callback still reads it.
  apply_menu_requests(app, menus::draw_menu_bar(ctx));
  apply_account_menu_requests(app, account);
}

}  // namespace korvane::app
