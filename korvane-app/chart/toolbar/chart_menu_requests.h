#pragma once
// Requests the chart's menus raise for the paper account that need its positions and orders
// when carried out: exits and brackets at the pointer price. The order apply step turns them
// into order requests after the windows are drawn; new orders and cancels are raised as order
// requests directly (panels/order_requests.h).
#include "korvane-core/kit/uuid.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::chart::toolbar {

// A take-profit (Limit) or stop-loss (Stop) for the whole position, on its opposite side.
struct PositionExitAtPrice {
  kit::Uuid position_id;
  double price = 0;
  bool take_profit = true;
};
// A bracket child attached to a working order.
struct OrderBracketAtPrice {
  kit::Uuid order_id;
  double price = 0;
  bool take_profit = true;
};

}  // namespace korvane::chart::toolbar
