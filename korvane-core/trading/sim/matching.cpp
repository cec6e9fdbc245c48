// Price ticks: marks, the daily opening equity, trailing stops and order matching.
#include <algorithm>

#include "korvane-core/trading/sim/account.h"
#include "korvane-core/trading/sim/account_detail.h"
#include "korvane-core/trading/sim/account_events.h"

namespace korvane::trading {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Whole days since the Unix epoch; a time before it counts as day 0.
UtcDay utc_day(std::int64_t ms) { return ms >= 0 ? ms / kMsPerDay : 0; }

// Limit-style trigger: a buy fires at or below the level, a sell at or above.
bool limit_triggers(Side side, double x, double limit) { return side == Side::Buy ? x <= limit : x >= limit; }

// Stop-style trigger: a buy fires on a rise to the trigger, a sell on a fall.
bool stop_triggers(Side side, double x, double trigger) { return side == Side::Buy ? x >= trigger : x <= trigger; }

// Compares calendar days, not ages: an order created at 23:59 UTC expires on the first check after
// midnight. The index is dropped only when something expired, because it lists working orders.
std::size_t expire_day_orders_before(SimAccount& account, UtcDay today) {
  std::size_t n = 0;
  for (SimOrder& o : account.orders) {
    if (!o.working() || o.time_in_force != TimeInForce::Day || utc_day(o.created_at) >= today) continue;
    o.status = OrderStatus::Expired;
    bump_version(o.version);
    account.order_events.push_back(order_event_from(account, o, ExecType::Expire, std::string("DayEnded")));
    ++n;
  }
  if (n > 0) account.invalidate_order_index();
  return n;
}

// Acts on the first call that sees a new UTC day and treats an unset day as new. Equity is read at
// that moment, which is why on_price_tick updates the marks first.
bool roll_day(SimAccount& account) {
  UtcDay today = utc_day(account.now_ms());
  if (account.opening_equity_day && *account.opening_equity_day == today) return false;
  account.today_opening_equity = account.equity();
  account.opening_equity_day = today;
  // The session the account keeps is the UTC day: Day orders end with it.
  expire_day_orders_before(account, today);
  return true;
}

// The first price only sets the extreme and leaves stop_price alone. After that only a new extreme
// moves the stop: with trail_fraction 0.05, a sell whose high goes from 100 to 110 gets a stop of
// 104.5, and a fall back to 106 changes nothing.
void move_trailing_stop(SimOrder& o, double x) {
  if (o.order_type != OrderType::TrailingStop || !o.trail_fraction || *o.trail_fraction <= 0.0) return;
  double c = *o.trail_fraction;
  if (!o.trail_extreme) {
    o.trail_extreme = x;
    return;
  }
  if (o.side == Side::Buy && *o.trail_extreme > x) {
    o.trail_extreme = x;
    o.stop_price = x * (1.0 + c);
  } else if (o.side == Side::Sell && *o.trail_extreme < x) {
    o.trail_extreme = x;
    o.stop_price = x * (1.0 - c);
  }
}

}  // namespace

void try_fill_at(SimAccount& account, std::size_t index, double x) {
  SimOrder& o = account.orders[index];
  if (!o.working() || !o.active) return;

  bool triggered = false;
  switch (o.order_type) {
    case OrderType::Market:
      triggered = true;
      break;
    case OrderType::Limit:
      break;
    case OrderType::Stop:
    case OrderType::TrailingStop:
      triggered = o.stop_price && stop_triggers(o.side, x, *o.stop_price);
      break;
    case OrderType::TakeProfit:
      triggered = o.stop_price && limit_triggers(o.side, x, *o.stop_price);
      break;
    case OrderType::StopLimit:
      // A triggered stop-limit stays a limit order from then on.
      if (o.stop_price && stop_triggers(o.side, x, *o.stop_price)) o.order_type = OrderType::Limit;
      break;
    case OrderType::TakeProfitLimit:
      if (o.stop_price && limit_triggers(o.side, x, *o.stop_price)) o.order_type = OrderType::Limit;
      break;
  }

  bool taker = true;
  // Reads order_type after the switch, so a stop-limit converted above is tested at once: a buy
  // with stop 100 and limit 102 can fill on a tick of 101.
  if (o.order_type == OrderType::Limit) {
    triggered = o.price && limit_triggers(o.side, x, *o.price);
    if (triggered) taker = x == *o.price;
    if (!triggered) {
      if (o.time_in_force == TimeInForce::Ioc && o.filled_qty <= kQtyEpsilon) {
        o.status = OrderStatus::Cancelled;
        log_cancelled(account, o.id, CancelCause::ImmediateOrCancel);
        trim_account_events(account);
      }
      return;
    }
  }
  if (!triggered) return;

  // A linked order whose position is gone must not fill, because position_apply_fill would open a
  // new position for it.
  if (o.position_id) {
    const SimPosition* p = account.find_position(*o.position_id);
    if (!p || p->symbol != o.symbol) {
      o.status = OrderStatus::Cancelled;
      bump_version(o.version);
      log_cancelled(account, o.id, CancelCause::Linked);
      return;
    }
  }

  // Stop and market orders take the tick price, even beyond the trigger: a sell stop at 100 fills
  // at 97 if the price jumps there. A limit order never fills at a worse price than its own.
  double fill_price = x;
  if (o.order_type == OrderType::Limit)
    fill_price = o.side == Side::Buy ? std::min(*o.price, x) : std::max(*o.price, x);
  double qty = std::max(o.quantity - o.filled_qty, 0.0);

  if (!has_sufficient_funds(account, o, fill_price, qty)) {
    reject_order(account, o.id);
    return;
  }
  apply_fill(account, o, fill_price, qty, taker);

  if (o.time_in_force == TimeInForce::Ioc && o.working() && o.quantity - o.filled_qty > kQtyEpsilon) {
    o.status = OrderStatus::Cancelled;
    log_cancelled(account, o.id, CancelCause::ImmediateOrCancel);
  }
}

