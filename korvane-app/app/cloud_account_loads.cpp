/*
 * Reads account records from the backend and turns each answer into events for the application.
 * Each load is a coroutine that waits for a request, decodes the body and sends its result through
 * the event sender. Parameters are taken by value because the caller's variables may be gone once
 * the coroutine has been suspended. Account loads tag their events with the account they were
 * started for, so a late answer can be told from one for the current account.
 */
#include "korvane-app/app/cloud_account_loads.h"

#include <spdlog/logger.h>

#include <fmt/format.h>

#include "korvane-app/alerts/alert_row.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/market_overview.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/cloud_sync/account_rows.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"

namespace korvane::app {
namespace {

auto account_loads_log() { return kit::logger("korvane_app::app"); }

// A body that must be one JSON array: its elements, or the reader's error text.
std::expected<std::vector<kit::JsonValue>, std::string> account_load_rows(std::string_view body) {
  auto v = kit::parse_json(body);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(std::string("the answer is not an array"));
  // Copies the elements out, because the parsed document ends with this function.
  return std::vector<kit::JsonValue>(v->items().begin(), v->items().end());
}

}  // namespace

net::Task<void> hydrate_account_balance(auth::AuthClient client, std::string access_token, kit::Uuid account_id,
                                        EventSender tx) {
  auto log = account_loads_log();
  const std::string id = account_id.to_string();
  // Client and token are copied here, not moved as in the other loads, because the fee calls below
  // use them again.
  auto op = auth::rest_select(client, access_token, "accounts", cloud_sync::account_terms_query(id));
  auto r = co_await std::move(op);
  if (!r) {
    log->warn("hydrate_account_balance fetch: {}", r.error().display());
    co_return;
  }
  const auto terms = cloud_sync::account_terms_from_body(*r);
  // Without readable terms the task ends here: no balance is sent and the fees are not asked for
  // either.
  if (!terms) co_return;
  // Rates are fractions and are logged in basis points: 0.0004 times 10000 shows as 4bps.
  log->info(
      "Hydrated account from cloud: balance {:.2f} (initial {:.2f}) position_mode={} commissions={}bps/{}bps "
      "leverage={}x",
      terms->balance, terms->initial_balance, terms->hedged ? "Hedged" : "Netted", terms->taker_rate * 10000,
      terms->maker_rate * 10000, terms->leverage);
  cloud_event::AccountBalanceLoaded balance{terms->balance,    terms->initial_balance, terms->taker_rate,
                                            terms->maker_rate, terms->leverage,        terms->hedged};
  balance.account_id = account_id;
  // Sent before the fee calls, so the balance does not wait for them.
  tx.send(std::move(balance));

  // One class after the other; a class that fails or has no fee is left out.
  cloud_event::FlatCommissionsLoaded flat;
  flat.account_id = account_id;
  for (std::string_view asset_class : cloud_sync::kFlatCommissionClasses) {
    kit::JsonValue args = kit::JsonValue::object();
    args.set("p_account_id", id);
    args.set("p_asset_class", std::string(asset_class));
    auto call = auth::rpc_call(client, access_token, "resolve_flat_commission", std::move(args));
    auto answer = co_await std::move(call);
    if (!answer) {
      log->debug("resolve_flat_commission({}): {}", asset_class, answer.error().display());
      // Skips this class only; the fees already collected and the classes still to come are kept.
      continue;
    }
    if (auto fee = cloud_sync::flat_commission_from_body(*answer))
      flat.by_asset_class.emplace(std::string(asset_class), *fee);
  }
  // All fees travel in one event. When no class gave a fee, nothing is sent, so a receiver cannot
  // count on this event arriving.
  if (!flat.by_asset_class.empty()) tx.send(std::move(flat));
}

net::Task<void> hydrate_recent_order_events(auth::AuthClient client, std::string access_token, kit::Uuid account_id,
                                            EventSender tx) {
  cloud_event::OrderEventsLoaded ev;
  // Set before the request, so an event that reports a failure names its account as well.
  ev.account_id = account_id;
  // Asks for the newest 200 events, newest first, and the list keeps that order.
  auto op = auth::rest_select(std::move(client), std::move(access_token), "order_events",
                              "select=*&account_id=eq." + account_id.to_string() + "&order=created_at.desc&limit=200");
  auto r = co_await std::move(op);
  if (!r) {
    ev.error = r.error().display();
    account_loads_log()->warn("hydrate_recent_order_events fetch: {}", *ev.error);
  } else if (auto rows = account_load_rows(*r); !rows) {
    ev.error = rows.error();
    account_loads_log()->warn("hydrate_recent_order_events parse: {}", *ev.error);
  } else {
    // A row that does not decode is dropped on its own, and the others still go out.
    for (const kit::JsonValue& row : *rows)
      if (auto e = order_event_from_value(row)) ev.events.push_back(std::move(*e));
  }
  // The single send for all three outcomes, so whoever waits for this load gets an answer even
  // after a failure.
  tx.send(std::move(ev));
}

net::Task<void> hydrate_today_opening_equity(auth::AuthClient client, std::string access_token, kit::Uuid account_id,
                                             std::shared_ptr<const kit::Clock> clock, EventSender tx) {
  cloud_event::OpeningEquityLoaded ev;
  ev.account_id = account_id;
  auto op = auth::rest_select(std::move(client), std::move(access_token), "account_snapshots",
                              cloud_sync::opening_equity_query(account_id.to_string()));
  auto r = co_await std::move(op);
  // A failed fetch leaves the equity empty and adds no error text, so the receiver sees the same
  // as when there is no usable snapshot; only the log tells them apart.
  if (!r)
    account_loads_log()->warn("hydrate_today_opening_equity fetch: {}", r.error().display());
  else
    ev.equity = cloud_sync::opening_equity_from_body(*r, clock->now_unix_ms());
  tx.send(std::move(ev));
}

net::Task<void> hydrate_recent_alert_fires(auth::AuthClient client, std::string access_token, std::string user_id,
                                           std::shared_ptr<const kit::Clock> clock, EventSender tx) {
  cloud_event::AlertFiresLoaded ev;
  // The user id arrives as free text and is percent-encoded, so that a character such as & cannot
  // end the filter early. The account ids in the other queries are formatted from a UUID and need
  // none.
  auto op =
      auth::rest_select(std::move(client), std::move(access_token), "alert_fires",
                        "select=*&user_id=eq." + kit::percent_encode(user_id) + "&order=fired_at.desc&limit=1000");
  auto r = co_await std::move(op);
  if (!r) {
    ev.error = r.error().display();
    account_loads_log()->warn("hydrate_recent_alert_fires fetch: {}", *ev.error);
  } else if (auto rows = account_load_rows(*r); !rows) {
    ev.error = rows.error();
    account_loads_log()->warn("hydrate_recent_alert_fires parse: {}", *ev.error);
  } else {
    // Read after the answer has arrived and once for the whole list, so all rows are parsed
    // against the same time.
    const std::int64_t now_ms = clock->now_unix_ms();
    for (const kit::JsonValue& row : *rows)
      if (auto fire = alerts::parse_alert_fire_rows(row, now_ms)) ev.fires.push_back(std::move(*fire));
  }
  tx.send(std::move(ev));
}

}  // namespace korvane::app
