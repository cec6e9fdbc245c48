#pragma once
// Texts and figures the trading windows share: typed numbers, money, order codes, the lines of
// the working-order list and the account figures, all computed from the paper account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

// A typed price or quantity: trimmed, a plain decimal number (sign, digits, point, exponent;
// no thousands separators) that is finite, above 0, at most 1e15 and has at most 10 digits
// after the point. Anything else gives none.
std::optional<double> read_positive(std::string_view text);

std::string money(double v);           // "$12.50"
std::string signed_money(double v);    // "$0.00" below half a cent, else "+$1.25" / "-$1.25"
std::string signed_percent(double v);  // "+1.25%" / "-0.40%"
std::string signed_fixed2(double v);   // "+0.00" / "-3.10"

std::string_view order_type_code(trading::OrderType t);      // "MKT", "LMT", ...
std::string_view order_status_text(trading::OrderStatus s);  // "Pending", "Open", "Partial", ...

// The working orders (Pending, Open, PartiallyFilled) in list order, each as one fixed-width line.
struct WorkingOrderLine {
  trading::Uuid id;
  std::string text;
};

// The lines kept between frames: an order's line is formatted again only when a field it
// shows changed, so a frame where no order changed formats nothing.
class KeptWorkingOrderLines {
 public:
  const std::vector<WorkingOrderLine>& update(const trading::SimAccount& account);

 private:
  struct Shown {
    trading::Uuid id;
    trading::Side side = trading::Side::Buy;
    trading::OrderType order_type = trading::OrderType::Market;
    trading::OrderStatus status = trading::OrderStatus::Pending;
    double quantity = 0;
    std::optional<double> price;
    std::optional<double> stop_price;
    std::string symbol;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  std::vector<Shown> shown_;
  std::vector<WorkingOrderLine> lines_;
};

// Signed unrealised P&L of a position at its current price.
double position_pnl(const trading::SimPosition& p);

// Everything the account views show, recomputed from the account each frame.
struct AccountFigures {
  double unrealized = 0, equity = 0, daily_pnl = 0, total_pnl = 0, return_percent = 0;
  double effective_leverage = 1, buying_power = 0, gross_exposure = 0, margin_used = 0, free_margin = 0;
  std::optional<double> margin_level;  // none: no margin in use
  double net_exposure = 0, realized = 0, total_commission = 0, win_rate = 0;
  std::size_t closed_trades = 0, wins = 0, open_positions = 0, active_orders = 0;
  std::vector<double> equity_curve;
};
AccountFigures account_figures(const trading::SimAccount& account);

// The price an order form assumes: the typed price when it reads, else the side's quote.
double buy_price(double last, double ask);
double sell_price(double last, double bid);

}  // namespace korvane::windows
