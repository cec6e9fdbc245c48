#pragma once
// The DOM ladder panel: the book of one symbol as a price ladder around the last price, with
// the own paper orders per price, one-click limit orders and cancels, market buttons, level
// alerts and its own settings window.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/dom/dom_figures.h"

namespace korvane::windows {

void draw_dom_panel(panels::PanelContext& ctx);

// What one ladder row needs to draw itself and report a click.
struct LadderRowInput {
  const ui::ThemeColors& theme;
  const LadderColumns& columns;
  const DomColors& colors;
  const market::LadderRow& row;
  double best_bid = 0, best_ask = 0;
  double largest = 1e-9;
  double tick = 1;
  const RowOwnOrders* own = nullptr;
  bool last_trade_row = false;
  std::size_t index = 0;
  bool show_own_column = true;
  std::uint32_t alert_count = 0;
  bool stale = false;
  // A press that began on a price cell is still down (so a held press can move rows).
  bool hold_in_progress = false;
  ui::Language language = ui::Language::English;
};
struct LadderRowOutput {
  LadderRowAction action = LadderRowAction::None;
  double price = 0;
};
// Draws one 18-point row at the cursor; appends the alerts chosen in the price cell's menu,
// and writes the popup target when a hold fires on it.
LadderRowOutput dom_ladder_row(const LadderRowInput& in, std::vector<LadderAlertRequest>& alert_requests,
                               std::optional<AlertMenuTarget>& menu_target, PriceHoldState& hold);

// The entries of the level-alert popup and menu; a click appends its request. True when one
// was chosen.
bool dom_level_alert_items(const ui::ThemeColors& theme, ui::Language lang, double price, const LevelAlertData& level,
                           std::vector<LadderAlertRequest>& out);

// The modal settings card while `st.settings_open` is set.
void dom_settings_window(ui::Language lang, DomPanelState& st, const ui::ThemeColors& theme);

}  // namespace korvane::windows
