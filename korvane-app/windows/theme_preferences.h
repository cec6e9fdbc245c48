#pragma once
// The theme preferences window: presets, customising the current theme colour by colour,
// the indicator palette, the drawing colour, the crosshair style, and saving the theme file.

#include <span>
#include <string_view>

#include <imgui.h>

#include "korvane-app/ui/theme.h"

namespace korvane::windows {

// Draws the window while theme.prefs_open; true in the frame the user closed it.
bool show_theme_preferences(ui::ThemeColors& theme);

// A colour button and a hexadecimal field whose text is kept under `field_id`, written in
// `text` (the theme's own text colour, which reads on its field in every theme).
bool theme_color_editor(ImGuiID field_id, ui::Color& color, ui::Color text);
// One grid row: the label cell, then the editor; ends the row.
bool theme_color_row(std::string_view label, ui::Color& color, ui::Color text);

struct CustomizeRow {
  std::string_view label;
  ui::Color ui::ColorSet::*member;
};
struct CustomizeSection {
  std::string_view heading;
  std::span<const CustomizeRow> rows;
};
// The nine sections of the customize grids (41 rows).
std::span<const CustomizeSection> customize_sections();

}  // namespace korvane::windows
