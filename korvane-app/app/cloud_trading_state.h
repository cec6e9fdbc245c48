#pragma once
// The signed-in paper account's link to the backend: the default account's id, which loads
// have landed, and the mirrors of its tables. Emptied whenever the session changes.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "korvane-app/auth/bootstrap.h"
#include "korvane-app/cloud_sync/trading_mirrors.h"
#include "korvane-core/kit/job.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::app {

struct CloudTradingState {
  std::optional<kit::Uuid> active_account_id;
  std::optional<std::chrono::steady_clock::time_point> next_account_attempt_at;
  // The default-account lookup on its way: it reports true once it sent the account, and one
  // that ends without that failed.
  std::optional<kit::Job<bool>> account_lookup;
  // A lookup ended without an account (never cleared in the session).
  bool account_lookup_failed = false;

  // The account-scoped loads: started for the active account; a failed one is tried again
  // at `account_loads_retry_at` and never empties what is held locally.
  bool account_loads_started = false;
  std::optional<std::chrono::steady_clock::time_point> account_loads_retry_at;
  bool open_orders_hydrated = false;
  bool open_positions_hydrated = false;
  bool closed_trades_hydrated = false;
  bool closed_trades_patience_logged = false;
  // The tables whose load failed this session: the next load of that table keeps the rows
  // made meanwhile that were never sent; a table whose load never failed is the server's.
  std::array<bool, auth::kBootstrapLoadCount> load_failed{};
  // The account row's balance and terms have been read (or the account was reset here): a late
  // read of the row no longer sets the balance.
  bool account_hydrated = false;
  bool trading_hydrated() const { return open_orders_hydrated && open_positions_hydrated; }

  // Reconcile with the server: at most one read in flight, one start per 5 s.
  bool reconcile_in_flight = false;
  std::optional<std::chrono::steady_clock::time_point> last_reconcile_at;
  // The order and position mirrors' write marks when the running reconcile was started.
  std::uint64_t reconcile_order_mark = 0;
  std::uint64_t reconcile_position_mark = 0;

  // What the backend holds of the paper account's tables, and their writes on the way.
  cloud_sync::TradingMirrors mirrors;

  // The mirrors' writes, and the account lookup while it runs (as the "accounts" table's one
  // request on its way), for the status strip.
  std::vector<cloud_sync::MirrorStatus> status() const {
    std::vector<cloud_sync::MirrorStatus> out = mirrors.status();
    if (account_lookup && !account_lookup->finished()) out.push_back({.table = "accounts", .in_flight = 1});
    return out;
  }
};

}  // namespace korvane::app