// Marks come before the day roll, so that the opening equity is taken with the new price in place.
// The day roll comes before the index lookup, because expiring orders drops the index. Without
// client_matching the tick ends there and no order is matched.
void on_price_tick(SimAccount& account, std::string_view symbol, double x) {
  if (auto it = account.last_prices.find(symbol); it != account.last_prices.end())
    it->second = x;
  else
    account.last_prices.emplace(std::string(symbol), x);

  for (SimPosition& p : account.positions)
    if (p.symbol == symbol) p.current_price = x;

  roll_day(account);
  if (!account.client_matching) return;

  std::vector<std::size_t>& ids = account.working_order_indices(symbol);
  // All trailing stops move before any order is tried, so each is tested against its new level.
  for (std::size_t i : ids) {
    SimOrder& o = account.orders[i];
    if (o.working()) move_trailing_stop(o, x);
  }
  // Fills never add orders, so the indices stay valid through the loop.
  for (std::size_t i : ids) try_fill_at(account, i, x);
  // A fill may cancel other orders in this list. try_fill_at skips those, and they are removed
  // only after the loop, since erasing inside it would disturb the entries being walked.
  std::erase_if(ids, [&](std::size_t i) { return !account.orders[i].working(); });
}

// Only buys are tested. Units that close a short need no margin: buying 5 at 3000 against a short
// of 2 needs 3 * 3000 = 9000, which a balance of 1000 covers at leverage 10. The taker commission
// is checked on all 5 units and against the balance alone.
bool has_sufficient_funds(const SimAccount& account, const SimOrder& order, double p, double q) {
  if (order.side == Side::Sell) return true;
  double r = 0.0;
  if (account.position_mode == PositionMode::Netted) {
    for (const SimPosition& pos : account.positions) {
      if (pos.symbol == order.symbol && pos.side == Side::Sell) {
        r = pos.quantity;
        break;
      }
    }
  } else if (order.position_id) {
    const SimPosition* pos = account.find_position(*order.position_id);
    if (pos && pos->symbol == order.symbol && pos->side == Side::Sell) r = pos->quantity;
  }
  double e = std::max(q - r, 0.0);
  if (e <= kQtyEpsilon) return true;
  return std::max(account.leverage, 1.0) * account.balance + kQtyEpsilon >= e * p &&
         account.balance >= p * q * account.commission_taker - kQtyEpsilon;
}

// For orders already in the book; an unknown id does nothing. The status changes before the order
// event copies it.
void reject_order(SimAccount& account, const Uuid& id) {
  SimOrder* o = account.find_order(id);
  if (!o) return;
  o->status = OrderStatus::Rejected;
  bump_version(o->version);
  AccountEvent e;
  e.kind = AccountEventKind::OrderRejected;
  e.time = account.now_ms();
  e.order_id = id;
  e.error = SimError::InsufficientFunds;
  account.account_events.push_back(std::move(e));
  account.order_events.push_back(
      order_event_from(account, *o, ExecType::Reject, std::string(sim_error_text(SimError::InsufficientFunds))));
  trim_account_events(account);
}

// Returns the new opening equity when a day has just begun, and 0.0 when it was already open.
double roll_opening_equity(SimAccount& account) { return roll_day(account) ? *account.today_opening_equity : 0.0; }

void reset_account(SimAccount& account) {
  std::int64_t now = account.now_ms();
  // The working orders end with an order event too, so a mirror of the orders (the cloud
  // sync) sees them cancelled and does not bring them back.
  for (SimOrder& o : account.orders) {
    if (!o.working()) continue;
    log_cancelled(account, o.id, CancelCause::AccountReset, now);
    o.status = OrderStatus::Cancelled;
    bump_version(o.version);
    account.order_events.push_back(order_event_from(account, o, ExecType::Cancel, std::string("AccountReset")));
  }
  account.balance = account.initial_balance;
  account.start_balance = account.initial_balance;
  account.today_opening_equity = account.initial_balance;
  // Recording today along with the initial balance keeps the next roll_day call on the same day
  // from overwriting it.
  account.opening_equity_day = utc_day(now);
  account.positions.clear();
  account.closed_trades.clear();
  account.orders.clear();
  account.invalidate_order_index();
  trim_account_events(account);
}

}  // namespace korvane::trading
