#pragma once
// The signed-in paper account in the backend: the default account, the loads of working
// orders, positions and closed trades after sign-in, and the mirrors that carry every local
// change to the backend tables. All of it runs on the GUI thread and only starts tasks;
// results come back as cloud events, each applied only to the session and account it was
// started for.
#include <chrono>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/auth/bootstrap.h"

namespace korvane::app {

struct App;

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kAccountAttemptSpacing{5};
inline constexpr std::chrono::seconds kAccountLoadRetry{5};
inline constexpr double kAccountStartingBalance = 100000.0;

// The loads this module runs, for the start-up gate.
void note_cloud_trading_loaders(auth::BootstrapState& b);
// Forgets the account, the load progress and the sync bookkeeping (a new session or sign-out);
// writes still running report to a tracker nobody reads any more.
void reset_cloud_trading(App& app);
// After the paper account was replaced by a fresh one: nothing of the old account counts as
// sent, and no load still on its way may bring its rows back.
void forget_synced_trading(App& app);

// Starts one default-account lookup when none is known, none is running and the last one
// started at least 5 s ago.
void spawn_ensure_active_account(App& app, SteadyTime now);
// Starts the account-scoped loads for the active account (again after a failed one).
void hydrate_account_data(App& app, SteadyTime now);
// Per frame while signed in: the account lookup and the loads, as they become due.
void cloud_trading_bootstrap(App& app, SteadyTime now);
// Per frame: ends the mirrors' writes that ended (a failed one waits for its retry).
void poll_trading_mirrors(App& app, SteadyTime now);
// Per frame once the bootstrap is complete: mirrors the paper account to the backend.
void sync_trading_mirrors(App& app, SteadyTime now);

// Per frame after the sync: starts a read of the server's order and position ids every 5 s.
void reconcile_trigger(App& app, SteadyTime now);
inline constexpr std::chrono::seconds kReconcileInterval{5};

void on_server_ids_loaded(App& app, cloud_event::ServerIdsLoaded& e);
void on_active_account_loaded(App& app, cloud_event::ActiveAccountLoaded& e);
void on_open_orders_loaded(App& app, cloud_event::OpenOrdersLoaded& e);
void on_open_positions_loaded(App& app, cloud_event::OpenPositionsLoaded& e);
void on_closed_trades_loaded(App& app, cloud_event::ClosedTradesLoaded& e);

}  // namespace korvane::app
