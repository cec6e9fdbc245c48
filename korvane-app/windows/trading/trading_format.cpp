/*
 * Reads typed numbers, formats money, percentages and order codes, and works out the account's
 * figures. The formatting and figure functions depend on their arguments alone, so they can be
 * called in any order. KeptWorkingOrderLines is the exception: it carries state from one update to
 * the next and compares the account's working orders with it to decide which lines to format
 * again. account_figures builds on position_pnl, and its later figures use the earlier sums.
 */
#include "korvane-app/windows/trading/trading_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

using namespace trading;

std::optional<double> read_positive(std::string_view text) {
  text = kit::trim(text);
  if (text.empty()) return std::nullopt;
  // Only what a person types as a number: sign, digits, one point, an exponent.
  std::size_t i = 0, decimals = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A sign or a point alone, such as "+" or ".", has no digit and is refused here; "5." and ".5"
  // pass.
  if (!digits) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs at least one digit, so "2e" and "2e-" give none.
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i)
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // Counts the digits as typed, trailing zeros included; the exponent plays no part, so "1e-12"
  // counts 0 decimals.
  if (decimals > 10) return std::nullopt;
  // std::from_chars accepts a leading minus but not a plus, so "+1.5" is passed on as "1.5".
  const std::string s(text[0] == '+' ? text.substr(1) : text);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value outside the range of double, such as "1e400", fails here with an error code.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (!std::isfinite(v) || !(v > 0) || v > 1e15) return std::nullopt;
  return v;
}

std::string money(double v) { return fmt::format("${:.2f}", v); }

std::string signed_money(double v) {
  // Catches amounts that would round to zero, so -0.004 shows "$0.00" and not "-$0.00".
  if (std::abs(v) < 0.005) return "$0.00";
  return v > 0 ? fmt::format("+${:.2f}", v) : fmt::format("-${:.2f}", std::abs(v));
}

std::string signed_percent(double v) { return fmt::format("{:+.2f}%", v); }

std::string signed_fixed2(double v) { return fmt::format("{}{:.2f}", v >= 0 ? "+" : "-", std::abs(v)); }

std::string_view order_type_code(OrderType t) {
  switch (t) {
    case OrderType::Market:
      return "MKT";
    case OrderType::Limit:
      return "LMT";
    case OrderType::Stop:
      return "STP";
    case OrderType::StopLimit:
      return "STP-L";
    case OrderType::TakeProfit:
      return "TP";
    case OrderType::TakeProfitLimit:
      return "TP-L";
    case OrderType::TrailingStop:
      return "TRL";
  }
  // Reached only by a value outside the enumerators.
  return "MKT";
}

std::string_view order_status_text(OrderStatus s) {
  switch (s) {
    case OrderStatus::Pending:
      return "Pending";
    case OrderStatus::Open:
      return "Open";
    case OrderStatus::PartiallyFilled:
      return "Partial";
    case OrderStatus::Filled:
      return "Filled";
    case OrderStatus::Cancelled:
      return "Cancelled";
    case OrderStatus::Rejected:
      return "Rejected";
    case OrderStatus::Expired:
      return "Expired";
  }
  return "";
}

namespace {

// A buy limit of 0.5 BTC at 60000 starts "B   LMT BTC   0.5000  @ 60000.00". The widths are
// minimums that pad short texts and cut nothing.
WorkingOrderLine working_order_line(const SimOrder& o) {
  std::string price;
  if (o.price && o.stop_price)
    price = fmt::format("@ {:.2f} / stop {:.2f}", *o.price, *o.stop_price);
  else if (o.price)
    price = fmt::format("@ {:.2f}", *o.price);
  else if (o.stop_price)
    price = fmt::format("stop {:.2f}", *o.stop_price);
  else
    price = "market";
  return {o.id, fmt::format("{} {:>5} {:<4}  {:.4f}  {:<18}  [{}]", o.side == Side::Buy ? "B" : "S",
                            order_type_code(o.order_type), o.symbol, o.quantity, price, order_status_text(o.status))};
}

}  // namespace

