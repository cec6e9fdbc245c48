#pragma once
// The Working Orders panel: the paper account's working orders in a chosen period, with
// quantity and price edited in place, a take-profit / stop-loss bracket per order and cancels.
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/windows/trading/kept_rows.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

struct BracketEditor {
  bool open = false;
  std::string take_profit;
  std::string stop_loss;
};

// What a listed order's row keeps between frames: its cells' texts, which cell had keyboard focus
// last frame (commits happen when it leaves) and its bracket editor.
struct WorkingOrderRowEdits {
  std::string quantity_text;
  std::string price_text;
  // The order's own quantity and price as texts, remade only when the order's figures change.
  double quantity_of = std::numeric_limits<double>::quiet_NaN();
  std::optional<double> price_of;
  std::string quantity;
  std::string price;
  bool quantity_focus = false;
  bool price_focus = false;
  BracketEditor bracket;
};

struct WorkingOrdersState {
  ui::HistoryPeriod period{ui::HistoryPeriod::Kind::AllTime};
  std::unordered_map<trading::Uuid, WorkingOrderRowEdits> rows;
  // The orders listed when the rows above were last cut down to the listed ones.
  std::vector<trading::Uuid> pruned_for;
  KeptRowsPaint rows_paint;  // while no bracket editor is open
};

// The price a working order shows: its limit, else its trigger, else none.
std::optional<double> working_order_shown_price(const trading::SimOrder& o);
// The cell text of a price: two decimals from 1000, four from 1, else six; empty for none.
std::string working_order_price_text(std::optional<double> price);

void draw_working_orders_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
