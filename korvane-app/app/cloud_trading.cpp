#include "korvane-app/app/cloud_trading.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_account_loads.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/cloud_sync/trading_rows.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

SyncedOrder synced_copy(const trading::SimOrder& o) {
  return {o.status, o.version, o.filled_qty, o.quantity, o.price, o.stop_price, o.filled_at, o.active};
}

void CloudWriteTracker::begin(const kit::Uuid& id) {
  std::lock_guard lock(mutex_);
  ++in_flight_[id];
}
void CloudWriteTracker::end(const kit::Uuid& id, bool landed) {
  std::lock_guard lock(mutex_);
  if (auto it = in_flight_.find(id); it != in_flight_.end() && --it->second <= 0) in_flight_.erase(it);
  last_end_[id] = ++ended_;
  if (landed)
    unlanded_.erase(id);
  else
    unlanded_.insert(id);
}
bool CloudWriteTracker::in_flight(const kit::Uuid& id) const {
  std::lock_guard lock(mutex_);
  return in_flight_.contains(id);
}
std::uint64_t CloudWriteTracker::mark() const {
  std::lock_guard lock(mutex_);
  return ended_;
}
bool CloudWriteTracker::landed(const kit::Uuid& id) const {
  std::lock_guard lock(mutex_);
  return !in_flight_.contains(id) && !unlanded_.contains(id);
}
bool CloudWriteTracker::written_since(const kit::Uuid& id, std::uint64_t mark) const {
  std::lock_guard lock(mutex_);
  if (in_flight_.contains(id) || unlanded_.contains(id)) return true;
  const auto it = last_end_.find(id);
  return it != last_end_.end() && it->second > mark;
}
void CloudWriteTracker::closed_trade_failed(const kit::Uuid& id) {
  std::lock_guard lock(mutex_);
  failed_closed_trades_.insert(id);
}
std::set<kit::Uuid> CloudWriteTracker::take_failed_closed_trades() {
  std::lock_guard lock(mutex_);
  return std::exchange(failed_closed_trades_, {});
}
void CloudWriteTracker::upsert_failed(const kit::Uuid& id) {
  std::lock_guard lock(mutex_);
  failed_upserts_.insert(id);
}
std::set<kit::Uuid> CloudWriteTracker::take_failed_upserts() {
  std::lock_guard lock(mutex_);
  return std::exchange(failed_upserts_, {});
}

