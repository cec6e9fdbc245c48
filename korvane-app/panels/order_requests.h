#pragma once
// The typed requests of the paper account, raised by the trading windows and the chart. The
// order apply step carries them out against
// the paper account after every window is drawn, type by type in a fixed order (last prices,
// placements, closes, cancel-all, cancels, quantity and price edits, brackets, the position
// mode, the reset); requests of one type in the order they were raised.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/docking/panel_id.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::panels {

// Enter `entry`; when it is accepted, `children` follow in order (their results are not
// reported). `last_price` is stored as the symbol's last price first, so a market order fills
// at the price the panel showed. The outcome goes to the panel's reply under `seq`.
struct PlaceOrder {
  docking::PanelId from;
  std::uint64_t seq = 0;
  trading::SimOrder entry;
  std::vector<trading::SimOrder> children;
  std::optional<double> last_price;
};
// Stores a last price for a symbol without placing anything (a refused ticket still keeps
// the price it showed).
struct SetLastPrice {
  std::string symbol;
  double price = 0.0;
};
struct CancelOrder {
  trading::Uuid id;
};
struct CancelAllOrders {};
struct ModifyOrderQuantity {
  trading::Uuid id;
  double quantity = 0.0;
};
struct ModifyOrderPrice {
  trading::Uuid id;
  double price = 0.0;
};
struct AttachBracket {
  trading::Uuid id;
  std::optional<double> take_profit;
  std::optional<double> stop_loss;
};
struct ClosePosition {
  trading::Uuid id;
};
struct ResetAccount {};
struct SetPositionMode {
  trading::PositionMode mode = trading::PositionMode::Hedged;
};

}  // namespace korvane::panels
