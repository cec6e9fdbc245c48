// Log writers shared by the account's order, matching and fill code.
#pragma once

#include <optional>
#include <string>

#include "korvane-core/trading/sim/account.h"

namespace korvane::trading {

// Snapshot of an order for the order-event log; fill fields are left for the caller.
OrderEvent order_event_from(const SimAccount& account, const SimOrder& order, ExecType kind,
                            std::optional<std::string> reason = std::nullopt);

void log_cancelled(SimAccount& account, const Uuid& order_id, CancelCause cause, std::int64_t time);
void log_cancelled(SimAccount& account, const Uuid& order_id, CancelCause cause);

// Linked cancellation of a working order: status, version, account and order events.
void cancel_linked(SimAccount& account, SimOrder& order, const char* reason);

// Rejects an order that never entered the book.
void reject_on_submit(SimAccount& account, const SimOrder& order, SimError error);

}  // namespace korvane::trading
