#include "korvane-app/app/cloud_trading.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_account_loads.h"
#include "korvane-app/app/cloud_writes.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/cloud_sync/trading_rows.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

constexpr const char* kCloudTradingTarget = "korvane_app::app";
auto cloud_trading_log() { return kit::logger(kCloudTradingTarget); }

// The first 8 characters of an id, as log lines show ids.
std::string short_id(const kit::Uuid& id) { return id.to_string().substr(0, 8); }

std::string body_excerpt(std::string_view body) {
  constexpr std::size_t kLongest = 200;
  return body.size() <= kLongest ? std::string(body) : std::string(body.substr(0, kLongest)) + "...";
}

// A session that may reach the backend: configured client, real session, a token.
std::optional<CloudTaskInputs> cloud_task_inputs(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (auth::bootstrap_needs_nothing(s, app.account.auth.client.has_value()) || !app.runtime) return std::nullopt;
  return CloudTaskInputs{*app.account.auth.client, s->access_token, s->user.id};
}

// ---- default account ----

enum class AccountLookup { Found, Empty, Stop };

// One lookup: the id of the first row, Empty only for a readable empty answer.
AccountLookup read_account_lookup(const auth::BackendResult<std::string>& r, const char* fetch_what,
                                  const char* parse_what, kit::Uuid& out) {
  if (!r) {
    cloud_trading_log()->warn("ensure_active_account {}: {}", fetch_what, r.error().display());
    return AccountLookup::Stop;
  }
  auto rows = cloud_sync::read_account_rows(*r);
  if (!rows) {
    // An unreadable answer says nothing about whether an account exists: making another
    // default account on it would split the user's data.
    cloud_trading_log()->warn("ensure_active_account {}: {}; body={}", parse_what, rows.error(), body_excerpt(*r));
    return AccountLookup::Stop;
  }
  if (rows->empty()) return AccountLookup::Empty;
  auto id = kit::Uuid::parse(rows->front().id);
  if (!id) {
    cloud_trading_log()->warn("ensure_active_account invalid uuid: {}", id.error());
    return AccountLookup::Stop;
  }
  out = *id;
  return AccountLookup::Found;
}

// The lookup's job ends without a result (failed) unless the task sent an account.
net::Task<void> ensure_active_account_task(CloudTaskInputs in, kit::JobReporter<bool> job, EventSender tx) {
  auto log = cloud_trading_log();
  log->info("ensure_active_account: fetching default account");
  const std::string uid = kit::percent_encode(in.user_id);
  const std::string default_query =
      kit::row_select<cloud_sync::AccountRow>() + "&user_id=eq." + uid + "&is_default=eq.true&limit=1";
  kit::Uuid id;
  auto first_op = auth::rest_select(in.client, in.token, "accounts", default_query);
  auto first = co_await std::move(first_op);
  AccountLookup found = read_account_lookup(first, "default-fetch", "default-parse", id);
  if (found == AccountLookup::Empty) {
    log->info("ensure_active_account: no is_default row, falling back to earliest");
    auto fb_op = auth::rest_select(
        in.client, in.token, "accounts",
        kit::row_select<cloud_sync::AccountRow>() + "&user_id=eq." + uid + "&order=created_at.asc&limit=1");
    auto fallback = co_await std::move(fb_op);
    found = read_account_lookup(fallback, "fallback-fetch", "fallback-parse", id);
  }
  if (found == AccountLookup::Stop) co_return;
  if (found == AccountLookup::Found) {
    job.send(true);
    tx.send(cloud_event::ActiveAccountLoaded{id});
    co_return;
  }
  log->info("ensure_active_account: creating default account");
  const kit::Uuid created = kit::Uuid::v4();
  // The new row's id and balance as the balance mirror writes them; then its other columns.
  kit::JsonValue row = kit::write_row(cloud_sync::AccountBalanceRow{created, kAccountStartingBalance});
  row.set("user_id", in.user_id);
  row.set("name", "Main");
  row.set("initial_balance", kAccountStartingBalance);
  row.set("is_default", true);
  auto insert_op = auth::rest_insert(in.client, in.token, "accounts", std::move(row));
  auto inserted = co_await std::move(insert_op);
  if (inserted) {
    job.send(true);
    tx.send(cloud_event::ActiveAccountLoaded{created});
    co_return;
  }
  log->warn("ensure_active_account create lost the race (likely concurrent client): {}; re-fetching",
            inserted.error().display());
  auto again_op = auth::rest_select(in.client, in.token, "accounts", default_query);
  auto again = co_await std::move(again_op);
  if (!again) co_return;
  auto rows = cloud_sync::read_account_rows(*again);
  if (!rows || rows->empty()) co_return;
  auto adopted = kit::Uuid::parse(rows->front().id);
  if (!adopted) co_return;
  log->info("ensure_active_account: adopted sibling's account id={}", short_id(*adopted));
  job.send(true);
  tx.send(cloud_event::ActiveAccountLoaded{*adopted});
}

