#pragma once
// Requests the chart's menus raise for state outside the chart: paper orders and brackets at the
// pointer price. The order apply step carries them out after the windows are drawn.
#include <cstdint>
#include <optional>
#include <string>

#include "korvane-core/kit/uuid.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::chart::toolbar {

// A new Limit or Stop order at the price, in the host's order quantity (0.01 when none is set).
struct PaperOrderAtPrice {
  std::uint32_t chart_id = 0;
  std::string symbol;
  trading::Side side = trading::Side::Buy;
  trading::OrderType type = trading::OrderType::Limit;
  double price = 0;
};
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
struct CancelPaperOrder {
  kit::Uuid order_id;
};
// An order line dragged to a new price.
struct ModifyPaperOrderPrice {
  kit::Uuid order_id;
  double price = 0;
};

}  // namespace korvane::chart::toolbar
