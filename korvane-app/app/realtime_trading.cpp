/*
 * Applies the realtime rows and account loads of the active paper account to app.paper.account. A
 * row is parsed, checked against the active account, and then compared with the local version, the
 * mirrors in cloud_trading, or both, before the local lists change. The mirrors are the shared
 * state that matters most: they tell echoes from news and remember ended orders and positions, so
 * a removal must reach both the list and the mirror. Account loads take a shorter path: they check
 * the account id and install their values, with the starting cash taken just once per hydration.
 */
#include "korvane-app/app/realtime_trading.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane-app/app/app.h"
#include "korvane-app/cloud_sync/trading_rows.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::app {

namespace {

auto rt_trading_log() { return kit::logger("korvane_app::app"); }

// Quantities no larger than this, in either direction, count as zero when a position is about to
// be inserted.
constexpr double kRtPositionEpsilon = std::numeric_limits<double>::epsilon();

// Shortens an id to its first eight characters for log lines; lookups compare the whole id.
std::string rt_short_id(const kit::Uuid& id) { return id.to_string().substr(0, 8); }

std::string_view rt_status_name(trading::OrderStatus s) {
  switch (s) {
    case trading::OrderStatus::Pending:
      return "Pending";
    case trading::OrderStatus::Open:
      return "Open";
    case trading::OrderStatus::PartiallyFilled:
      return "PartiallyFilled";
    case trading::OrderStatus::Filled:
      return "Filled";
    case trading::OrderStatus::Cancelled:
      return "Cancelled";
    case trading::OrderStatus::Rejected:
      return "Rejected";
    case trading::OrderStatus::Expired:
      return "Expired";
  }
  // Reached only when the value matches none of the enumerators above.
  return "?";
}

std::string_view rt_mode_name(trading::PositionMode m) {
  return m == trading::PositionMode::Hedged ? "Hedged" : "Netted";
}

// A row of the user's other paper accounts must not land in the one on screen; before the
// active account is known the coming loads bring the rows anyway.
bool rt_row_of_active_account(const App& app, const kit::JsonValue& row, const char* what) {
  const auto& active = app.account.cloud_trading.active_account_id;
  const kit::JsonValue* account = row.is_object() ? row.find("account_id") : nullptr;
  // A row that names no account is accepted as soon as an active account is known. One whose
  // account_id is text but does not parse is refused further down.
  if (!account || !account->is_string()) return active.has_value();
  auto id = kit::Uuid::parse(account->as_string());
  if (active && id && *id == *active) return true;
  rt_trading_log()->debug("realtime {} of another account ignored", what);
  return false;
}

// Gives no value for a missing key, a non-number, an infinity or a NaN, so callers keep the term
// they have.
std::optional<double> rt_finite_number(const kit::JsonValue& row, std::string_view key) {
  const kit::JsonValue* v = row.find(key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->as_f64();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// An account load started for an account that is no longer the active one.
bool rt_load_of_other_account(const App& app, const std::optional<kit::Uuid>& account, const char* what) {
  // An empty account id counts as another account even while no account is active, so callers may
  // dereference e.account_id after this check.
  if (account && account == app.account.cloud_trading.active_account_id) return false;
  rt_trading_log()->info("{} of another account dropped", what);
  return true;
}

}  // namespace

void apply_remote_order(App& app, kit::JsonValue row) {
  // Parsing comes before the account check, so an unreadable row is logged whichever account it
  // belongs to.
  auto read = cloud_sync::order_from_row(row);
  if (!read) {
    rt_trading_log()->warn("realtime order parse: {}", read.error());
    return;
  }
  if (!rt_row_of_active_account(app, row, "order")) return;
  trading::SimOrder incoming = std::move(*read);
  auto& ct = app.account.cloud_trading;
  auto& account = app.paper.account;
  const kit::Uuid id = incoming.id;

  // A finished order leaves the working list whatever its version: the version test further down
  // applies to working rows only. Dropping it from the mirror as well is what lets the ended check
  // turn away a late working echo.
  if (!incoming.working()) {
    std::erase_if(account.orders, [&](const trading::SimOrder& o) { return o.id == id; });
    account.invalidate_order_index();
    ct.mirrors.orders.drop(id, true);
    // The optimistic position carries the id of its order. Only version 0 is removed, so a
    // position that already has a server version stays, and a Filled or Cancelled order leaves
    // positions untouched here.
    if (incoming.status == trading::OrderStatus::Rejected || incoming.status == trading::OrderStatus::Expired) {
      // The optimistic open position of the order, never confirmed by the server.
      const auto removed =
          std::erase_if(account.positions, [&](const trading::SimPosition& p) { return p.id == id && p.version == 0; });
      if (removed > 0)
        rt_trading_log()->info("rolled back optimistic open position id={} on order {}", rt_short_id(id),
                               rt_status_name(incoming.status));
    }
    rt_trading_log()->info("apply_remote_order terminal id={} status={} working_orders={}", rt_short_id(id),
                           rt_status_name(incoming.status), account.orders.size());
    return;
  }

  // A late echo of a working state must not bring back an order that has ended here.
  if (ct.mirrors.orders.ended(id)) return;
  auto local = std::find_if(account.orders.begin(), account.orders.end(),
                            [&](const trading::SimOrder& o) { return o.id == id; });
  if (local != account.orders.end()) {
    // Equal versions are stale too: with version 5 held here, an incoming 5 is ignored and a 6
    // goes on.
    if (local->version >= incoming.version) return;
    // What only this client knows survives a row that does not carry it.
    if (incoming.oco_ids.empty() && !local->oco_ids.empty()) incoming.oco_ids = local->oco_ids;
    // An empty note counts as not carried, so the local text stays.
    if (incoming.note.empty() && !local->note.empty()) incoming.note = local->note;
    if (!incoming.trail_extreme && local->trail_extreme) incoming.trail_extreme = local->trail_extreme;
    if (!incoming.position_id && local->position_id) incoming.position_id = local->position_id;
  }
  // The echo of what this client last exchanged.
  if (!ct.mirrors.orders.apply_remote(incoming, app.clock->now_mono())) return;
  // Nothing since the search has changed account.orders, so the iterator is still valid here.
  if (local != account.orders.end())
    *local = std::move(incoming);
  else
    account.orders.push_back(std::move(incoming));
  // Run after an insert or a replacement, since either can bring in an order whose position is
  // already in the list.
  trading::link_orders_to_positions(account);
}

// Needs no version or account check: ids are unique, and an id that is not held here erases
// nothing. The mirror is told all the same, so a later working row for the id meets the ended
// check.
void apply_remote_order_delete(App& app, const kit::Uuid& id) {
  auto& ct = app.account.cloud_trading;
  auto& account = app.paper.account;
  std::erase_if(account.orders, [&](const trading::SimOrder& o) { return o.id == id; });
  account.invalidate_order_index();
  ct.mirrors.orders.drop(id, true);
}

void apply_remote_position(App& app, kit::JsonValue row) {
  auto read = cloud_sync::position_from_row(row);
  if (!read) {
    rt_trading_log()->warn("realtime position parse: {}", read.error());
    return;
  }
  if (!rt_row_of_active_account(app, row, "position")) return;
  trading::SimPosition incoming = std::move(*read);
  auto& ct = app.account.cloud_trading;
  auto& account = app.paper.account;
  const kit::Uuid id = incoming.id;
  // Taken now, with the quantity text below, because incoming is moved away before the log lines
  // are written.
  const std::string short_id = rt_short_id(id);
  if (ct.mirrors.positions.ended(id)) {
    rt_trading_log()->info("apply_remote_position skip (locally_closed) id={}", short_id);
    return;
  }
  auto same_id = [&] {
    return std::find_if(account.positions.begin(), account.positions.end(),
                        [&](const trading::SimPosition& p) { return p.id == id; });
  };
  // Tested before the mirror is asked, so a stale row never reaches it.
  if (auto local = same_id(); local != account.positions.end() && local->version >= incoming.version) return;
  // The echo of what this client last exchanged.
  if (!ct.mirrors.positions.apply_remote(incoming, app.clock->now_mono())) return;
  const std::string qty = kit::format_f64_plain(incoming.quantity);
  // A position already held is replaced even when the new quantity is zero; the zero test guards
  // inserts only. The absolute value lets negative quantities through, so -2 is inserted and 0 is
  // skipped.
  if (auto local = same_id(); local != account.positions.end()) {
    *local = std::move(incoming);
    rt_trading_log()->info("apply_remote_position UPDATE id={} qty={}", short_id, qty);
  } else if (std::abs(incoming.quantity) > kRtPositionEpsilon) {
    account.positions.push_back(std::move(incoming));
    rt_trading_log()->info("apply_remote_position INSERT id={} qty={} total_open={}", short_id, qty,
                           account.positions.size());
  } else {
    rt_trading_log()->info("apply_remote_position skip (zero qty) id={}", short_id);
  }
  // Orders may have arrived before their position, so the links are made again once the position
  // is in the list.
  trading::link_orders_to_positions(account);
}

void apply_remote_position_delete(App& app, const kit::Uuid& id) {
  auto& ct = app.account.cloud_trading;
  auto& positions = app.paper.account.positions;
  // Whether something was erased only feeds the log; the mirror drop below happens either way.
  const bool had_local = std::erase_if(positions, [&](const trading::SimPosition& p) { return p.id == id; }) > 0;
  // A late upsert of the same position must not bring it back.
  ct.mirrors.positions.drop(id, true);
  rt_trading_log()->info("apply_remote_position_delete id={} had_local={} remaining={}", rt_short_id(id), had_local,
                         positions.size());
}

void apply_remote_closed_trade(App& app, kit::JsonValue row) {
  auto read = cloud_sync::closed_trade_from_row(row);
  if (!read) {
    rt_trading_log()->warn("realtime closed-trade parse: {}", read.error());
    return;
  }
  if (!rt_row_of_active_account(app, row, "closed trade")) return;
  auto& ct = app.account.cloud_trading;
  if (!ct.mirrors.closed_trades.apply_remote(*read, app.clock->now_mono())) return;  // known here already
  // The history is kept in closing order.
  auto& trades = app.paper.account.closed_trades;
  // upper_bound needs the list sorted by exit_time, and it places a tie after its equals. With
  // exit times 100, 200, 200 and 300, a new trade at 200 goes in at index 3, before the 300.
  auto at = std::upper_bound(trades.begin(), trades.end(), read->exit_time,
                             [](std::int64_t t, const trading::ClosedTrade& c) { return t < c.exit_time; });
  trades.insert(at, std::move(*read));
}

void apply_remote_account(App& app, const kit::JsonValue& row) {
  if (!row.is_object()) return;
  // Only the active account's terms apply to the paper account on screen.
  const kit::JsonValue* id = row.find("id");
  const auto& active = app.account.cloud_trading.active_account_id;
  // A default-constructed expected holds a value, so row_id alone cannot show that the id was
  // missing. The tests on id in the next condition must therefore stay ahead of the comparison.
  auto row_id = id && id->is_string() ? kit::Uuid::parse(id->as_string()) : std::expected<kit::Uuid, std::string>();
  if (!active || !id || !id->is_string() || !row_id || *row_id != *active) {
    rt_trading_log()->debug("realtime: account row of another account ignored");
    return;
  }
  auto& a = app.paper.account;
  auto log = rt_trading_log();
  using kit::format_f64_plain;
  auto& ct = app.account.cloud_trading;
  // While this terminal's own balance write is on its way, an announced balance is the echo of
  // an earlier one.
  // The balance is read by the balance row's own field list, as the mirror writes it.
  if (auto cash = kit::read_row<cloud_sync::AccountBalanceRow>(row, kit::JsonSource::Tree);
      cash && std::isfinite(cash->balance) && ct.mirrors.balance.apply_remote(*cash, app.clock->now_mono())) {
    // By now the mirror has accepted the balance; this tolerance only spares the account and the
    // log a change too small to matter. The checks run in order, so a non-finite balance is never
    // offered to the mirror.
    if (std::abs(cash->balance - a.balance) > 1e-9) {
      log->info("realtime: balance updated {} \u2192 {}", format_f64_plain(a.balance), format_f64_plain(cash->balance));
      a.balance = cash->balance;
    }
  }
  if (const kit::JsonValue* m = row.find("position_mode"); m && m->is_string()) {
    // Text that does not parse as a mode leaves the current one in place.
    if (auto mode = trading::parse_position_mode(m->as_string()); mode && *mode != a.position_mode) {
      log->info("realtime: position_mode {} -> {}", rt_mode_name(a.position_mode), rt_mode_name(*mode));
      a.position_mode = *mode;
    }
  }
  // Rows carry rates in basis points while the account keeps fractions: 2.5 becomes 0.00025. A
  // missing or negative value changes nothing, nor does one within 1e-12 of the held fraction.
  auto bps = [&](std::string_view key, double& rate, const char* name) {
    auto v = rt_finite_number(row, key);
    if (!v || *v < 0 || std::abs(*v / 10000.0 - rate) <= 1e-12) return;
    log->info("realtime: {} {} -> {} bps", name, format_f64_plain(rate * 10000.0), format_f64_plain(*v));
    rate = *v / 10000.0;
  };
  bps("commission_taker_bps", a.commission_taker, "commission_taker");
  bps("commission_maker_bps", a.commission_maker, "commission_maker");
  // Leverage below 1 is ignored, so a row with 0.5 keeps the present value.
  if (auto v = rt_finite_number(row, "leverage"); v && *v >= 1.0 && std::abs(*v - a.leverage) > 1e-9) {
    log->info("realtime: leverage {}x -> {}x", format_f64_plain(a.leverage), format_f64_plain(*v));
    a.leverage = *v;
  }
}

// The handlers that take a row by value move it out of the event, which must not be read for its
// row afterwards.
void on_order_changed(App& app, cloud_event::OrderChanged& e) { apply_remote_order(app, std::move(e.row)); }
void on_order_deleted(App& app, cloud_event::OrderDeleted& e) { apply_remote_order_delete(app, e.id); }
void on_position_changed(App& app, cloud_event::PositionChanged& e) { apply_remote_position(app, std::move(e.row)); }
void on_position_deleted(App& app, cloud_event::PositionDeleted& e) { apply_remote_position_delete(app, e.id); }
void on_closed_trade_inserted(App& app, cloud_event::ClosedTradeInserted& e) {
  apply_remote_closed_trade(app, std::move(e.row));
}
void on_account_changed(App& app, cloud_event::AccountChanged& e) { apply_remote_account(app, e.row); }

void on_account_balance_loaded(App& app, cloud_event::AccountBalanceLoaded& e) {
  if (rt_load_of_other_account(app, e.account_id, "AccountBalanceLoaded")) return;
  auto& a = app.paper.account;
  auto& ct = app.account.cloud_trading;
  // The mirror receives the loaded balance even when the account below keeps its own cash.
  ct.mirrors.balance.hold({*e.account_id, e.balance}, app.clock->now_mono());
  // A read that lands after the account was reset here must not bring the old cash back: the
  // order sync writes the fresh balance over it instead.
  if (!ct.account_hydrated) {
    a.balance = e.balance;
    a.start_balance = e.balance;
    a.initial_balance = e.initial_balance;
    ct.account_hydrated = true;
  }
  // Unlike the cash, the terms are installed on every load for the active account, hydrated or
  // not.
  a.commission_taker = e.taker_rate;
  a.commission_maker = e.maker_rate;
  a.leverage = e.leverage;
  a.position_mode = e.hedged ? trading::PositionMode::Hedged : trading::PositionMode::Netted;
}

void on_flat_commissions_loaded(App& app, cloud_event::FlatCommissionsLoaded& e) {
  if (rt_load_of_other_account(app, e.account_id, "FlatCommissionsLoaded")) return;
  auto& fees = app.paper.account.flat_fees;
  // The loaded table replaces the old one whole, so an asset class missing from it loses its
  // earlier fee.
  fees = std::move(e.by_asset_class);
  rt_trading_log()->info("Hydrated flat-commission table: {} asset classes", fees.size());
}

void on_opening_equity_loaded(App& app, cloud_event::OpeningEquityLoaded& e) {
  if (rt_load_of_other_account(app, e.account_id, "OpeningEquityLoaded")) return;
  // Without a snapshot, both the opening equity and its day stay as they were.
  if (!e.equity) {
    rt_trading_log()->info("no account_snapshot for today; daily_pnl anchors to current equity on first tick");
    return;
  }
  auto& a = app.paper.account;
  constexpr std::int64_t kDayMs = 86'400'000;
  const std::int64_t now_ms = app.clock->now_unix_ms();
  a.today_opening_equity = *e.equity;
  // Counts whole UTC days since the Unix epoch, rounding down on both sides of zero. 86,400,000 ms
  // gives day 1, while -1 ms gives day -1, where plain integer division would give 0.
  a.opening_equity_day = now_ms >= 0 ? now_ms / kDayMs : -((-now_ms + kDayMs - 1) / kDayMs);
  rt_trading_log()->info("today_opening_equity seeded from cloud snapshot: ${:.2f}", *e.equity);
}

}  // namespace korvane::app
