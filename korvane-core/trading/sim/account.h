// The paper-trading account: records, order operations, price-tick matching and fill
// booking. Used on the GUI thread only; the account has no lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::trading {

using Uuid = kit::Uuid;

enum class Side : std::uint8_t { Buy = 0, Sell = 1 };
enum class OrderType : std::uint8_t {
  Market = 0,
  Limit = 1,
  Stop = 2,
  StopLimit = 3,
  TakeProfit = 4,
  TakeProfitLimit = 5,
  TrailingStop = 6,
};
// Day orders end with the UTC day they were entered on (the day the account rolls its
// opening equity on).
enum class TimeInForce : std::uint8_t { Gtc = 0, Ioc = 1, Fok = 2, Day = 3 };
enum class OrderStatus : std::uint8_t {
  Pending = 0,
  Open = 1,
  PartiallyFilled = 2,
  Filled = 3,
  Cancelled = 4,
  Rejected = 5,
  Expired = 6,
};
enum class PositionMode : std::uint8_t { Netted = 0, Hedged = 1 };
enum class ExecType : std::uint8_t {
  New = 0,
  Modify = 1,
  Trigger = 2,
  Activate = 3,
  PartialFill = 4,
  Fill = 5,
  Cancel = 6,
  Reject = 7,
  Expire = 8,
};
enum class CancelCause : std::uint8_t {
  UserRequest = 0,
  Linked = 1,
  ImmediateOrCancel = 2,
  FillOrKill = 3,
  AccountReset = 4,
};
enum class SimError : std::uint8_t {
  InvalidQuantity = 0,
  InvalidPrice = 1,
  InsufficientFunds = 2,
  NoMarketPrice = 3,
  UnknownOrder = 4,
};

std::string_view order_type_text(OrderType t);
// Variant name, used as the reason of reject events and shown by panels.
std::string_view sim_error_text(SimError e);
// "netted" / "hedged" (trimmed, ASCII case-insensitive); anything else gives none.
std::optional<PositionMode> parse_position_mode(std::string_view text);

inline constexpr bool is_working(OrderStatus s) { return static_cast<std::uint8_t>(s) <= 2; }
inline constexpr Side opposite(Side s) { return s == Side::Buy ? Side::Sell : Side::Buy; }

inline constexpr double kQtyEpsilon = 1e-9;
inline constexpr std::size_t kMaxAccountEvents = 4096;

// Adds one to a change counter, stopping at the largest value.
void bump_version(std::int64_t& v);

struct SimOrder {
  Uuid id;
  std::string symbol;
  Side side = Side::Buy;
  OrderType order_type = OrderType::Market;
  TimeInForce time_in_force = TimeInForce::Gtc;
  OrderStatus status = OrderStatus::Pending;
  double quantity = 0.0;
  double filled_qty = 0.0;
  std::optional<double> price;
  std::optional<double> stop_price;
  std::optional<double> trail_fraction;
  std::optional<double> trail_extreme;
  std::optional<double> avg_fill_price;
  std::optional<std::int64_t> filled_at;
  double commission = 0.0;
  std::int64_t created_at = 0;
  std::int64_t version = 1;
  std::optional<Uuid> position_id;
  std::optional<Uuid> parent_id;
  bool active = true;
  std::vector<Uuid> oco_ids;
  std::string note;  // the trader's free note from the order form

  bool working() const { return is_working(status); }
};

struct SimPosition {
  Uuid id;
  std::string symbol;
  Side side = Side::Buy;
  double quantity = 0.0;
  double entry_price = 0.0;
  double current_price = 0.0;
  std::int64_t opened_at = 0;
  double realized_pnl = 0.0;
  double commission = 0.0;
  std::int64_t version = 1;

  double unrealized_pnl() const;
};

