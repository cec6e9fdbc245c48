#include "korvane-app/app/market_overview.h"

#include <spdlog/logger.h>

#include <fmt/format.h>

#include "korvane-app/app/app.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

std::string economic_calendar_query(std::int64_t from_ms, std::int64_t to_ms) {
  const auto at = [](std::int64_t ms) {
    return kit::format_rfc3339_ms(ms, kit::Rfc3339Fraction::Fixed3, true).value_or(std::string());
  };
  return fmt::format(
      "select=id,event_name,country,importance,scheduled_at&scheduled_at=gte.{}&scheduled_at=lte.{}"
      "&order=scheduled_at.asc&limit=500",
      at(from_ms), at(to_ms));
}

net::Task<void> hydrate_economic_calendar(auth::AuthClient client, std::string access_token, std::string query,
                                          EventSender sender) {
  cloud_event::EconomicCalendarLoaded result;
  auto body =
      co_await auth::rest_select(std::move(client), std::move(access_token), "economic_calendar", std::move(query));
  if (!body) {
    result.error = body.error().display();
    kit::logger("korvane_app::app")->warn("hydrate_economic_calendar fetch: {}", *result.error);
  } else if (auto rows = kit::parse_json(*body); !rows || !rows->is_array()) {
    result.error = rows ? std::string("the answer is not an array") : rows.error().to_string();
    kit::logger("korvane_app::app")->warn("hydrate_economic_calendar parse: {}", *result.error);
  } else {
    result.events = alerts::economic_calendar::parse_calendar_event_rows(rows->items());
  }
  sender.send(std::move(result));
}

void on_economic_calendar_loaded(App& app, cloud_event::EconomicCalendarLoaded& e) {
  windows::EconomicCalendarData& c = app.overview.calendar;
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
}

void on_order_events_loaded(App& app, cloud_event::OrderEventsLoaded& e) {
  if (e.error) {
    app.overview.activity.error = std::move(e.error);
    return;
  }
  windows::activity_replace(app.overview.activity, std::move(e.events));
  app.overview.activity.error.reset();
}

}  // namespace korvane::app