// ---- account-scoped loads ----

template <class Event, class Parse>
net::Task<void> trading_load_task(CloudTaskInputs in, kit::Uuid account, std::string table, std::string query,
                                  const char* name, Parse parse, EventSender tx) {
  Event ev;
  ev.account_id = account;
  auto op = auth::rest_select(in.client, in.token, std::move(table), std::move(query));
  auto r = co_await std::move(op);
  if (!r) {
    cloud_trading_log()->warn("{} fetch: {}", name, r.error().display());
    ev.failed = true;
  } else if (auto read = parse(*r); !read) {
    cloud_trading_log()->warn("{} parse: {}", name, read.error());
    ev.failed = true;
  } else {
    for (const auto& why : read->skipped) cloud_trading_log()->warn("{}: row skipped: {}", name, why);
    if constexpr (std::is_same_v<Event, cloud_event::OpenOrdersLoaded>)
      ev.orders = std::move(read->rows);
    else if constexpr (std::is_same_v<Event, cloud_event::OpenPositionsLoaded>)
      ev.positions = std::move(read->rows);
    else
      ev.trades = std::move(read->rows);
  }
  tx.send(std::move(ev));
}

bool wrong_account(const App& app, const std::optional<kit::Uuid>& account, const char* what) {
  if (account && account == app.account.cloud_trading.active_account_id) return false;
  cloud_trading_log()->info("{} of another account dropped", what);
  return true;
}

void note_load_failed(App& app, auth::BootstrapLoad load) {
  auto& ct = app.account.cloud_trading;
  ct.load_failed[static_cast<std::size_t>(load)] = true;
  if (!ct.account_loads_retry_at) ct.account_loads_retry_at = app.clock->now_mono() + kAccountLoadRetry;
}

// A load of one of the account's tables: its rows replace the local ones as the mirror keeps
// them (rows that were never sent stay too once that table's load has failed: they are sent
// next). False when nothing was applied: another account's load, a late second answer, or a
// failed load.
template <class Event, class Row>
bool hydrate_table(App& app, const Event& e, std::vector<Row> rows, cloud_sync::TableMirror<Row>& mirror,
                   std::vector<Row>& local, auth::BootstrapLoad load, bool& hydrated, const char* event,
                   const char* what) {
  if (wrong_account(app, e.account_id, event)) return false;
  auto& ct = app.account.cloud_trading;
  app.account.bootstrap.mark_done(load);
  if (hydrated) return false;  // a late second answer, or one that was asked before a reset
  if (e.failed) {
    note_load_failed(app, load);
    return false;
  }
  const std::size_t loaded = rows.size();
  mirror.hydrate(std::move(rows), local, ct.load_failed[static_cast<std::size_t>(load)], app.clock->now_mono());
  hydrated = true;
  cloud_trading_log()->info("Hydrated {} {} from cloud.", loaded, what);
  return true;
}

// The final status of an order that left the local list: the last one its events report,
// else what was last sent when that already ended it, else Cancelled.
trading::OrderStatus final_status_of(const trading::SimAccount& a, const kit::Uuid& id, const trading::SimOrder& last) {
  for (auto it = a.order_events.rbegin(); it != a.order_events.rend(); ++it)
    if (it->order_id == id && !trading::is_working(it->ord_status)) return it->ord_status;
  if (!trading::is_working(last.status)) return last.status;
  return trading::OrderStatus::Cancelled;
}

std::optional<std::vector<kit::Uuid>> reconcile_ids(const auth::BackendResult<std::string>& r, const char* what) {
  if (!r) {
    cloud_trading_log()->debug("reconcile {} fetch: {}", what, r.error().display());
    return std::nullopt;
  }
  auto rows = cloud_sync::read_id_rows(*r);
  if (!rows) {
    cloud_trading_log()->debug("reconcile {} parse: {}", what, rows.error());
    return std::nullopt;
  }
  std::vector<kit::Uuid> ids;
  ids.reserve(rows->size());
  for (const auto& row : *rows) ids.push_back(row.id);
  return ids;
}