namespace {

constexpr const char* kCloudTradingTarget = "korvane_app::app";
auto cloud_trading_log() { return kit::logger(kCloudTradingTarget); }

// The first 8 characters of an id, as log lines show ids.
std::string short_id(const kit::Uuid& id) { return id.to_string().substr(0, 8); }

std::string body_excerpt(std::string_view body) {
  constexpr std::size_t kLongest = 200;
  return body.size() <= kLongest ? std::string(body) : std::string(body.substr(0, kLongest)) + "...";
}

struct CloudTaskInputs {
  auth::AuthClient client;
  std::string token;
  std::string user_id;
};

// A session that may reach the backend: configured client, real session, a token.
std::optional<CloudTaskInputs> cloud_task_inputs(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (auth::bootstrap_needs_nothing(s, app.account.auth.client.has_value()) || !app.runtime) return std::nullopt;
  return CloudTaskInputs{*app.account.auth.client, s->access_token, s->user.id};
}

// ---- default account ----

struct AccountRequestGuard {
  std::shared_ptr<std::atomic<bool>> flag;
  ~AccountRequestGuard() { flag->store(false); }
};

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

// Marks the lookup failed when the task ends without having sent an account.
struct AccountLookupOutcome {
  std::shared_ptr<std::atomic<bool>> failed;
  bool sent = false;
  ~AccountLookupOutcome() {
    if (!sent) failed->store(true);
  }
};

net::Task<void> ensure_active_account_task(CloudTaskInputs in, std::shared_ptr<std::atomic<bool>> flag,
                                           std::shared_ptr<std::atomic<bool>> failed, EventSender tx) {
  AccountRequestGuard guard{std::move(flag)};
  AccountLookupOutcome outcome{std::move(failed)};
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
    outcome.sent = true;
    tx.send(cloud_event::ActiveAccountLoaded{id});
    co_return;
  }
  log->info("ensure_active_account: creating default account");
  const kit::Uuid created = kit::Uuid::v4();
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", created.to_string());
  row.set("user_id", in.user_id);
  row.set("name", "Main");
  row.set("initial_balance", kAccountStartingBalance);
  row.set("balance", kAccountStartingBalance);
  row.set("is_default", true);
  auto insert_op = auth::rest_insert(in.client, in.token, "accounts", std::move(row));
  auto inserted = co_await std::move(insert_op);
  if (inserted) {
    outcome.sent = true;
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
  outcome.sent = true;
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

// ---- writes ----

// What a failed write asks for: nothing more (patches, deletes), another insert of the closed
// trade, or another upsert of the order or position.
enum class CloudWriteRetry { None, ClosedTrade, Upsert };

net::Task<void> cloud_write_task(net::Task<auth::BackendResult<void>> op, std::string what,
                                 std::shared_ptr<CloudWriteTracker> tracker, kit::Uuid id, CloudWriteRetry retry) {
  auto r = co_await std::move(op);
  if (!r) {
    cloud_trading_log()->warn("{}: {}", what, r.error().display());
    if (retry == CloudWriteRetry::ClosedTrade) tracker->closed_trade_failed(id);
    if (retry == CloudWriteRetry::Upsert) tracker->upsert_failed(id);
  }
  tracker->end(id, r.has_value());
}

void spawn_cloud_write(App& app, net::Task<auth::BackendResult<void>> op, const char* what, const kit::Uuid& id,
                       CloudWriteRetry retry = CloudWriteRetry::None) {
  auto& ct = app.account.cloud_trading;
  ct.writes->begin(id);
  app.runtime->spawn(cloud_write_task(std::move(op), what, ct.writes, id, retry), what);
}

bool wrong_account(const App& app, const std::optional<kit::Uuid>& account, const char* what) {
  if (account && account == app.account.cloud_trading.active_account_id) return false;
  cloud_trading_log()->info("{} of another account dropped", what);
  return true;
}

void note_load_failed(App& app) {
  auto& ct = app.account.cloud_trading;
  ct.load_failed_before = true;
  if (!ct.account_loads_retry_at) ct.account_loads_retry_at = app.clock->now_mono() + kAccountLoadRetry;
}

// The final status of an order that left the local list: the last one its events report,
// else what was last sent when that already ended it, else Cancelled.
trading::OrderStatus final_status_of(const trading::SimAccount& a, const kit::Uuid& id, const SyncedOrder& last) {
  for (auto it = a.order_events.rbegin(); it != a.order_events.rend(); ++it)
    if (it->order_id == id && !trading::is_working(it->ord_status)) return it->ord_status;
  if (!trading::is_working(last.status)) return last.status;
  return trading::OrderStatus::Cancelled;
}

std::chrono::steady_clock::duration closed_trade_backoff(int attempts) {
  auto d = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kClosedTradeRetryFirst);
  for (int i = 1; i < attempts && d < kClosedTradeRetryLongest; ++i) d *= 2;
  return std::min<std::chrono::steady_clock::duration>(d, kClosedTradeRetryLongest);
}

// Failed order and position upserts: what was last sent is forgotten so the row counts as
// changed, and it is sent again after a back-off (a refused row is not hammered every frame).
void note_failed_upserts(CloudTradingState& ct, SteadyTime now) {
  for (const auto& id : ct.writes->take_failed_upserts()) {
    if (auto it = ct.order_sync_state.find(id); it != ct.order_sync_state.end()) it->second.version = -1;
    if (auto it = ct.position_sync_state.find(id); it != ct.position_sync_state.end())
      it->second.quantity = std::numeric_limits<double>::quiet_NaN();
    auto& retry = ct.upsert_retries[id];
    ++retry.attempts;
    retry.next_at = now + closed_trade_backoff(retry.attempts);
  }
}

bool upsert_waits(const CloudTradingState& ct, const kit::Uuid& id, SteadyTime now) {
  const auto it = ct.upsert_retries.find(id);
  return it != ct.upsert_retries.end() && now < it->second.next_at;
}

void sync_orders(App& app, const CloudTaskInputs& in, const cloud_sync::RowOwner& owner, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  const auto& account = app.paper.account;
  std::set<kit::Uuid> present;
  for (const auto& o : account.orders) {
    present.insert(o.id);
    const SyncedOrder copy = synced_copy(o);
    auto it = ct.order_sync_state.find(o.id);
    if (it != ct.order_sync_state.end() && it->second == copy) continue;
    if (upsert_waits(ct, o.id, now)) continue;
    ct.order_sync_state[o.id] = copy;
    auto row = cloud_sync::order_row(o, owner);
    if (!row) {
      cloud_trading_log()->warn("sync order: {}", row.error());
      continue;
    }
    spawn_cloud_write(app, auth::rest_upsert(in.client, in.token, "orders", std::move(*row)), "sync order", o.id,
                      CloudWriteRetry::Upsert);
  }
  for (auto it = ct.order_sync_state.begin(); it != ct.order_sync_state.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    const auto status = final_status_of(account, it->first, it->second);
    auto patch = cloud_sync::order_final_patch(status, account.now_ms());
    spawn_cloud_write(app, auth::rest_patch(in.client, in.token, "orders?id=eq." + it->first.to_string(), patch),
                      "close order", it->first);
    ct.finished_order_ids.insert(it->first);
    it = ct.order_sync_state.erase(it);
  }
}

void sync_positions(App& app, const CloudTaskInputs& in, const cloud_sync::RowOwner& owner, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  std::set<kit::Uuid> present;
  for (const auto& p : app.paper.account.positions) {
    present.insert(p.id);
    auto it = ct.position_sync_state.find(p.id);
    const bool due = it == ct.position_sync_state.end() || it->second.quantity != p.quantity ||
                     (now - it->second.last_upsert >= kPositionRefreshInterval &&
                      std::abs(p.current_price - it->second.current_price) > 1e-6);
    if (!due || upsert_waits(ct, p.id, now)) continue;
    ct.position_sync_state[p.id] = {p.quantity, p.current_price, now};
    auto row = cloud_sync::position_row(p, owner);
    if (!row) {
      cloud_trading_log()->warn("sync position: {}", row.error());
      continue;
    }
    spawn_cloud_write(app, auth::rest_upsert(in.client, in.token, "positions", std::move(*row)), "sync position", p.id,
                      CloudWriteRetry::Upsert);
  }
  for (auto it = ct.position_sync_state.begin(); it != ct.position_sync_state.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    spawn_cloud_write(app, auth::rest_delete(in.client, in.token, "positions?id=eq." + it->first.to_string()),
                      "delete position", it->first);
    ct.locally_closed.insert(it->first);
    it = ct.position_sync_state.erase(it);
  }
}

void sync_closed_trades(App& app, const CloudTaskInputs& in, const cloud_sync::RowOwner& owner, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  // A failed insert is tried again, later each time, until it lands or the session ends.
  for (const auto& id : ct.writes->take_failed_closed_trades()) {
    ct.synced_closed_trade_ids.erase(id);
    auto& retry = ct.closed_trade_retries[id];
    ++retry.attempts;
    retry.next_at = now + closed_trade_backoff(retry.attempts);
  }
  for (const auto& t : app.paper.account.closed_trades) {
    if (ct.synced_closed_trade_ids.contains(t.id)) continue;
    if (auto r = ct.closed_trade_retries.find(t.id); r != ct.closed_trade_retries.end() && now < r->second.next_at)
      continue;
    ct.synced_closed_trade_ids.insert(t.id);
    auto row = cloud_sync::closed_trade_row(t, owner);
    if (!row) {
      cloud_trading_log()->warn("sync closed trade: {}", row.error());
      continue;
    }
    spawn_cloud_write(app, auth::rest_insert(in.client, in.token, "closed_trades", std::move(*row)),
                      "sync closed trade", t.id, CloudWriteRetry::ClosedTrade);
  }
  // A landed retry needs no more bookkeeping.
  std::erase_if(ct.closed_trade_retries, [&](const auto& kv) {
    return ct.synced_closed_trade_ids.contains(kv.first) && !ct.writes->in_flight(kv.first);
  });
}

// The account row keeps the paper engine's cash, so the next load (a restart, another machine)
// starts from it. One write at a time: two in flight could land out of order.
void sync_balance(App& app, const CloudTaskInputs& in, const kit::Uuid& account, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  if (!ct.row_balance || ct.writes->in_flight(account) || upsert_waits(ct, account, now)) return;
  const double balance = app.paper.account.balance;
  if (!std::isfinite(balance)) return;
  if (*ct.row_balance == balance && ct.writes->landed(account)) return;
  ct.row_balance = balance;
  kit::JsonValue patch = kit::JsonValue::object();
  patch.set("balance", balance);
  spawn_cloud_write(app, auth::rest_patch(in.client, in.token, "accounts?id=eq." + account.to_string(), patch),
                    "sync balance", account, CloudWriteRetry::Upsert);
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
  if (ct.order_sync_state.empty() && ct.position_sync_state.empty() && a.orders.empty() && a.positions.empty()) return;
  if (ct.last_reconcile_at && now - *ct.last_reconcile_at < kReconcileInterval) return;
  ct.last_reconcile_at = now;
  ct.reconcile_in_flight = true;
  ct.reconcile_write_mark = ct.writes->mark();
  app.runtime->spawn(reconcile_task(std::move(*in), *ct.active_account_id, event_sender(app)), "reconcile");
}

void on_server_ids_loaded(App& app, cloud_event::ServerIdsLoaded& e) {
  auto& ct = app.account.cloud_trading;
  if (e.account_id != ct.active_account_id) return;
  ct.reconcile_in_flight = false;
  auto& a = app.paper.account;
  // A row written while the read was on its way (or still being written) may be missing from
  // the answer only because the read overtook the write: it is left for the next reconcile.
  auto stale = [&](const auto& state, const std::vector<kit::Uuid>& ids) {
    const std::set<kit::Uuid> on_server(ids.begin(), ids.end());
    std::set<kit::Uuid> out;
    for (const auto& [id, _] : state)
      if (!on_server.contains(id) && !ct.writes->written_since(id, ct.reconcile_write_mark)) out.insert(id);
    return out;
  };
  if (e.order_ids) {
    const auto gone = stale(ct.order_sync_state, *e.order_ids);
    std::erase_if(a.orders, [&](const trading::SimOrder& o) { return gone.contains(o.id); });
    for (const auto& id : gone) ct.order_sync_state.erase(id);
    a.invalidate_order_index();
    if (!gone.empty()) cloud_trading_log()->info("reconcile: pruned {} stale order(s) absent from server", gone.size());
  }
  if (e.position_ids) {
    const auto gone = stale(ct.position_sync_state, *e.position_ids);
    std::erase_if(a.positions, [&](const trading::SimPosition& p) { return gone.contains(p.id); });
    for (const auto& id : gone) {
      ct.position_sync_state.erase(id);
      ct.locally_closed.insert(id);
    }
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
  ct.order_sync_state.clear();
  ct.position_sync_state.clear();
  ct.synced_closed_trade_ids.clear();
  ct.locally_closed.clear();
  ct.finished_order_ids.clear();
  ct.closed_trade_retries.clear();
  ct.upsert_retries.clear();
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
  if (ct.active_account_id || ct.account_request_in_flight->load()) return;
  if (ct.next_account_attempt_at && now < *ct.next_account_attempt_at) return;
  auto in = cloud_task_inputs(app);
  if (!in) return;
  ct.next_account_attempt_at = now + kAccountAttemptSpacing;
  ct.account_request_in_flight->store(true);
  app.runtime->spawn(ensure_active_account_task(std::move(*in), ct.account_request_in_flight, ct.account_lookup_failed,
                                                event_sender(app)),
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
    if (ct.account_lookup_failed->load())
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

void cloud_order_sync(App& app, SteadyTime now) {
  auto& ct = app.account.cloud_trading;
  if (!ct.active_account_id || !ct.trading_hydrated()) return;
  auto in = cloud_task_inputs(app);
  if (!in) return;
  const cloud_sync::RowOwner owner{*ct.active_account_id, in->user_id};
  note_failed_upserts(ct, now);
  std::erase_if(ct.upsert_retries, [&](const auto& kv) { return ct.writes->landed(kv.first); });
  sync_orders(app, *in, owner, now);
  // With matching on the server, its worker writes positions and closed trades.
  if (!app.paper.account.client_matching) return;
  sync_positions(app, *in, owner, now);
  sync_balance(app, *in, *ct.active_account_id, now);
  const auto& b = app.account.bootstrap;
  const bool history_settled =
      ct.closed_trades_hydrated || (b.started_at && now - *b.started_at > auth::kClosedTradesPatience);
  if (history_settled) sync_closed_trades(app, *in, owner, now);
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
  if (wrong_account(app, e.account_id, "OpenOrdersLoaded")) return;
  auto& ct = app.account.cloud_trading;
  app.account.bootstrap.mark_done(auth::BootstrapLoad::WorkingOrders);
  if (ct.open_orders_hydrated) return;  // a late second answer, or one that was asked before a reset
  if (e.failed) return note_load_failed(app);
  auto& account = app.paper.account;
  std::vector<trading::SimOrder> kept;
  if (ct.load_failed_before) {
    // Orders placed while the load kept failing were never sent: they stay and are sent next.
    std::set<kit::Uuid> loaded;
    for (const auto& o : e.orders) loaded.insert(o.id);
    for (auto& o : account.orders)
      if (!loaded.contains(o.id) && !ct.order_sync_state.contains(o.id)) kept.push_back(std::move(o));
  }
  const std::size_t loaded = e.orders.size();
  account.orders = std::move(e.orders);
  for (const auto& o : account.orders) ct.order_sync_state[o.id] = synced_copy(o);
  for (auto& o : kept) account.orders.push_back(std::move(o));
  trading::link_orders_to_positions(account);
  account.invalidate_order_index();
  ct.open_orders_hydrated = true;
  cloud_trading_log()->info("Hydrated {} open orders from cloud.", loaded);
}

void on_open_positions_loaded(App& app, cloud_event::OpenPositionsLoaded& e) {
  if (wrong_account(app, e.account_id, "OpenPositionsLoaded")) return;
  auto& ct = app.account.cloud_trading;
  app.account.bootstrap.mark_done(auth::BootstrapLoad::Positions);
  if (ct.open_positions_hydrated) return;  // a late second answer, or one that was asked before a reset
  if (e.failed) return note_load_failed(app);
  auto& account = app.paper.account;
  std::vector<trading::SimPosition> kept;
  if (ct.load_failed_before) {
    std::set<kit::Uuid> loaded;
    for (const auto& p : e.positions) loaded.insert(p.id);
    for (auto& p : account.positions)
      if (!loaded.contains(p.id) && !ct.position_sync_state.contains(p.id)) kept.push_back(std::move(p));
  }
  const std::size_t loaded = e.positions.size();
  account.positions = std::move(e.positions);
  const SteadyTime now = app.clock->now_mono();
  for (const auto& p : account.positions) ct.position_sync_state[p.id] = {p.quantity, p.current_price, now};
  for (auto& p : kept) account.positions.push_back(std::move(p));
  trading::link_orders_to_positions(account);
  ct.open_positions_hydrated = true;
  cloud_trading_log()->info("Hydrated {} open positions from cloud.", loaded);
}

void on_closed_trades_loaded(App& app, cloud_event::ClosedTradesLoaded& e) {
  if (wrong_account(app, e.account_id, "ClosedTradesLoaded")) return;
  auto& ct = app.account.cloud_trading;
  app.account.bootstrap.mark_done(auth::BootstrapLoad::ClosedTrades);
  if (ct.closed_trades_hydrated) return;  // a late second answer, or one that was asked before a reset
  if (e.failed) return note_load_failed(app);
  auto& account = app.paper.account;
  std::set<kit::Uuid> loaded;
  for (const auto& t : e.trades) loaded.insert(t.id);
  // A trade whose insert has not landed yet is kept, so the next try still has it.
  std::vector<trading::ClosedTrade> kept;
  for (auto& t : account.closed_trades)
    if (!loaded.contains(t.id) && (ct.closed_trade_retries.contains(t.id) || ct.writes->in_flight(t.id) ||
                                   (ct.load_failed_before && !ct.synced_closed_trade_ids.contains(t.id))))
      kept.push_back(std::move(t));
  const std::size_t loaded_count = e.trades.size();
  account.closed_trades = std::move(e.trades);
  for (const auto& t : account.closed_trades) ct.synced_closed_trade_ids.insert(t.id);
  for (auto& t : kept) account.closed_trades.push_back(std::move(t));
  // The load asks for the newest trades first; the history is kept in closing order, as the
  // paper engine appends and the metrics read it.
  std::stable_sort(
      account.closed_trades.begin(), account.closed_trades.end(),
      [](const trading::ClosedTrade& a, const trading::ClosedTrade& b) { return a.exit_time < b.exit_time; });
  ct.closed_trades_hydrated = true;
  cloud_trading_log()->info("Hydrated {} closed trades from cloud.", loaded_count);
}

}  // namespace korvane::app