struct ClosedTrade {
  Uuid id;
  std::string symbol;
  Side side = Side::Buy;
  double quantity = 0.0;
  double entry_price = 0.0;
  double exit_price = 0.0;
  std::int64_t entry_time = 0;
  std::int64_t exit_time = 0;
  double pnl = 0.0;
  double pnl_pct = 0.0;
  double commission = 0.0;
  double net_pnl = 0.0;
  std::int64_t duration_ms = 0;
  std::optional<double> tp_price;
  std::optional<double> sl_price;
  std::string notes;
  std::uint64_t version = 1;
};

struct FlatFee {
  double flat_usd = 0.0;
  bool once = false;  // true: "once" (opening fills only); false: "per_side"
};

enum class AccountEventKind : std::uint8_t {
  OrderAccepted = 0,
  FillBooked = 1,
  OrderCancelled = 2,
  OrderRejected = 3,
  PositionOpened = 4,
  PositionClosed = 5,
  PositionReduced = 6,
};

// One entry of the account log. Fields a kind does not carry stay at their defaults:
//   OrderAccepted: symbol, order_id
//   FillBooked: symbol, order_id, price, quantity, remaining, commission
//   OrderCancelled: order_id, cause;   OrderRejected: order_id, error
//   PositionOpened: symbol, position_id, price, quantity, side
//   PositionClosed: symbol, pnl (realised), net_pnl
//   PositionReduced: symbol, quantity (taken off), pnl
struct AccountEvent {
  AccountEventKind kind = AccountEventKind::OrderAccepted;
  std::int64_t time = 0;
  std::string symbol;
  Uuid order_id;
  Uuid position_id;
  double price = 0.0;
  double quantity = 0.0;
  double remaining = 0.0;
  double commission = 0.0;
  double pnl = 0.0;
  double net_pnl = 0.0;
  Side side = Side::Buy;
  CancelCause cause = CancelCause::UserRequest;
  SimError error = SimError::InvalidQuantity;
};

struct OrderEvent {
  ExecType exec_type = ExecType::New;
  Uuid order_id;
  std::string symbol;
  Side side = Side::Buy;
  OrderType order_type = OrderType::Market;
  OrderStatus ord_status = OrderStatus::Pending;
  double quantity = 0.0;
  double filled_qty = 0.0;
  std::optional<double> price;
  std::optional<double> stop_price;
  std::optional<double> fill_qty;
  std::optional<double> fill_price;
  std::optional<double> commission;
  std::optional<Uuid> position_id;
  std::optional<std::string> reason;
  std::int64_t created_at = 0;
};

struct FillRecord {
  std::optional<double> realized_pnl;
  std::string symbol;
  std::int64_t created_at = 0;
  Uuid order_id;
  double quantity = 0.0;
  double price = 0.0;
  double commission = 0.0;
  Uuid position_id;
  Side side = Side::Buy;
  bool taker = false;
  bool reducing = false;
};

// Milliseconds since 1970 UTC from `clock` (the system clock when null); 0 before 1970.
std::int64_t now_unix_ms(const kit::Clock* clock);

// Days since 1970-01-01 (UTC).
using UtcDay = std::int64_t;

struct SimAccount {
  std::vector<SimOrder> orders;
  std::vector<SimPosition> positions;
  std::vector<ClosedTrade> closed_trades;
  std::deque<AccountEvent> account_events;
  std::vector<OrderEvent> order_events;
  std::vector<FillRecord> fills;
  std::map<std::string, double, std::less<>> last_prices;
  std::map<std::string, FlatFee, std::less<>> flat_fees;
  double balance = 0.0;
  double initial_balance = 0.0;
  double start_balance = 0.0;
  std::optional<double> today_opening_equity;
  std::optional<UtcDay> opening_equity_day;
  double commission_taker = 0.001;
  double commission_maker = 0.001;
  double leverage = 1.0;
  PositionMode position_mode = PositionMode::Hedged;
  bool client_matching = true;

  // Time source for every stamp and the day roll; the system clock when null.
  const kit::Clock* clock = nullptr;

  double equity() const;
  std::int64_t now_ms() const;