net::Task<void> reconcile_task(CloudTaskInputs in, kit::Uuid account, EventSender tx) {
  cloud_event::ServerIdsLoaded ev;
  ev.account_id = account;
  const std::string id = account.to_string();
  auto orders_op = auth::rest_select(
      in.client, in.token, "orders",
      kit::row_select<cloud_sync::IdRow>() + "&account_id=eq." + id + "&status=in.(Pending,Open,PartiallyFilled)");
  auto orders = co_await std::move(orders_op);
  ev.order_ids = reconcile_ids(orders, "orders");
  auto positions_op = auth::rest_select(in.client, in.token, "positions",
                                        kit::row_select<cloud_sync::IdRow>() + "&account_id=eq." + id);
  auto positions = co_await std::move(positions_op);
  ev.position_ids = reconcile_ids(positions, "positions");
  tx.send(std::move(ev));
}

}  // namespace

void reconcile_trigger(App& app, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  if (!ct.trading_hydrated() || ct.reconcile_in_flight || !ct.active_account_id) return;
  auto in = cloud_task_inputs(app);
  if (!in) return;
  const auto& a = app.paper.account;
  const auto& m = ct.mirrors;
  if (m.orders.held_count() == 0 && m.positions.held_count() == 0 && a.orders.empty() && a.positions.empty()) return;
  if (ct.last_reconcile_at && now - *ct.last_reconcile_at < kReconcileInterval) return;
  ct.last_reconcile_at = now;
  ct.reconcile_in_flight = true;
  ct.reconcile_order_mark = m.orders.writes().mark();
  ct.reconcile_position_mark = m.positions.writes().mark();
  app.runtime->spawn(reconcile_task(std::move(*in), *ct.active_account_id, event_sender(app)), "reconcile");
}

void on_server_ids_loaded(App& app, cloud_event::ServerIdsLoaded& e) {
  auto& ct = app.account.cloud_trading;
  if (e.account_id != ct.active_account_id) return;
  ct.reconcile_in_flight = false;
  auto& a = app.paper.account;
  // A row written while the read was on its way (or still being written) may be missing from
  // the answer only because the read overtook the write: it is left for the next reconcile.
  auto stale = [&](const auto& mirror, const std::vector<kit::Uuid>& ids, std::uint64_t mark) {
    const std::set<kit::Uuid> on_server(ids.begin(), ids.end());
    std::set<kit::Uuid> out;
    for (const auto& id : mirror.held_ids())
      if (!on_server.contains(id) && !mirror.writes().written_since(id, mark)) out.insert(id);
    return out;
  };
  auto& m = ct.mirrors;
  if (e.order_ids) {
    const auto gone = stale(m.orders, *e.order_ids, ct.reconcile_order_mark);
    std::erase_if(a.orders, [&](const trading::SimOrder& o) { return gone.contains(o.id); });
    for (const auto& id : gone) m.orders.drop(id, false);
    a.invalidate_order_index();
    if (!gone.empty()) cloud_trading_log()->info("reconcile: pruned {} stale order(s) absent from server", gone.size());
  }
  if (e.position_ids) {
    const auto gone = stale(m.positions, *e.position_ids, ct.reconcile_position_mark);
    std::erase_if(a.positions, [&](const trading::SimPosition& p) { return gone.contains(p.id); });
    for (const auto& id : gone) m.positions.drop(id, true);
    if (!gone.empty())
      cloud_trading_log()->info("reconcile: pruned {} stale position(s) absent from server", gone.size());
  }
  trading::link_orders_to_positions(a);
}

void note_cloud_trading_loaders(auth::BootstrapState& b) {
  for (auto l : {auth::BootstrapLoad::Account, auth::BootstrapLoad::WorkingOrders, auth::BootstrapLoad::Positions,
                 auth::BootstrapLoad::ClosedTrades})
    b.has_loader[static_cast<std::size_t>(l)] = true;
}

void reset_cloud_trading(App& app) { app.account.cloud_trading = CloudTradingState{}; }

void forget_synced_trading(App& app) {
  auto& ct = app.account.cloud_trading;
  // The account row stays mirrored: the fresh balance is written over the old one.
  ct.mirrors.orders.forget();
  ct.mirrors.positions.forget();
  ct.mirrors.closed_trades.forget();
  // Without an account yet, its loads are still to come when the lookup succeeds.
  if (!ct.active_account_id) return;
  ct.open_orders_hydrated = true;
  ct.open_positions_hydrated = true;
  ct.closed_trades_hydrated = true;
  ct.account_hydrated = true;
  ct.account_loads_started = true;
  ct.account_loads_retry_at.reset();
}

