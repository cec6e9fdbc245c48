#pragma once
// The top menu bar: File, View, Workspace, Themes, the Scripts button, Help and the account
// area at the right end. Menus read a small context and return requests; the frame update
// carries them out after drawing.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/menus/themes_menu.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::menus {

struct MenuRequests {
  bool open_save_workspace = false;  // the Save Workspace dialog, its name prefilled
  bool save_all_workspaces = false;
  bool screenshot = false;
  bool toggle_notification_channels = false;
  bool new_chart = false;
  std::vector<std::uint32_t> add_panels;         // panel kinds, in click order
  std::optional<std::size_t> apply_layout_item;  // index into the Workspace menu's layout items
  bool open_manage_workspaces = false;
  bool toggle_scripts = false;
  bool open_about = false;
  bool open_shortcuts = false;
  // The File menu's Export submenu.
  bool export_trades_csv = false;
  bool export_candles_csv = false;
  bool export_report_pdf = false;
};

struct MenuBarContext {
  ui::Language lang = ui::Language::English;
  ui::ThemeColors* theme = nullptr;
  SavedThemesState* saved_themes = nullptr;
  bool* frame_profiler = nullptr;  // the View menu's check box
  bool active_tab_locked = false;
  std::size_t workspace_tab_count = 1;
  std::span<const std::string> layout_items;  // presets and saved workspaces, in menu order
  std::size_t preset_item_count = 0;          // a separator follows the presets
  bool has_saved_workspaces = false;
  // The focused chart's symbol, which "Current Candles to CSV" exports; none without a chart.
  std::optional<std::string> focused_chart_symbol;
  // The account drop-down at the right end; empty while nobody is signed in.
  std::function<void()> account_area;
};

// Sees the label and rectangle of every menu entry as it is drawn (for UI automation: tests
// find what to click by label).
using ItemObserver = std::function<void(std::string_view label, float x0, float y0, float x1, float y1)>;
void set_item_observer(ItemObserver observer);
void observe_last_item(std::string_view label);

// The bar inside the main window's top panel (a full-width window of its own).
MenuRequests draw_menu_bar(MenuBarContext& ctx);
// The menu bodies, for tests and for the bar.
void file_menu(const MenuBarContext& ctx, MenuRequests& out);
void view_menu(const MenuBarContext& ctx, MenuRequests& out);
void workspace_menu(const MenuBarContext& ctx, MenuRequests& out);
void help_menu(const MenuBarContext& ctx, MenuRequests& out);

}  // namespace korvane::menus
