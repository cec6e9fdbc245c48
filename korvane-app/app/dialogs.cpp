/*
 * Ties each Dialog value to the functions that open it, draw it and expose its open flag, all in
 * one table. open_dialog finds the row through dialog_row and runs its open function, which sets
 * state inside App. The row's draw function later reads that same state and hands the window the
 * parts of App it needs. Most of the small functions are adapters that give windows with different
 * signatures one shape, so they fit the table's plain function pointers.
 */
#include "korvane-app/app/dialogs.h"

#include <imgui.h>

#include <array>

#include "korvane-app/alerts/notification_channel.h"
#include "korvane-app/app/admin_console.h"
#include "korvane-app/app/alert_windows.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_context.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/scripts_actions.h"
#include "korvane-app/scripts/scripts_window.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/windows/about/about_window.h"
#include "korvane-app/windows/shortcuts/shortcuts_window.h"
#include "korvane-app/windows/theme_preferences.h"
#include "korvane-app/workspaces/workspace_dialogs.h"

namespace korvane::app {
namespace {

// The false argument turns key repeat off, so holding Enter counts once, on the frame it goes
// down. Without it, one long press could confirm a dialog and then the next one opened. The
// keypad's Enter counts as well.
bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}
bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

// The chart adapter is a local built over the live chart windows, so it must not be kept beyond
// this call. Enter and Escape are read here and passed in as plain values.
void draw_save_workspace(App& app, FrameContext&) {
  AppChartStates charts(app.charts.windows);
  workspaces::show_save_workspace_dialog(app.workspaces.model, charts, app.workspaces.save_dialog, app.ui.theme,
                                         app.ui.language, enter_pressed(), escape_pressed());
}

void draw_manage_workspaces(App& app, FrameContext&) {
  workspaces::show_manage_workspaces_dialog(app.workspaces.model, app.workspaces.manage_dialog, app.ui.theme,
                                            app.ui.language, enter_pressed(), escape_pressed());
}

// The Scripts window runs every frame, open or not: its requests are carried out in the same frame.
void draw_scripts(App& app, FrameContext& frame) {
  const scripts::ScriptsWindowOut out =
      scripts::scripts_window(app.chrome.scripts, {app.ui.language, app.clock->now_wall(), bundle_open_dialog(app)});
  // Must follow the window call above, which is where this frame's requests are raised. Quitting
  // only sets a flag, and a false result leaves a quit requested elsewhere in place.
  if (process_scripts_ui_actions(app, frame.now()).quit) app.chrome.quit_requested = true;
  // Asks for another frame within 100 ms while work is running, so progress shows without mouse or
  // keyboard input.
  if (out.busy) frame.request_repaint_after(std::chrono::milliseconds(100));
}

// The window edits the live theme; the style is derived again afterwards so a change reaches
// every panel in this frame.
void draw_theme_preferences(App& app, FrameContext& frame) {
  // Tested before drawing, so the frame in which the user closes the window still derives the
  // style from the last edit.
  if (!app.ui.theme.prefs_open) return;
  windows::show_theme_preferences(app.ui.theme);
  if (frame.gui() != nullptr) ui::apply_theme_style(app.ui.theme, app.ui.language, frame.gui());
}

// Loads the channel list only if the panel's snapshot is not loaded yet; reopening after that
// shows the list already held. The load is queued as an operation, not carried out here.
void open_notification_channels(App& app) {
  auto& panel = app.alert_engine.channels_panel;
  panel.open = true;
  app.chrome.notification_channels_open = true;
  if (!alerts::snapshot(*panel.state).loaded) app.alert_engine.channel_ops.push_back(alerts::channel_op::Load{});
}

// Clears the selection and the delete confirmation, so neither carries over from the last time the
// window was open.
void open_alert_health(App& app) {
  app.alert_engine.health.open = true;
  app.alert_engine.health.selected.clear();
  app.alert_engine.health.confirm_delete = false;
}

// Refills the name field from the account metadata on each opening, replacing whatever text was
// left in it.
void open_profile(App& app) {
  app.account.show_profile_window = true;
  app.account.display_name_input = metadata_display_name(app);
}

using D = Dialog;

// In drawing order.
const std::array<DialogRow, 10> kDialogs{{
    {D::SaveWorkspace, "save_workspace", [](App& a) -> bool& { return a.workspaces.save_dialog.open; },
     [](App& a) { workspaces::open_save_dialog(a.workspaces.save_dialog, a.workspaces.model); }, draw_save_workspace},
    {D::ManageWorkspaces, "manage_workspaces", [](App& a) -> bool& { return a.workspaces.manage_dialog.open; },
     [](App& a) { workspaces::open_manage_dialog(a.workspaces.manage_dialog); }, draw_manage_workspaces},
    {D::About, "about", [](App& a) -> bool& { return a.chrome.about.open; }, [](App& a) { a.chrome.about.open = true; },
     [](App& a, FrameContext&) { windows::show_about_window(a.chrome.about, a.ui.theme, a.chrome.about_logo_loader); }},
    {D::Shortcuts, "keyboard_shortcuts", [](App& a) -> bool& { return a.chrome.shortcuts.open; },
     [](App& a) { a.chrome.shortcuts.open = true; },
     [](App& a, FrameContext&) { windows::show_keyboard_shortcuts_window(a.chrome.shortcuts, a.ui.theme); }},
    {D::Profile, "profile_window", [](App& a) -> bool& { return a.account.show_profile_window; }, open_profile,
     [](App& a, FrameContext&) { show_profile_window(a); }},
    {D::AdminConsole, "admin_console", [](App& a) -> bool& { return a.account.admin.open; }, open_admin_console,
     [](App& a, FrameContext&) { show_admin_console(a); }},
    {D::Scripts, "scripts_window", [](App& a) -> bool& { return a.chrome.scripts.open; },
     [](App& a) { a.chrome.scripts.open = true; }, draw_scripts},
    {D::AlertHealth, "alert_health_window", [](App& a) -> bool& { return a.alert_engine.health.open; },
     open_alert_health, [](App& a, FrameContext&) { draw_alert_health_window(a); }},
    {D::NotificationChannels, "notification_channels_window",
     [](App& a) -> bool& { return a.alert_engine.channels_panel.open; }, open_notification_channels,
     [](App& a, FrameContext&) { draw_notification_channels_window(a); }},
    {D::ThemePreferences, "theme_preferences", [](App& a) -> bool& { return a.ui.theme.prefs_open; },
     [](App& a) { a.ui.theme.prefs_open = true; }, draw_theme_preferences, /*own_step=*/true},
}};

}  // namespace

std::span<const DialogRow> dialog_rows() { return kDialogs; }

// Compares the row's own dialog value instead of using the enum as an index, so rows can be moved
// to change the drawing order without breaking lookups.
const DialogRow& dialog_row(Dialog d) {
  for (const DialogRow& row : kDialogs)
    if (row.dialog == d) return row;
  // A value without a row yields the first one, SaveWorkspace, so a new Dialog value needs its row
  // before it can be opened.
  return kDialogs.front();
}

// Runs the row's open function rather than just setting its flag, since some dialogs must also
// fill fields, clear a selection or queue a load.
void open_dialog(App& app, Dialog d) { dialog_row(d).open(app); }

}  // namespace korvane::app
