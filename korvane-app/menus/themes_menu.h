#pragma once
// The Themes menu: the twelve presets, the user's saved themes (apply, delete, save the
// current theme under a name) and the Theme Preferences entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/saved_themes.h"
#include "korvane-app/ui/theme.h"

namespace korvane::menus {

// What the menu keeps between frames (on the application object).
struct SavedThemesState {
  std::vector<ui::SavedTheme> list;  // newest first
  // Moved on by every save and delete: the backend mirror compares the list with what the
  // server holds only when it moved.
  std::uint64_t revision = 0;
  std::string name_buffer;
};

struct ThemesMenuLayout {
  bool narrow = false;
  float row_height = 22.0f;
  float min_width = 200.0f;
};
ThemesMenuLayout themes_menu_layout(float screen_width);

// The list changes and "saved_themes.json" is rewritten at once.
void save_current_theme(SavedThemesState& saved, const ui::ThemeColors& theme);
void delete_saved_theme(SavedThemesState& saved, const kit::Uuid& id);
bool apply_saved_theme_by_id(ui::ThemeColors& theme, const SavedThemesState& saved, const kit::Uuid& id);

// The menu's body, inside the open drop-down.
void themes_menu(ui::ThemeColors& theme, SavedThemesState& saved, ui::Language lang);

}  // namespace korvane::menus
