#pragma once
// The Account panel: summary tiles and the Money, Margin & Risk, Performance and Activity
// sections of the paper account; for admins the position-mode switch and the account reset.
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/trading/kept_rows.h"
#include "korvane-app/windows/trading/trading_format.h"

namespace korvane::windows {

struct AccountPanelState {
  bool reset_confirm_open = false;
  KeptRowsPaint figures_paint;  // the tiles and the sections
};

void draw_account_panel(panels::PanelContext& ctx);

// The row of figure tiles and, once trades are closed, the equity trend tile.
void account_summary_tiles(const ui::ThemeColors& colors, ui::Language lang, const trading::SimAccount& account,
                           const AccountFigures& f);
void stat_tile(const ui::ThemeColors& colors, std::string_view label, std::string_view value, ui::Color value_color,
               bool arabic);

}  // namespace korvane::windows