// shown_[i] holds the fields that lines_[i] was formatted from, so both vectors must change
// together. Orders are matched by position: when B leaves A, B, C, C is compared with B's slot,
// formatted again there, and the old third slot is dropped. The returned reference is to the kept
// list, which the next update rewrites.
const std::vector<WorkingOrderLine>& KeptWorkingOrderLines::update(const SimAccount& account) {
  std::size_t n = 0;
  for (const SimOrder& o : account.orders) {
    if (!o.working()) continue;
    const bool same = n < shown_.size() && shown_[n].id == o.id && shown_[n].side == o.side &&
                      shown_[n].order_type == o.order_type && shown_[n].status == o.status &&
                      shown_[n].quantity == o.quantity && shown_[n].price == o.price &&
                      shown_[n].stop_price == o.stop_price && shown_[n].symbol == o.symbol;
    if (!same) {
      Shown now{o.id, o.side, o.order_type, o.status, o.quantity, o.price, o.stop_price, o.symbol};
      if (n < shown_.size()) {
        shown_[n] = std::move(now);
        lines_[n] = working_order_line(o);
      } else {
        shown_.push_back(std::move(now));
        lines_.push_back(working_order_line(o));
      }
    }
    ++n;
  }
  // Drops the slots left over when fewer orders work than at the last update.
  shown_.resize(n);
  lines_.resize(n);
  return lines_;
}

// A short gains as the price falls: 2 sold at 100 and now at 90 give v = -20, returned as +20.
double position_pnl(const SimPosition& p) {
  const double v = (p.current_price - p.entry_price) * p.quantity;
  return p.side == Side::Buy ? v : -v;
}

// With balance 10000, leverage 2 and a long of 10 bought at 100 and now at 110: unrealized 100,
// equity 10100, exposure 1100, margin used 550, free margin 9550, buying power 20000.
AccountFigures account_figures(const SimAccount& a) {
  AccountFigures f;
  for (const SimPosition& p : a.positions) {
    f.unrealized += position_pnl(p);
    f.gross_exposure += std::abs(p.quantity * p.current_price);
    const double v = p.quantity * p.current_price;
    f.net_exposure += p.side == Side::Buy ? v : -v;
  }
  f.equity = a.balance + f.unrealized;
  f.daily_pnl = a.today_opening_equity ? f.equity - *a.today_opening_equity : 0.0;
  f.total_pnl = f.equity - a.initial_balance;
  f.return_percent = std::abs(a.initial_balance) < 1e-9 ? 0.0 : f.total_pnl / a.initial_balance * 100.0;
  // A leverage below 1 counts as 1, which also keeps a leverage of 0 out of the division for
  // margin_used.
  f.effective_leverage = std::max(a.leverage, 1.0);
  f.buying_power = f.effective_leverage * std::max(a.balance, 0.0);
  f.margin_used = f.gross_exposure / f.effective_leverage;
  f.free_margin = f.equity - f.margin_used;
  if (std::abs(f.margin_used) >= 1e-9) f.margin_level = f.equity / f.margin_used * 100.0;
  // The curve starts at the initial balance, so back() below has a value from the first trade on
  // and the curve ends with one point more than there are closed trades.
  f.equity_curve.push_back(a.initial_balance);
  for (const ClosedTrade& t : a.closed_trades) {
    f.realized += t.net_pnl;
    f.total_commission += t.commission;
    if (t.net_pnl > 0) ++f.wins;
    f.equity_curve.push_back(f.equity_curve.back() + t.net_pnl);
  }
  f.closed_trades = a.closed_trades.size();
  // A trade that nets exactly 0 is no win but still counts in the divisor: nets of 50, 0 and -20
  // give 33.33.
  f.win_rate = f.closed_trades == 0 ? 0.0 : static_cast<double>(f.wins) / static_cast<double>(f.closed_trades) * 100.0;
  f.open_positions = a.positions.size();
  f.active_orders = static_cast<std::size_t>(
      std::count_if(a.orders.begin(), a.orders.end(), [](const SimOrder& o) { return o.working(); }));
  return f;
}

// Takes the higher of the two: last 100 with ask 100.5 gives 100.5, with ask 99 or NaN gives 100.
double buy_price(double last, double ask) { return std::isnan(ask) ? last : std::max(last, ask); }
// A bid of 0, below 0 or NaN fails the comparison and falls back to last; a positive bid is used
// even when it is above last.
double sell_price(double last, double bid) { return bid > 0 ? bid : last; }

}  // namespace korvane::windows
