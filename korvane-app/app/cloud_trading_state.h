#pragma once
// The signed-in paper account's link to the backend: the default account's id, which loads
// have landed, and what the order sync last sent. Emptied whenever the session changes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "korvane-core/kit/uuid.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::app {

// What the sync last sent of an order: a change in any of these is upserted again.
struct SyncedOrder {
  trading::OrderStatus status = trading::OrderStatus::Pending;
  std::int64_t version = 0;
  double filled_qty = 0;
  double quantity = 0;
  std::optional<double> price;
  std::optional<double> stop_price;
  std::optional<std::int64_t> filled_at;
  bool active = true;
  friend bool operator==(const SyncedOrder&, const SyncedOrder&) = default;
};
SyncedOrder synced_copy(const trading::SimOrder& o);

struct SyncedPosition {
  double quantity = 0;
  double current_price = 0;
  std::chrono::steady_clock::time_point last_upsert{};
};

// Shared with the write tasks of one session: which rows have a write in flight, which
// closed-trade inserts failed and wait for another try, and when each row's last write ended
// (on a counter that every ended write moves on), so a read of the server's rows can tell
// which of them it may have missed.
class CloudWriteTracker {
 public:
  void begin(const kit::Uuid& id);
  // `landed` is false when the server refused the write or never answered.
  void end(const kit::Uuid& id, bool landed = true);
  bool in_flight(const kit::Uuid& id) const;
  // No write of the row is in flight and the last one landed.
  bool landed(const kit::Uuid& id) const;
  // The counter now: taken before a read of the server's rows is sent.
  std::uint64_t mark() const;
  // A write of the row is in flight, its last write did not land, or one ended after `mark`
  // was taken: a read sent at `mark` says nothing about whether the row exists.
  bool written_since(const kit::Uuid& id, std::uint64_t mark) const;
  void closed_trade_failed(const kit::Uuid& id);
  // The failed closed-trade inserts, taken out.
  std::set<kit::Uuid> take_failed_closed_trades();
  // Orders and positions whose upsert did not land, taken out (they are sent again).
  std::set<kit::Uuid> take_failed_upserts();
  void upsert_failed(const kit::Uuid& id);

 private:
  mutable std::mutex mutex_;
  std::map<kit::Uuid, int> in_flight_;
  std::map<kit::Uuid, std::uint64_t> last_end_;
  std::uint64_t ended_ = 0;
  std::set<kit::Uuid> unlanded_;
  std::set<kit::Uuid> failed_closed_trades_;
  std::set<kit::Uuid> failed_upserts_;
};

struct ClosedTradeRetry {
  int attempts = 0;
  std::chrono::steady_clock::time_point next_at{};
};

struct CloudTradingState {
  std::optional<kit::Uuid> active_account_id;
  std::optional<std::chrono::steady_clock::time_point> next_account_attempt_at;
  std::shared_ptr<std::atomic<bool>> account_request_in_flight = std::make_shared<std::atomic<bool>>(false);
  // A lookup ended without an account (set by the task, never cleared in the session).
  std::shared_ptr<std::atomic<bool>> account_lookup_failed = std::make_shared<std::atomic<bool>>(false);

  // The account-scoped loads: started for the active account; a failed one is tried again
  // at `account_loads_retry_at` and never empties what is held locally.
  bool account_loads_started = false;
  std::optional<std::chrono::steady_clock::time_point> account_loads_retry_at;
  bool open_orders_hydrated = false;
  bool open_positions_hydrated = false;
  bool closed_trades_hydrated = false;
  bool closed_trades_patience_logged = false;
  bool load_failed_before = false;
  // The account row's balance and terms have been read (or the account was reset here): a late
  // read of the row no longer sets the balance.
  bool account_hydrated = false;
  bool trading_hydrated() const { return open_orders_hydrated && open_positions_hydrated; }

  // Reconcile with the server: at most one read in flight, one start per 5 s.
  bool reconcile_in_flight = false;
  std::optional<std::chrono::steady_clock::time_point> last_reconcile_at;
  // The write tracker's mark when the running reconcile was started.
  std::uint64_t reconcile_write_mark = 0;

  // Sync bookkeeping.
  std::map<kit::Uuid, SyncedOrder> order_sync_state;
  std::map<kit::Uuid, SyncedPosition> position_sync_state;
  std::set<kit::Uuid> synced_closed_trade_ids;
  // Positions known to be gone and orders known to have ended: a late realtime row of their
  // earlier state must not bring them back.
  std::set<kit::Uuid> locally_closed;
  std::set<kit::Uuid> finished_order_ids;
  std::map<kit::Uuid, ClosedTradeRetry> closed_trade_retries;
  // Orders and positions whose upsert failed: sent again no earlier than `next_at`.
  std::map<kit::Uuid, ClosedTradeRetry> upsert_retries;
  // The balance the account row holds as far as this terminal knows (read, announced or
  // written); empty until the row was read, so a default balance never overwrites it.
  std::optional<double> row_balance;
  std::shared_ptr<CloudWriteTracker> writes = std::make_shared<CloudWriteTracker>();
};

}  // namespace korvane::app
