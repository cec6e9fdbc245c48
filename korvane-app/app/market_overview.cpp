/*
 * Loads the economic calendar and keeps the data behind the overview windows in the App. The load
 * runs as a task that touches no App state: it sends its outcome as an event, and a handler at the
 * end stores it. Order events arrive as a ready batch or as single JSON rows, which are checked
 * and converted first. Saved panel settings take a separate path and are merged into the kept
 * settings snapshot.
 */
#include "korvane-app/app/market_overview.h"

#include <spdlog/logger.h>

#include <fmt/format.h>

#include <array>

#include "korvane-app/app/app.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/windows/watchlist/watchlist_record.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

// Both bounds are inclusive. Rows come earliest first, so when more than 500 match, the latest
// ones are cut off.
std::string economic_calendar_query(std::int64_t from_ms, std::int64_t to_ms) {
  const auto at = [](std::int64_t ms) {
    return kit::format_rfc3339_ms(ms, kit::Rfc3339Fraction::Fixed3, true).value_or(std::string());
  };
  return fmt::format(
      "select=id,event_name,country,importance,scheduled_at&scheduled_at=gte.{}&scheduled_at=lte.{}"
      "&order=scheduled_at.asc&limit=500",
      at(from_ms), at(to_ms));
}

// The parameters are taken by value because a coroutine keeps them in its own frame; references
// could dangle once it suspends.
net::Task<void> hydrate_economic_calendar(auth::AuthClient client, std::string access_token, std::string query,
                                          EventSender sender) {
  cloud_event::EconomicCalendarLoaded result;
  auto body =
      co_await auth::rest_select(std::move(client), std::move(access_token), "economic_calendar", std::move(query));
  if (!body) {
    result.error = body.error().display();
    kit::logger("korvane_app::app")->warn("hydrate_economic_calendar fetch: {}", *result.error);
  } else if (auto rows = kit::parse_json(*body); !rows || !rows->is_array()) {
    // rows, declared in the condition, is still in scope here. A body such as {} parses but is no
    // array and gets the fixed text; a body that does not parse gets the parser's own text.
    result.error = rows ? std::string("the answer is not an array") : rows.error().to_string();
    kit::logger("korvane_app::app")->warn("hydrate_economic_calendar parse: {}", *result.error);
  } else {
    result.events = alerts::economic_calendar::parse_calendar_event_rows(rows->items());
  }
  // All three branches end in this one send, so a failure also reaches the handler that clears the
  // loading flag.
  sender.send(std::move(result));
}

void store_saved_section(App& app, windows::SavedSection section, std::uint32_t instance, kit::JsonValue value) {
  state::SettingsSnapshot& kept = app.settings.kept;
  switch (section) {
    case windows::SavedSection::Screener:
      kept.screener = std::move(value);
      break;
    case windows::SavedSection::News:
      kept.news = std::move(value);
      break;
    case windows::SavedSection::WatchlistById: {
      // Starts from the bundle already kept, so its other keys survive; a missing or non-object
      // bundle is replaced by an empty object.
      kit::JsonValue bundle =
          kept.panel_settings && kept.panel_settings->is_object() ? *kept.panel_settings : kit::JsonValue::object();
      kit::JsonValue list = kit::JsonValue::array();
      bool replaced = false;
      const std::string_view key = windows::kWatchlistRecordHooks.format.by_id_key;
      // Rebuilds the list in its old order. With old ids 1, 2, 3, 2 and instance 2, the result is
      // 1, 2 with the new settings, 3: the first match is replaced and later duplicates are
      // dropped. An instance not found is appended after the loop.
      if (const kit::JsonValue* old = bundle.find(key); old && old->is_array())
        for (const kit::JsonValue& e : old->items()) {
          const kit::JsonValue* id = e.is_object() ? e.find("id") : nullptr;
          // Only an id held as an unsigned integer can match; entries with a missing id or one of
          // another kind are carried over unchanged.
          if (id && id->kind() == kit::JsonKind::UInt && id->as_u64() == instance) {
            if (!replaced) {
              kit::JsonValue entry = kit::JsonValue::object();
              entry.set("id", kit::JsonValue(instance));
              entry.set("settings", value);
              list.push(std::move(entry));
              replaced = true;
            }
            continue;
          }
          list.push(e);
        }
      if (!replaced) {
        kit::JsonValue entry = kit::JsonValue::object();
        entry.set("id", kit::JsonValue(instance));
        entry.set("settings", std::move(value));
        list.push(std::move(entry));
      }
      bundle.set(key, std::move(list));
      kept.panel_settings = std::move(bundle);
      break;
    }
  }
  // Whatever kept_for_save held predates the change just made, so it is dropped for every section.
  app.settings.kept_for_save.reset();
}

namespace {

// Gives the position of the name in the table. The comparison is exact, so "buy" does not match
// "Buy".
template <std::size_t N>
std::optional<std::size_t> order_event_name_index(const kit::JsonValue* v,
                                                  const std::array<std::string_view, N>& names) {
  if (!v || !v->is_string()) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == v->as_string()) return i;
  return std::nullopt;
}

std::optional<double> order_event_number(const kit::JsonValue& row, std::string_view key) {
  const kit::JsonValue* v = row.find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_f64();
}

