// The chart settings dialog: a dimmed backdrop, a centred panel with a header, a page list
// (Display, Colors, Sync) and the page's rows, and a "Done" footer. Every row edits the chart (or,
// on the Colors page, the application theme shared by all charts) in the frame of the change.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvane-app/ui/theme.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::settings {

struct ChartSettingsPanelRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool narrow = false;  // page chips under the header instead of a side list
};
// Size and place of the panel on a screen of width x height.
ChartSettingsPanelRect chart_settings_panel_rect(float width, float height);

// The page shown for a stored page index (anything above 2 opens the Display page).
std::uint8_t chart_settings_page_index(std::uint8_t stored);

// One page's rows into the current layout; pages other than 0..2 draw only the closing space.
void chart_settings_page(ChartWindowState& w, ui::ThemeColors& theme, std::uint8_t page);
// A labelled colour row of the Colors page; true in the frame the colour was changed.
bool chart_color_row(const ui::ThemeColors& theme, std::string_view label, std::string_view key, ui::Color& colour);

// The dialog for one frame, while menus.chart_settings_open is set; clears the flag when it
// closes (backdrop click, Escape, the close button or "Done").
void chart_settings_modal(ChartWindowState& w, ui::ThemeColors& theme, std::uint32_t chart_id);

}  // namespace korvane::chart::settings
