#pragma once
// The terminal's chrome around the panels: the menu bar's open flags, the saved themes, the
// keyboard shortcuts, the About window, the first-run tour and a screenshot on its way.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "korvane-app/app/hotkeys.h"
#include "korvane-app/menus/themes_menu.h"
#include "korvane-app/scripts/scripts_state.h"
#include "korvane-app/ui/onboarding.h"
#include "korvane-app/windows/about/about_window.h"
#include "korvane-app/windows/shortcuts/shortcuts_window.h"

namespace korvane::shell {
struct RenderContext;
}

namespace korvane::app {

struct App;

struct ChromeState {
  menus::SavedThemesState saved_themes;
  bool saved_themes_loaded = false;  // the backend's list replaced the cached one
  windows::ShortcutsState shortcuts;
  HotkeyState hotkeys;
  windows::AboutState about;
  windows::LogoLoader about_logo_loader;  // set by the shell when a GPU is there
  ui::OnboardingState onboarding;
  // The Scripts window (its open flag is the menu bar's "Scripts" toggle).
  scripts::ScriptsPanelState scripts;
  // The script bundle file dialogs; empty: the platform's own (tests put theirs here).
  std::function<std::optional<std::filesystem::path>(std::string_view proposed)> bundle_save_dialog;
  std::function<std::optional<std::filesystem::path>()> bundle_open_dialog;
  // The signed-in session whose indicator scripts were listed at start-up.
  std::optional<std::uint64_t> indicator_scripts_listed_session;
  // Set when a window asked the program to end; the shell ends it through the normal exit.
  bool quit_requested = false;
  bool notification_channels_open = false;
  // The chart whose texture the shell reads back before it draws (menu or Ctrl+Shift+S).
  std::optional<std::uint32_t> screenshot_chart;
};

// Asks for the active chart's picture; nothing when no chart has been drawn yet.
void request_chart_screenshot(App& app);
// In the shell, after the chart bakes and before drawing: reads back and saves the picture.
void take_chart_screenshot(App& app);

}  // namespace korvane::app
