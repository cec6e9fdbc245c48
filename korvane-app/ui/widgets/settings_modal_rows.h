#pragma once
// The header and footer rows every settings dialog shares (chart, DOM ladder, order book, tape,
// watchlist), so they look and close alike: a title block with a close button, and a "Done"
// button with the hint "Esc to close". Each sets the host's close flag; Escape and clicks
// outside the dialog are the host's to handle.

#include <optional>
#include <string_view>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

struct ImGuiContext;

namespace korvane::ui {

// Title (15 pt, strong) and an optional subtitle under it, after 10 points of space.
void settings_modal_title(std::string_view title, std::optional<std::string_view> subtitle, const ThemeColors& colors);
// A 30 x 30 close square with the hover text "Close (Esc)" in the context's language.
void settings_modal_close_button(const ThemeColors& colors, ImGuiContext* ctx, bool& close);
// One row: the title block at the start, the close button at the end.
void settings_modal_header(std::string_view title, std::optional<std::string_view> subtitle, const ThemeColors& colors,
                           ImGuiContext* ctx, bool& close);
// Right-aligned "Done" (96 x 32) with "Esc to close" before it.
void settings_modal_footer(Language lang, const ThemeColors& colors, bool& close);

}  // namespace korvane::ui