void spawn_ensure_active_account(App& app, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  if (ct.active_account_id || (ct.account_lookup && !ct.account_lookup->finished())) return;
  if (ct.next_account_attempt_at && now < *ct.next_account_attempt_at) return;
  auto in = cloud_task_inputs(app);
  if (!in) return;
  ct.next_account_attempt_at = now + kAccountAttemptSpacing;
  auto [job, reporter] = kit::start_job<bool>();
  ct.account_lookup = std::move(job);
  app.runtime->spawn(ensure_active_account_task(std::move(*in), std::move(reporter), event_sender(app)),
                     "ensure_active_account");
}

void hydrate_account_data(App& app, SteadyTime) {
  auto& ct = app.account.cloud_trading;
  if (!ct.active_account_id) return;
  auto in = cloud_task_inputs(app);
  if (!in) return;
  // The balance, order events and opening equity are read once per account; a retry after a
  // failed load is only for the lists still missing.
  const bool first_load = !ct.account_loads_started;
  ct.account_loads_started = true;
  ct.account_loads_retry_at.reset();
  const kit::Uuid account = *ct.active_account_id;
  const std::string filter = "select=*&account_id=eq." + account.to_string();
  if (first_load)
    app.runtime->spawn(hydrate_account_balance(in->client, in->token, account, event_sender(app)),
                       "hydrate_account_balance");
  if (!ct.open_orders_hydrated)
    app.runtime->spawn(trading_load_task<cloud_event::OpenOrdersLoaded>(
                           *in, account, "orders", filter + "&status=in.(Pending,Open,PartiallyFilled)",
                           "hydrate_open_orders", cloud_sync::parse_orders, event_sender(app)),
                       "hydrate_open_orders");
  if (!ct.open_positions_hydrated)
    app.runtime->spawn(
        trading_load_task<cloud_event::OpenPositionsLoaded>(*in, account, "positions", filter, "hydrate_open_positions",
                                                            cloud_sync::parse_positions, event_sender(app)),
        "hydrate_open_positions");
  if (!ct.closed_trades_hydrated)
    app.runtime->spawn(trading_load_task<cloud_event::ClosedTradesLoaded>(
                           *in, account, "closed_trades", filter + "&order=exit_time.desc&limit=1000",
                           "hydrate_trading_history", cloud_sync::parse_closed_trades, event_sender(app)),
                       "hydrate_trading_history");
  if (!first_load) return;
  app.runtime->spawn(hydrate_recent_order_events(in->client, in->token, account, event_sender(app)),
                     "hydrate_recent_order_events");
  app.runtime->spawn(hydrate_today_opening_equity(in->client, in->token, account, app.clock, event_sender(app)),
                     "hydrate_today_opening_equity");
}

void cloud_trading_bootstrap(App& app, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  if (!app.account.bootstrap.started) return;
  if (!ct.active_account_id) {
    // A lookup that came back without an account (backend down, session refused) must not hold
    // the terminal on the loading screen: it opens, and the lookup goes on in the background.
    if (ct.account_lookup && ct.account_lookup->finished()) {
      if (ct.account_lookup->take().empty()) ct.account_lookup_failed = true;
      ct.account_lookup.reset();
    }
    if (ct.account_lookup_failed)
      for (auto l : {auth::BootstrapLoad::Account, auth::BootstrapLoad::WorkingOrders, auth::BootstrapLoad::Positions,
                     auth::BootstrapLoad::ClosedTrades})
        app.account.bootstrap.mark_done(l);
    spawn_ensure_active_account(app, now);
    return;
  }
  if (!ct.account_loads_started || (ct.account_loads_retry_at && now >= *ct.account_loads_retry_at))
    hydrate_account_data(app, now);
  // The terminal opens without the history once it is late; the local list stays as it is
  // and the history still lands when it comes.
  const auto& b = app.account.bootstrap;
  if (!ct.closed_trades_hydrated && !ct.closed_trades_patience_logged && b.started_at &&
      now - *b.started_at > auth::kClosedTradesPatience) {
    ct.closed_trades_patience_logged = true;
    cloud_trading_log()->warn("cloud bootstrap: closed_trades hydrate exceeded 5s; continuing without blocking UI");
  }
}

void poll_trading_mirrors(App& app, SteadyTime now) {
  auto& m = app.account.cloud_trading.mirrors;
  m.orders.poll(now);
  m.positions.poll(now);
  m.closed_trades.poll(now);
  m.balance.poll(now);
}