  SimOrder* find_order(const Uuid& id);
  const SimOrder* find_order(const Uuid& id) const;
  SimPosition* find_position(const Uuid& id);
  const SimPosition* find_position(const Uuid& id) const;

  // Working orders by symbol (indices into `orders`, in list order), so a tick visits only
  // its symbol's orders. It is a cache: code that inserts or replaces orders directly (cloud
  // appliers) calls link_orders_to_positions or invalidate_order_index afterwards.
  void invalidate_order_index() { order_index_valid_ = false; }
  // Call after appending one order to `orders`.
  void note_order_appended();
  std::vector<std::size_t>& working_order_indices(std::string_view symbol);

 private:
  struct SymbolHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  void rebuild_order_index();
  std::unordered_map<std::string, std::vector<std::size_t>, SymbolHash, std::equal_to<>> order_index_;
  std::size_t indexed_order_count_ = 0;
  bool order_index_valid_ = false;
};

// ---- account and orders ----

SimAccount new_sim_account(double starting_balance);
// Client matching is switched off when KORVANE_SERVER_MATCHING is "1", "on", "yes" or "true".
SimAccount new_paper_account(double starting_balance);
// Decides the KORVANE_SERVER_MATCHING value (trimmed, ASCII case-insensitive).
bool server_matching_requested(std::string_view value);

SimOrder new_order(std::string_view symbol, Side side, double quantity, const kit::Clock* clock = nullptr);

struct OrderFormFields {
  std::string price_text;
  std::string stop_text;
  double quantity = 0.0;
  double trail_percent = 0.0;
  TimeInForce time_in_force = TimeInForce::Gtc;
  OrderType order_type = OrderType::Market;
};

std::optional<SimOrder> build_order_from_form(const OrderFormFields& form, Side side, std::string_view symbol,
                                              bool use_fallback, double fallback_price);

std::expected<Uuid, SimError> submit_order(SimAccount& account, SimOrder order);
bool cancel_order(SimAccount& account, const Uuid& id);
std::size_t cancel_all_orders(SimAccount& account);
bool modify_order_quantity(SimAccount& account, const Uuid& id, double quantity);
bool modify_order_price(SimAccount& account, const Uuid& id, double price);

struct BracketOrders {
  SimOrder entry;
  SimOrder take_profit;
  SimOrder stop_loss;
};
BracketOrders make_bracket_orders(SimOrder entry, double tp_price, double sl_price);

struct BracketIds {
  std::optional<Uuid> take_profit;
  std::optional<Uuid> stop_loss;
};
std::expected<BracketIds, SimError> attach_bracket(SimAccount& account, const Uuid& parent_id, bool want_tp,
                                                   double tp_price, bool want_sl, double sl_price);

std::expected<Uuid, SimError> close_position(SimAccount& account, const Uuid& position_id);

double pip_size(std::string_view symbol);
double quote_half_spread(std::string_view symbol, double price);

void trim_account_events(SimAccount& account);

// ---- ticks and matching ----

void on_price_tick(SimAccount& account, std::string_view symbol, double price);
bool has_sufficient_funds(const SimAccount& account, const SimOrder& order, double price, double quantity);
void reject_order(SimAccount& account, const Uuid& id);
double roll_opening_equity(SimAccount& account);
void reset_account(SimAccount& account);

// ---- fills and positions ----

struct PositionFillResult {
  Uuid position_id;
  double realized_pnl = 0.0;
  bool reducing = false;
};

void apply_fill(SimAccount& account, SimOrder& order, double price, double quantity, bool taker);
PositionFillResult position_apply_fill(SimAccount& account, std::string_view symbol, Side side, double price,
                                       double quantity, double commission, const Uuid& order_id,
                                       const std::optional<Uuid>& link, const SimOrder* filling_order = nullptr);
void link_orders_to_positions(SimAccount& account);

// Key of `flat_fees` for a symbol: "crypto", "forex", "index", "commodity", "etf", "stock"
// or "unknown".
std::string_view flat_fee_key(std::string_view symbol);

}  // namespace korvane::trading
