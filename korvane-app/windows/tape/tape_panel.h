#pragma once
// The Time & Sales panel: the newest trades of one symbol with size tiers, a flash for new
// trades, a buy/sell summary with the volume delta, filters shared by every tape panel, and
// its own settings window.
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/tape/tape_figures.h"

namespace korvane::windows {

void draw_tape_panel(panels::PanelContext& ctx);

// The side colours of one frame: the overrides when set, else the theme's.
struct TapeColors {
  kit::Color buy, sell, whale;
};
TapeColors tape_colors(const PersistedTapeSettings& s, const ui::ThemeColors& theme);

// The modal settings card while `settings.settings_open` is set.
void tape_settings_window(ui::Language lang, TapeSettings& settings, const ui::ThemeColors& theme);

}  // namespace korvane::windows