void sync_trading_mirrors(App& app, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  if (!ct.active_account_id || !ct.trading_hydrated()) return;
  auto in = cloud_task_inputs(app);
  if (!in) return;
  const CloudTaskInputs& inputs = *in;
  const cloud_sync::RowOwner owner{*ct.active_account_id, inputs.user_id};
  auto& m = ct.mirrors;
  const auto& account = app.paper.account;
  // An order that left the list is closed with its real final status.
  sync_table(app, m.orders, std::span(account.orders), now, [&](const auto& w) {
    return write_request(
        inputs, m.orders.table(), w, w.kind == cloud_sync::WriteKind::Close ? "close order" : "sync order",
        [&](const auto& o) { return cloud_sync::order_row(o.row, owner); },
        [&](const trading::SimOrder& o, const std::string& path) {
          auto patch = cloud_sync::order_final_patch(final_status_of(account, o.id, o), account.now_ms());
          return std::optional(WriteRequest{auth::rest_patch(inputs.client, inputs.token, path, patch), "close order"});
        });
  });
  // With matching on the server, its worker writes positions, the balance and closed trades.
  if (!account.client_matching) return;
  sync_table(app, m.positions, std::span(account.positions), now, [&](const auto& w) {
    return write_request(
        inputs, m.positions.table(), w, w.kind == cloud_sync::WriteKind::Delete ? "delete position" : "sync position",
        [&](const auto& p) { return cloud_sync::position_row(p.row, owner); }, no_close);
  });
  // The account row keeps the paper engine's cash, so the next load (a restart, another
  // machine) starts from it.
  if (const cloud_sync::AccountBalanceRow cash{*ct.active_account_id, account.balance}; std::isfinite(cash.balance))
    sync_table(app, m.balance, std::span(&cash, 1), now, [&](const auto& w) {
      return write_request(
          inputs, m.balance.table(), w, "sync balance",
          [&](const auto& r) { return kit::write_row(r.row, {m.balance.table().key}); }, no_close);
    });
  const auto& b = app.account.bootstrap;
  const bool history_settled =
      ct.closed_trades_hydrated || (b.started_at && now - *b.started_at > auth::kClosedTradesPatience);
  if (!history_settled) return;
  sync_table(app, m.closed_trades, std::span(account.closed_trades), now, [&](const auto& w) {
    return write_request(
        inputs, m.closed_trades.table(), w, "sync closed trade",
        [&](const auto& t) { return cloud_sync::closed_trade_row(t.row, owner); }, no_close);
  });
}

void on_active_account_loaded(App& app, cloud_event::ActiveAccountLoaded& e) {
  auto& ct = app.account.cloud_trading;
  if (ct.active_account_id) return;
  ct.active_account_id = e.account_id;
  ct.next_account_attempt_at.reset();
  app.account.bootstrap.mark_done(auth::BootstrapLoad::Account);
  cloud_trading_log()->info("Active sim account: {}", e.account_id.to_string());
  hydrate_account_data(app, app.clock->now_mono());
}

void on_open_orders_loaded(App& app, cloud_event::OpenOrdersLoaded& e) {
  auto& ct = app.account.cloud_trading;
  auto& account = app.paper.account;
  if (!hydrate_table(app, e, std::move(e.orders), ct.mirrors.orders, account.orders, auth::BootstrapLoad::WorkingOrders,
                     ct.open_orders_hydrated, "OpenOrdersLoaded", "open orders"))
    return;
  trading::link_orders_to_positions(account);
  account.invalidate_order_index();
}

void on_open_positions_loaded(App& app, cloud_event::OpenPositionsLoaded& e) {
  auto& ct = app.account.cloud_trading;
  auto& account = app.paper.account;
  if (hydrate_table(app, e, std::move(e.positions), ct.mirrors.positions, account.positions,
                    auth::BootstrapLoad::Positions, ct.open_positions_hydrated, "OpenPositionsLoaded",
                    "open positions"))
    trading::link_orders_to_positions(account);
}

void on_closed_trades_loaded(App& app, cloud_event::ClosedTradesLoaded& e) {
  auto& ct = app.account.cloud_trading;
  auto& account = app.paper.account;
  // A trade whose insert has not landed yet is kept, so the next try still has it.
  if (!hydrate_table(app, e, std::move(e.trades), ct.mirrors.closed_trades, account.closed_trades,
                     auth::BootstrapLoad::ClosedTrades, ct.closed_trades_hydrated, "ClosedTradesLoaded",
                     "closed trades"))
    return;
  // The load asks for the newest trades first; the history is kept in closing order, as the
  // paper engine appends and the metrics read it.
  std::stable_sort(
      account.closed_trades.begin(), account.closed_trades.end(),
      [](const trading::ClosedTrade& a, const trading::ClosedTrade& b) { return a.exit_time < b.exit_time; });
}

}  // namespace korvane::app
