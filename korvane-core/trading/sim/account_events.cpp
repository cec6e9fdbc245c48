/*
 * Builds the records that order handling leaves in the account's two logs, account_events and
 * order_events. order_event_from copies an order as it stands at the call, so a writer that
 * changes an order does so before taking the copy. Only reject_on_submit trims the logs here;
 * cancel_linked leaves that to its caller.
 */
#include "korvane-core/trading/sim/account_events.h"

namespace korvane::trading {

OrderEvent order_event_from(const SimAccount& account, const SimOrder& order, ExecType kind,
                            std::optional<std::string> reason) {
  OrderEvent e;
  e.exec_type = kind;
  e.order_id = order.id;
  e.symbol = order.symbol;
  e.side = order.side;
  e.order_type = order.order_type;
  e.ord_status = order.status;
  e.quantity = order.quantity;
  e.filled_qty = order.filled_qty;
  e.price = order.price;
  e.stop_price = order.stop_price;
  e.position_id = order.position_id;
  e.reason = std::move(reason);
  e.created_at = account.now_ms();
  return e;
}

void log_cancelled(SimAccount& account, const Uuid& order_id, CancelCause cause, std::int64_t time) {
  AccountEvent e;
  e.kind = AccountEventKind::OrderCancelled;
  e.time = time;
  e.order_id = order_id;
  e.cause = cause;
  account.account_events.push_back(std::move(e));
}

void log_cancelled(SimAccount& account, const Uuid& order_id, CancelCause cause) {
  log_cancelled(account, order_id, cause, account.now_ms());
}

// The status changes first so that the event's ord_status reads Cancelled. Nothing here checks
// that the order is still working, so callers test that.
void cancel_linked(SimAccount& account, SimOrder& order, const char* reason) {
  order.status = OrderStatus::Cancelled;
  bump_version(order.version);
  log_cancelled(account, order.id, CancelCause::Linked);
  account.order_events.push_back(order_event_from(account, order, ExecType::Cancel, reason));
}

void reject_on_submit(SimAccount& account, const SimOrder& order, SimError error) {
  AccountEvent e;
  e.kind = AccountEventKind::OrderRejected;
  e.time = account.now_ms();
  e.order_id = order.id;
  e.error = error;
  account.account_events.push_back(std::move(e));
  OrderEvent oe = order_event_from(account, order, ExecType::Reject, std::string(sim_error_text(error)));
  // The const order keeps its own status, so Rejected is written into the copy.
  oe.ord_status = OrderStatus::Rejected;
  account.order_events.push_back(std::move(oe));
  trim_account_events(account);
}

}  // namespace korvane::trading
