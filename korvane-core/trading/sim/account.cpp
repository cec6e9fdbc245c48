// Account creation and the order-side operations: submission, cancel, modify, brackets,
// closing positions.
#include "korvane-core/trading/sim/account.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <spdlog/spdlog.h>
#include "korvane-core/kit/log.h"

#include "korvane-core/kit/utf8.h"
#include "korvane-core/trading/sim/account_detail.h"
#include "korvane-core/trading/sim/account_events.h"

namespace korvane::trading {
namespace {

bool valid_price(const std::optional<double>& p) { return p && std::isfinite(*p) && *p > 0.0; }

bool needs_limit(OrderType t) {
  return t == OrderType::Limit || t == OrderType::StopLimit || t == OrderType::TakeProfitLimit;
}

// StopLimit and TakeProfitLimit are in both lists and need two prices. TrailingStop is in neither,
// since its trigger may be worked out from the market price later.
bool needs_trigger(OrderType t) {
  return t == OrderType::Stop || t == OrderType::StopLimit || t == OrderType::TakeProfit ||
         t == OrderType::TakeProfitLimit;
}

// A trailing stop derives its trigger as x × (1 + t) (Buy) or x × (1 − t) (Sell) from a
// positive price x; a trail that makes that trigger non-finite or not above zero is refused.
bool trail_gives_valid_trigger(const SimOrder& o) {
  if (!o.trail_fraction) return true;
  const double t = *o.trail_fraction;
  if (!std::isfinite(t)) return false;
  // With x above zero the sign of the factor decides. A Sell trail of 0.02 gives 0.98 and passes;
  // a Sell trail of 1.0 gives 0 and is refused.
  return o.side == Side::Buy ? 1.0 + t > 0.0 : 1.0 - t > 0.0;
}

// Checks the order alone, without looking at the account, and returns the first problem found or
// nothing.
std::optional<SimError> validate(const SimOrder& o) {
  if (!std::isfinite(o.quantity) || o.quantity <= 0.0) return SimError::InvalidQuantity;
  if (needs_limit(o.order_type) && !valid_price(o.price)) return SimError::InvalidPrice;
  // A price the type does not need may be zero or negative, but it still has to be finite.
  if (o.price && !std::isfinite(*o.price)) return SimError::InvalidPrice;
  // A trigger of zero, below zero or not a number would fire on the first tick or never.
  if (needs_trigger(o.order_type) && !valid_price(o.stop_price)) return SimError::InvalidPrice;
  // A trailing stop may come without a trigger; one that is given must be valid.
  if (o.order_type == OrderType::TrailingStop &&
      ((o.stop_price && !valid_price(o.stop_price)) || !trail_gives_valid_trigger(o)))
    return SimError::InvalidPrice;
  return std::nullopt;
}

// Empty until a price for the symbol has been stored, which is what makes a market order fail with
// NoMarketPrice.
std::optional<double> last_price(const SimAccount& account, std::string_view symbol) {
  auto it = account.last_prices.find(symbol);
  if (it == account.last_prices.end()) return std::nullopt;
  return it->second;
}

// Writes to account_events only. The matching entry in order_events is pushed separately by the
// caller, who also trims the account events afterwards.
void log_accepted(SimAccount& account, const SimOrder& o) {
  AccountEvent e;
  e.kind = AccountEventKind::OrderAccepted;
  e.time = account.now_ms();
  e.symbol = o.symbol;
  e.order_id = o.id;
  account.account_events.push_back(std::move(e));
}

// Orders are added through here so that the symbol index hears of each one directly after the
// push. The result is a position in the list, which stays right when later appends may move the
// orders in memory.
std::size_t append_order(SimAccount& account, SimOrder&& o) {
  account.orders.push_back(std::move(o));
  account.note_order_appended();
  return account.orders.size() - 1;
}

// Decimal number with optional sign and exponent; the whole trimmed text must be used.
std::optional<double> read_decimal(std::string_view text) {
  std::string_view s = kit::trim(text);
  // from_chars takes no leading plus, so one is removed first and a second one is refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  double v = 0.0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Text left over after the number, as in "1.5x", is refused, and so are the words for infinity
  // and not-a-number that from_chars would accept.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// ---- records ----

std::string_view order_type_text(OrderType t) {
  switch (t) {
    case OrderType::Market:
      return "Market";
    case OrderType::Limit:
      return "Limit";
    case OrderType::Stop:
      return "Stop";
    case OrderType::StopLimit:
      return "StopLimit";
    case OrderType::TakeProfit:
      return "TakeProfit";
    case OrderType::TakeProfitLimit:
      return "TakeProfitLimit";
    case OrderType::TrailingStop:
      return "TrailingStop";
  }
  return "Market";
}

std::string_view sim_error_text(SimError e) {
  switch (e) {
    case SimError::InvalidQuantity:
      return "InvalidQuantity";
    case SimError::InvalidPrice:
      return "InvalidPrice";
    case SimError::InsufficientFunds:
      return "InsufficientFunds";
    case SimError::NoMarketPrice:
      return "NoMarketPrice";
    case SimError::UnknownOrder:
      return "UnknownOrder";
  }
  return "UnknownOrder";
}

// Case and surrounding blanks do not matter; other text gives nothing, so the caller decides on a
// fallback.
std::optional<PositionMode> parse_position_mode(std::string_view text) {
  std::string t = kit::ascii_upper(kit::trim(text));
  if (t == "NETTED") return PositionMode::Netted;
  if (t == "HEDGED") return PositionMode::Hedged;
  return std::nullopt;
}

// Stops at the largest value instead of wrapping, because signed overflow is undefined.
void bump_version(std::int64_t& v) {
  if (v < std::numeric_limits<std::int64_t>::max()) ++v;
}

// The difference is computed as for a buy and negated for a sell: 2 sold at 100 and now at 90
// gives -20, so a gain of 20.
double SimPosition::unrealized_pnl() const {
  double u = (current_price - entry_price) * quantity;
  return side == Side::Sell ? -u : u;
}

double SimAccount::equity() const {
  double e = balance;
  for (const SimPosition& p : positions) e += p.unrealized_pnl();
  return e;
}

// A null clock means the system clock, which is created once and shared. Times before 1970 are
// raised to 0.
std::int64_t now_unix_ms(const kit::Clock* clock) {
  static const std::shared_ptr<const kit::Clock> system = kit::system_clock();
  return std::max<std::int64_t>((clock ? clock : system.get())->now_unix_ms(), 0);
}

std::int64_t SimAccount::now_ms() const { return now_unix_ms(clock); }

// Linear search, null when the id is unknown. The pointer leads into orders, so look it up again
// after anything that may append an order.
SimOrder* SimAccount::find_order(const Uuid& id) {
  for (SimOrder& o : orders)
    if (o.id == id) return &o;
  return nullptr;
}

const SimOrder* SimAccount::find_order(const Uuid& id) const {
  for (const SimOrder& o : orders)
    if (o.id == id) return &o;
  return nullptr;
}

SimPosition* SimAccount::find_position(const Uuid& id) {
  for (SimPosition& p : positions)
    if (p.id == id) return &p;
  return nullptr;
}

const SimPosition* SimAccount::find_position(const Uuid& id) const {
  for (const SimPosition& p : positions)
    if (p.id == id) return &p;
  return nullptr;
}

// Maps each symbol to the positions of its working orders, in ascending order. The lists are
// emptied but their keys stay. The count and the flag are set last and tell the other two index
// methods whether the lists still match orders.
void SimAccount::rebuild_order_index() {
  for (auto& [symbol, list] : order_index_) list.clear();
  for (std::size_t i = 0; i < orders.size(); ++i)
    if (orders[i].working()) {
      auto it = order_index_.find(std::string_view(orders[i].symbol));
      if (it == order_index_.end()) it = order_index_.emplace(orders[i].symbol, std::vector<std::size_t>{}).first;
      it->second.push_back(i);
    }
  indexed_order_count_ = orders.size();
  order_index_valid_ = true;
}

// Extends the index by one entry instead of rebuilding it. That holds only if orders has grown by
// exactly one since it was last in step: indexed 4, now 5. Otherwise the index is marked stale and
// the next lookup rebuilds it.
void SimAccount::note_order_appended() {
  if (!order_index_valid_ || indexed_order_count_ + 1 != orders.size()) {
    order_index_valid_ = false;
    return;
  }
  const SimOrder& o = orders.back();
  if (o.working()) {
    auto it = order_index_.find(std::string_view(o.symbol));
    if (it == order_index_.end()) it = order_index_.emplace(o.symbol, std::vector<std::size_t>{}).first;
    it->second.push_back(orders.size() - 1);
  }
  indexed_order_count_ = orders.size();
}

// Rebuilds when the index is stale or the number of orders differs. A status change does not alter
// the count: cancelling here leaves the entry in its list, so being listed does not prove that an
// order still works. An unknown symbol gets an empty list, so the reference is valid in each case.
std::vector<std::size_t>& SimAccount::working_order_indices(std::string_view symbol) {
  if (!order_index_valid_ || indexed_order_count_ != orders.size()) rebuild_order_index();
  auto it = order_index_.find(symbol);
  if (it == order_index_.end()) it = order_index_.emplace(std::string(symbol), std::vector<std::size_t>{}).first;
  return it->second;
}

// Drops the oldest events first until the limit is met.
void trim_account_events(SimAccount& account) {
  while (account.account_events.size() > kMaxAccountEvents) account.account_events.pop_front();
}

// ---- creation ----

SimAccount new_sim_account(double starting_balance) {
  SimAccount a;
  a.balance = starting_balance;
  a.initial_balance = starting_balance;
  a.start_balance = starting_balance;
  return a;
}

// Only these four words, in any case and with blanks around them, switch it on; an empty or
// different text means off.
bool server_matching_requested(std::string_view value) {
  std::string v = kit::ascii_upper(kit::trim(value));
  return v == "1" || v == "ON" || v == "YES" || v == "TRUE";
}

// An account whose matching mode depends on the environment at the time of creation. With
// client_matching off, submit_order still stores orders but does not fill them. A value that is
// not valid UTF-8 is ignored, as if unset.
SimAccount new_paper_account(double starting_balance) {
  SimAccount a = new_sim_account(starting_balance);
  const char* env = std::getenv("KORVANE_SERVER_MATCHING");
  if (env && kit::is_valid_utf8(env) && server_matching_requested(env)) {
    a.client_matching = false;
    kit::logger("korvane_app::app")
        ->info("KORVANE_SERVER_MATCHING=on \xE2\x80\x94 client matching disabled, deferring to korvane-worker");
  }
  return a;
}

// Fills in identity, side, size and time; the type, prices and status keep their defaults for the
// caller to set. A null clock stamps system time.
SimOrder new_order(std::string_view symbol, Side side, double quantity, const kit::Clock* clock) {
  SimOrder o;
  o.id = Uuid::v4();
  o.symbol = std::string(symbol);
  o.side = side;
  o.quantity = quantity;
  o.created_at = now_unix_ms(clock);
  return o;
}

// Gives nothing when a price the chosen type needs is missing or unreadable. Whether a price that
// was read makes sense is left to submit_order, so "-5" gets through here and is refused there.
std::optional<SimOrder> build_order_from_form(const OrderFormFields& form, Side side, std::string_view symbol,
                                              bool use_fallback, double fallback_price) {
  // Written as a negation so that a quantity that is not a number is turned away too.
  if (!(form.quantity > 0.0)) return std::nullopt;
  std::optional<double> limit = read_decimal(form.price_text);
  // The fallback stands in for the limit only. A trigger has to be typed, or the stop types build
  // no order.
  if (!limit && use_fallback) limit = fallback_price;
  std::optional<double> trigger = read_decimal(form.stop_text);

  SimOrder o = new_order(symbol, side, form.quantity);
  o.order_type = form.order_type;
  switch (form.order_type) {
    case OrderType::Market:
      break;
    case OrderType::Limit:
      if (!limit) return std::nullopt;
      o.price = limit;
      break;
    case OrderType::Stop:
    case OrderType::TakeProfit:
      if (!trigger) return std::nullopt;
      o.stop_price = trigger;
      break;
    case OrderType::StopLimit:
    case OrderType::TakeProfitLimit:
      if (!trigger || !limit) return std::nullopt;
      o.stop_price = trigger;
      o.price = limit;
      break;
    case OrderType::TrailingStop:
      // Percent becomes a fraction, 2.5 to 0.025, and a negative trail becomes 0.
      o.trail_fraction = std::max(form.trail_percent / 100.0, 0.0);
      break;
  }
  o.time_in_force = form.time_in_force;
  return o;
}

// ---- submission ----

std::expected<Uuid, SimError> submit_order(SimAccount& account, SimOrder order) {
  if (auto err = validate(order)) {
    reject_on_submit(account, order, *err);
    return std::unexpected(*err);
  }
  std::optional<double> last = last_price(account, order.symbol);

  // With a known price the trigger is always worked out afresh, replacing one the caller gave. At
  // 200 with a trail of 0.02 a Sell gets 196 and a Buy 204. Without a price the given trigger
  // stays.
  if (order.order_type == OrderType::TrailingStop && last) {
    double t = order.trail_fraction.value_or(0.0);
    order.trail_extreme = *last;
    order.stop_price = order.side == Side::Buy ? *last * (1.0 + t) : *last * (1.0 - t);
  }

  // In netted mode an order against an existing position is tied to it here. The later steps rely
  // on that link, among them the one that would otherwise put up a new position.
  if (account.position_mode == PositionMode::Netted && !order.position_id) {
    for (const SimPosition& p : account.positions)
      if (p.symbol == order.symbol && p.side != order.side) {
        order.position_id = p.id;
        break;
      }
  }

  // Copied now because the order is moved into the list before the id is returned.
  const Uuid id = order.id;
  if (order.order_type == OrderType::Market && account.client_matching) {
    if (!last) {
      reject_on_submit(account, order, SimError::NoMarketPrice);
      return std::unexpected(SimError::NoMarketPrice);
    }
    if (order.position_id) {
      const SimPosition* p = account.find_position(*order.position_id);
      if (!p || p->symbol != order.symbol) {
        // The position this exit was meant for is gone: the order is dropped, and the
        // caller must hear that nothing was traded.
        log_cancelled(account, id, CancelCause::Linked);
        trim_account_events(account);
        return std::unexpected(SimError::UnknownOrder);
      }
    }
    // Checked before anything is logged as accepted, so an order refused for lack of funds leaves
    // no acceptance behind.
    if (!has_sufficient_funds(account, order, *last, order.quantity)) {
      reject_on_submit(account, order, SimError::InsufficientFunds);
      return std::unexpected(SimError::InsufficientFunds);
    }
    log_accepted(account, order);
    account.order_events.push_back(order_event_from(account, order, ExecType::New));
    // Market orders are filled first and appended afterwards; resting orders go the other way
    // round and are filled through their index.
    apply_fill(account, order, *last, order.quantity, true);
    append_order(account, std::move(order));
    link_orders_to_positions(account);
    trim_account_events(account);
    return id;
  }

  // Reached by market orders only when client matching is off. The order stays open, and a
  // position may be shown at the last known price before any fill is reported.
  if (order.order_type == OrderType::Market) {
    order.status = OrderStatus::Open;
    log_accepted(account, order);
    account.order_events.push_back(order_event_from(account, order, ExecType::New));
    if (last && !order.position_id) {
      bool same_side_exists =
          std::any_of(account.positions.begin(), account.positions.end(),
                      [&](const SimPosition& p) { return p.symbol == order.symbol && p.side == order.side; });
      // Hedged accounts get a position per order. Netted ones get it only if the symbol has none
      // on this side; an existing position is left unchanged here.
      if (account.position_mode == PositionMode::Hedged || !same_side_exists) {
        SimPosition p;
        // The position takes the order's own id, so the two can be matched up by it.
        p.id = id;
        p.symbol = order.symbol;
        p.side = order.side;
        p.quantity = order.quantity;
        p.entry_price = *last;
        p.current_price = *last;
        p.opened_at = account.now_ms();
        p.version = 0;
        account.positions.push_back(std::move(p));
      }
    }
    append_order(account, std::move(order));
    link_orders_to_positions(account);
    trim_account_events(account);
    return id;
  }

  if (order.order_type == OrderType::Limit && order.time_in_force == TimeInForce::Fok) {
    // A Buy at limit 100 can trade at 99 or 100 but not at 101. With no known price it cannot
    // trade either, so the order is cancelled at once.
    bool marketable = last && (order.side == Side::Buy ? *last <= *order.price : *last >= *order.price);
    if (!marketable) {
      order.status = OrderStatus::Cancelled;
      log_cancelled(account, id, CancelCause::FillOrKill);
      append_order(account, std::move(order));
      trim_account_events(account);
      return id;
    }
  }

  // A bracket child follows the state its parent has at this moment. A dead parent cancels it, a
  // parent with any fill activates it, and otherwise it waits as Pending. A parent that is not
  // found is treated like a pending one.
  if (order.parent_id && !order.active) {
    const SimOrder* parent = account.find_order(*order.parent_id);
    OrderStatus ps = parent ? parent->status : OrderStatus::Pending;
    if (ps == OrderStatus::Cancelled || ps == OrderStatus::Rejected || ps == OrderStatus::Expired) {
      order.status = OrderStatus::Cancelled;
      log_cancelled(account, id, CancelCause::Linked);
    } else if (ps == OrderStatus::PartiallyFilled || ps == OrderStatus::Filled) {
      order.active = true;
      order.status = OrderStatus::Open;
      // No activation step will run for this child, so it takes the parent's position now.
      if (!order.position_id) order.position_id = bracket_position_of(account, *parent);
    } else {
      order.status = OrderStatus::Pending;
    }
  } else {
    order.status = OrderStatus::Open;
  }

  log_accepted(account, order);
  account.order_events.push_back(order_event_from(account, order, ExecType::New));
  // Kept aside because the next line moves the order, and its symbol is needed for the price
  // lookup.
  std::string symbol = order.symbol;
  std::size_t index = append_order(account, std::move(order));
  link_orders_to_positions(account);
  trim_account_events(account);
  // The order is tried against the known price straight away, so a limit that can already trade
  // does not wait for the next price.
  if (account.client_matching) {
    if (auto l = last_price(account, symbol)) try_fill_at(account, index, *l);
  }
  return id;
}

// ---- cancel and modify ----

namespace {

// Sets status and version and logs the account event. The order event is left to the callers, who
// build it afterwards from the changed order.
void cancel_by_user(SimAccount& account, SimOrder& o) {
  o.status = OrderStatus::Cancelled;
  bump_version(o.version);
  log_cancelled(account, o.id, CancelCause::UserRequest);
}

OrderEvent user_cancel_event(const SimAccount& account, const SimOrder& o) {
  return order_event_from(account, o, ExecType::Cancel, std::string("UserRequested"));
}

}  // namespace

// False means nothing changed: the id is unknown or the order has already finished.
bool cancel_order(SimAccount& account, const Uuid& id) {
  SimOrder* o = account.find_order(id);
  if (!o || !o->working()) return false;
  cancel_by_user(account, *o);
  account.order_events.push_back(user_cancel_event(account, *o));
  trim_account_events(account);
  return true;
}

// Cancels in a first pass and creates the order events in a second, so each event is built when
// all the orders are already cancelled. Returns how many were working.
std::size_t cancel_all_orders(SimAccount& account) {
  std::vector<std::size_t> cancelled;
  for (std::size_t i = 0; i < account.orders.size(); ++i) {
    if (!account.orders[i].working()) continue;
    cancel_by_user(account, account.orders[i]);
    cancelled.push_back(i);
  }
  for (std::size_t i : cancelled) account.order_events.push_back(user_cancel_event(account, account.orders[i]));
  trim_account_events(account);
  return cancelled.size();
}

namespace {

// Stricter than working(): only Pending and Open qualify, so a partly filled order cannot be
// changed.
SimOrder* modifiable(SimAccount& account, const Uuid& id) {
  SimOrder* o = account.find_order(id);
  if (!o || (o->status != OrderStatus::Pending && o->status != OrderStatus::Open)) return nullptr;
  return o;
}

// The version goes up before the event is built, so the event is made from the new one. Call it
// after the change itself.
void log_modified(SimAccount& account, SimOrder& o) {
  bump_version(o.version);
  account.order_events.push_back(order_event_from(account, o, ExecType::Modify));
}

}  // namespace

bool modify_order_quantity(SimAccount& account, const Uuid& id, double quantity) {
  if (!std::isfinite(quantity) || quantity <= 0.0) return false;
  SimOrder* o = modifiable(account, id);
  // Guards against orders that have a filled amount while their status still says Open or Pending.
  if (!o || o->filled_qty > kQtyEpsilon) return false;
  o->quantity = quantity;
  log_modified(account, *o);
  return true;
}

// One new price, whose meaning depends on the type: the limit for limit orders, the trigger for
// stops. Market orders have no price to move and return false without a version change.
bool modify_order_price(SimAccount& account, const Uuid& id, double p) {
  if (!std::isfinite(p) || p <= 0.0) return false;
  SimOrder* o = modifiable(account, id);
  if (!o) return false;
  switch (o->order_type) {
    case OrderType::Market:
      return false;
    case OrderType::Limit:
    case OrderType::TakeProfitLimit:
      o->price = p;
      break;
    case OrderType::Stop:
    case OrderType::TakeProfit:
      o->stop_price = p;
      break;
    case OrderType::StopLimit: {
      // The limit keeps its distance from the trigger.
      double old_limit = o->price.value_or(p);
      double old_trigger = o->stop_price.value_or(p);
      o->stop_price = p;
      // Trigger 100 with limit 99, moved to 105, gives limit 99 - 100 + 105 = 104.
      o->price = old_limit - old_trigger + p;
      break;
    }
    case OrderType::TrailingStop:
      o->stop_price = p;
      // The stored extreme belongs to the old trigger, so it is cleared together with it.
      o->trail_extreme.reset();
      break;
  }
  log_modified(account, *o);
  return true;
}

// ---- brackets and closing ----

BracketOrders make_bracket_orders(SimOrder entry, double tp_price, double sl_price) {
  SimOrder tp = new_order(entry.symbol, opposite(entry.side), entry.quantity);
  tp.order_type = OrderType::Limit;
  tp.price = tp_price;
  SimOrder sl = new_order(entry.symbol, opposite(entry.side), entry.quantity);
  sl.order_type = OrderType::Stop;
  sl.stop_price = sl_price;
  for (SimOrder* child : {&tp, &sl}) {
    child->parent_id = entry.id;
    // The children start inactive, which is what makes submit_order look at the parent's status.
    child->active = false;
    child->status = OrderStatus::Pending;
  }
  tp.oco_ids = {sl.id};
  sl.oco_ids = {tp.id};
  return {std::move(entry), std::move(tp), std::move(sl)};
}

// Adds exits to an entry that is already in the account. Each child goes through submit_order, so
// the usual checks apply and a child of a filled parent becomes active at once.
std::expected<BracketIds, SimError> attach_bracket(SimAccount& account, const Uuid& parent_id, bool want_tp,
                                                   double tp_price, bool want_sl, double sl_price) {
  const SimOrder* parent = account.find_order(parent_id);
  if (!parent) return std::unexpected(SimError::UnknownOrder);
  // Copied out of the parent because submitting a child appends to orders and may leave the
  // pointer dangling.
  const std::string symbol = parent->symbol;
  const Side side = opposite(parent->side);
  const double quantity = parent->quantity;

  auto child = [&](OrderType type) {
    SimOrder c = new_order(symbol, side, quantity, account.clock);
    c.order_type = type;
    c.parent_id = parent_id;
    c.active = false;
    c.status = OrderStatus::Pending;
    return c;
  };

  // A price of zero or below makes no child; one that is not a number goes to submission,
  // which refuses it, rather than being dropped silently.
  BracketIds ids;
  if (want_tp && !(tp_price <= 0.0)) {
    SimOrder c = child(OrderType::Limit);
    c.price = tp_price;
    auto r = submit_order(account, std::move(c));
    if (!r) return std::unexpected(r.error());
    ids.take_profit = *r;
  }
  if (want_sl && !(sl_price <= 0.0)) {
    SimOrder c = child(OrderType::Stop);
    c.stop_price = sl_price;
    auto r = submit_order(account, std::move(c));
    if (!r) return std::unexpected(r.error());
    ids.stop_loss = *r;
  }
  // The link needs both ids, so it is made after both submissions, and the orders are looked up
  // afresh. The searches keep an id from being listed twice.
  if (ids.take_profit && ids.stop_loss) {
    SimOrder* tp = account.find_order(*ids.take_profit);
    SimOrder* sl = account.find_order(*ids.stop_loss);
    if (tp && sl) {
      if (std::find(tp->oco_ids.begin(), tp->oco_ids.end(), sl->id) == tp->oco_ids.end()) tp->oco_ids.push_back(sl->id);
      if (std::find(sl->oco_ids.begin(), sl->oco_ids.end(), tp->id) == sl->oco_ids.end()) sl->oco_ids.push_back(tp->id);
    }
  }
  return ids;
}

// Closes the whole position with an order on the opposite side. A missing position is reported as
// UnknownOrder.
std::expected<Uuid, SimError> close_position(SimAccount& account, const Uuid& position_id) {
  const SimPosition* p = account.find_position(position_id);
  if (!p) return std::unexpected(SimError::UnknownOrder);
  // A market order needs a last price. If the symbol has none above zero, the position's own
  // current price is stored for it; a usable one is kept.
  if (p->current_price > 0.0) {
    auto it = account.last_prices.find(std::string_view(p->symbol));
    if (it == account.last_prices.end())
      account.last_prices.emplace(p->symbol, p->current_price);
    else if (!(it->second > 0.0))
      it->second = p->current_price;
  }
  SimOrder o = new_order(p->symbol, opposite(p->side), p->quantity, account.clock);
  // Naming the position ties the order to this one, which matters when a hedged account holds
  // several in the same symbol.
  o.position_id = position_id;
  return submit_order(account, std::move(o));
}

// ---- quoting helpers ----

namespace {

enum class QuoteRow { NoSlash, Jpy, PreciousMetal, Energy, OtherPair };

// The order of the tests decides overlaps. A symbol without a slash stops at the first, so XAUUSD
// is NoSlash, and XAU/JPY is Jpy because the yen test precedes the metals. XAG shares its row with
// the oils.
QuoteRow quote_row(std::string_view symbol) {
  std::string s = kit::ascii_upper(symbol);
  std::string_view v = s;
  if (v.find('/') == std::string_view::npos) return QuoteRow::NoSlash;
  if (v.ends_with("/JPY")) return QuoteRow::Jpy;
  if (v.starts_with("XAU") || v.starts_with("XPT") || v.starts_with("XPD")) return QuoteRow::PreciousMetal;
  if (v.starts_with("XAG") || v.starts_with("WTI") || v.starts_with("BRENT")) return QuoteRow::Energy;
  return QuoteRow::OtherPair;
}

}  // namespace

double pip_size(std::string_view symbol) {
  switch (quote_row(symbol)) {
    case QuoteRow::NoSlash:
      return 0.01;
    case QuoteRow::Jpy:
      return 0.01;
    case QuoteRow::PreciousMetal:
      return 0.1;
    case QuoteRow::Energy:
      return 0.01;
    case QuoteRow::OtherPair:
      return 0.0001;
  }
  return 0.01;
}

// The distance from the price to each side of the quote. For symbols with a slash, twice this
// equals pip_size: EUR/USD gives 2 × 0.00005 = 0.0001. Without a slash it grows with the price,
// 0.01 at 200. A price that is zero, negative or not a number gives 0.
double quote_half_spread(std::string_view symbol, double price) {
  if (!(price > 0.0)) return 0.0;
  switch (quote_row(symbol)) {
    case QuoteRow::NoSlash:
      return price * 0.00005;
    case QuoteRow::Jpy:
      return 0.005;
    case QuoteRow::PreciousMetal:
      return 0.05;
    case QuoteRow::Energy:
      return 0.005;
    case QuoteRow::OtherPair:
      return 0.00005;
  }
  return 0.0;
}

}  // namespace korvane::trading
