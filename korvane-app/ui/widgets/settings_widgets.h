#pragma once
// The settings dialogs' kit: labelled value rows, side navigation entries, section headers,
// a themed check box, pill chips, a colour swatch with its detached picker, and the
// hexadecimal colour field. Each reports whether the bound value changed this frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "korvane-app/ui/theme.h"

namespace korvane::ui {

bool settings_toggle_row(const ThemeColors& colors, std::string_view label, bool& value);
bool settings_u8_row(const ThemeColors& colors, std::string_view label, std::uint8_t& value, std::uint8_t min,
                     std::uint8_t max);
bool settings_int_row(const ThemeColors& colors, std::string_view label, std::uint64_t& value, std::uint64_t min,
                      std::uint64_t max);
bool settings_f32_row(const ThemeColors& colors, std::string_view label, float& value, float min, float max,
                      float step);
bool settings_f64_row(const ThemeColors& colors, std::string_view label, double& value, double min, double max,
                      double step);
bool settings_color_row(const ThemeColors& colors, std::string_view label, Color& value);
// A colour row over an optional override (straight sRGB bytes): shows `fallback` while none is
// set; an edit stores the row's colour as the override.
bool settings_override_color_row(const ThemeColors& colors, std::string_view label,
                                 std::optional<std::array<std::uint8_t, 4>>& override_color, Color fallback);

void settings_nav_item(const ThemeColors& colors, std::uint8_t value, std::string_view title, std::string_view subtitle,
                       std::uint8_t& selected);
void settings_section_header(const ThemeColors& colors, std::string_view title);
bool themed_checkbox(const ThemeColors& colors, bool& value, std::string_view label);
void text_chip(const ThemeColors& colors, std::uint8_t value, std::string_view text, std::uint8_t& selected);

bool color_swatch_button(const ThemeColors& colors, std::string_view key, Color& value);
bool hex_color_input(const ThemeColors& colors, std::string_view key, Color& value);

// The left edge of the detached picker of a swatch at [left, right] on a screen [screen_left,
// screen_right], and its top for a swatch centred at centre_y.
float color_popup_x(float swatch_left, float swatch_right, float screen_left, float screen_right);
float color_popup_y(float centre_y, float screen_top, float screen_bottom);

// A hexadecimal field over `value` whose edit text lives under `id`; width and size of its
// text. Shared by the settings rows, the detached picker and the theme window.
bool hex_field(ImGuiID id, Color& value, float width, float font_size, Color text_color);

}  // namespace korvane::ui