// Integers are taken as Unix milliseconds as they stand, while strings are read as RFC 3339:
// "1970-01-01T00:00:01Z" gives 1000.
std::int64_t order_event_time(const kit::JsonValue* v) {
  if (!v) return 0;
  if (v->is_integer()) return v->kind() == kit::JsonKind::Int ? v->as_i64() : static_cast<std::int64_t>(v->as_u64());
  if (v->is_string())
    if (auto t = kit::parse_rfc3339(v->as_string())) return t->unix_ms();
  return 0;
}

}  // namespace

std::optional<trading::OrderEvent> order_event_from_value(const kit::JsonValue& row) {
  // Positions in these tables are cast straight to the enums, so the order must match the
  // enumerators' values: "Fill" is at index 5 and becomes the ExecType with value 5. Reordering
  // one side alone would mislabel events without a compile error.
  static constexpr std::array<std::string_view, 9> kExec = {"New",  "Modify", "Trigger", "Activate", "PartialFill",
                                                            "Fill", "Cancel", "Reject",  "Expire"};
  static constexpr std::array<std::string_view, 2> kSide = {"Buy", "Sell"};
  static constexpr std::array<std::string_view, 7> kType = {"Market",     "Limit",           "Stop",        "StopLimit",
                                                            "TakeProfit", "TakeProfitLimit", "TrailingStop"};
  static constexpr std::array<std::string_view, 7> kStatus = {"Pending",   "Open",     "PartiallyFilled", "Filled",
                                                              "Cancelled", "Rejected", "Expired"};
  if (!row.is_object()) return std::nullopt;
  // An event that names no order cannot be tied to anything.
  const kit::JsonValue* order_id = row.find("order_id");
  // Stays empty when the id is missing, is not a string or does not parse as a UUID; each of these
  // rejects the row below.
  std::optional<kit::Uuid> order;
  if (order_id && order_id->is_string())
    if (auto u = kit::Uuid::parse(order_id->as_string())) order = *u;
  const auto exec = order_event_name_index(row.find("exec_type"), kExec);
  const auto side = order_event_name_index(row.find("side"), kSide);
  const auto type = order_event_name_index(row.find("order_type"), kType);
  const kit::JsonValue* symbol = row.find("symbol");
  if (!order || !exec || !side || !type || !symbol || !symbol->is_string()) return std::nullopt;
  trading::OrderEvent e;
  e.order_id = *order;
  e.exec_type = static_cast<trading::ExecType>(*exec);
  e.side = static_cast<trading::Side>(*side);
  e.order_type = static_cast<trading::OrderType>(*type);
  e.symbol = symbol->as_string();
  const auto status = order_event_name_index(row.find("ord_status"), kStatus);
  // The status is not required: a missing or unknown name reads as Open instead of rejecting the
  // row.
  e.ord_status = status ? static_cast<trading::OrderStatus>(*status) : trading::OrderStatus::Open;
  if (const kit::JsonValue* pid = row.find("position_id"); pid && pid->is_string())
    if (auto u = kit::Uuid::parse(pid->as_string())) e.position_id = *u;
  // The two quantities fall back to 0, while the number fields after them stay optional, so an
  // absent fill price differs from a price of 0.
  e.quantity = order_event_number(row, "quantity").value_or(0.0);
  e.filled_qty = order_event_number(row, "filled_qty").value_or(0.0);
  e.fill_qty = order_event_number(row, "fill_qty");
  e.fill_price = order_event_number(row, "fill_price");
  e.price = order_event_number(row, "price");
  e.stop_price = order_event_number(row, "stop_price");
  e.commission = order_event_number(row, "commission");
  if (const kit::JsonValue* r = row.find("reason"); r && r->is_string()) e.reason = r->as_string();
  e.created_at = order_event_time(row.find("created_at"));
  return e;
}

void on_order_event_inserted(App& app, cloud_event::OrderEventInserted& e) {
  // A row that does not read is dropped here without a log line.
  if (auto ev = order_event_from_value(e.row)) windows::activity_push_front(app.overview.activity, std::move(*ev));
}

void on_economic_calendar_loaded(App& app, cloud_event::EconomicCalendarLoaded& e) {
  windows::EconomicCalendarData& c = app.overview.calendar;
  // Set on failure too: it says that a load has finished, not that events are there.
  c.loaded = true;
  c.loading = false;
  if (e.error) {
    // A failed load keeps what was listed and says why, so a dead backend never reads as an
    // empty calendar.
    c.error = std::move(e.error);
    return;
  }
  kit::logger("korvane_app::app")->info("Hydrated {} upcoming economic_calendar events.", e.events.size());
  c.events = std::move(e.events);
  c.error.reset();
  // Reached only on success, so after a failed load the alert store keeps its earlier events, as
  // the window does.
  app.alert_store.calendar.events = c.events;
}

void on_order_events_loaded(App& app, cloud_event::OrderEventsLoaded& e) {
  if (e.error) {
    // Returns before the replacement below, so the activity already listed stays beside the error.
    app.overview.activity.error = std::move(e.error);
    return;
  }
  // The number delivered, not the number the bounded queue keeps.
  kit::logger("korvane_app::app")->info("Hydrated {} recent order_events from cloud.", e.events.size());
  // Moves the events out, so the count has to be logged before this.
  windows::activity_replace(app.overview.activity, std::move(e.events));
  app.overview.activity.error.reset();
}

}  // namespace korvane::app
