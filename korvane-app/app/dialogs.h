#pragma once
// The terminal's dialog windows, one row each: how the menus open it, whether it is open and
// how it is drawn (the window, then what the user did in it). The windows-and-dialogs step draws
// them in table order; a new dialog is its window's folder and one row here.
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::app {

struct App;
class FrameContext;

enum class Dialog : std::uint8_t {
  SaveWorkspace,
  ManageWorkspaces,
  About,
  Shortcuts,
  Profile,  // the account page
  AdminConsole,
  Scripts,
  AlertHealth,
  NotificationChannels,
  ThemePreferences,
};

struct DialogRow {
  Dialog dialog;
  std::string_view key;               // the window's GUI id (after "###")
  bool& (*flag)(App&);                // open while set
  void (*open)(App&);                 // as its menu entry opens it
  void (*draw)(App&, FrameContext&);  // nothing while closed
  bool own_step = false;              // drawn by a frame step of its own, not the dialogs step
};

std::span<const DialogRow> dialog_rows();
const DialogRow& dialog_row(Dialog d);
void open_dialog(App& app, Dialog d);

}  // namespace korvane::app
