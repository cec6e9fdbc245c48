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
      kit::JsonValue bundle =
          kept.panel_settings && kept.panel_settings->is_object() ? *kept.panel_settings : kit::JsonValue::object();
      kit::JsonValue list = kit::JsonValue::array();
      bool replaced = false;
      if (const kit::JsonValue* old = bundle.find("watchlist_by_id"); old && old->is_array())
        for (const kit::JsonValue& e : old->items()) {
          const kit::JsonValue* id = e.is_object() ? e.find("id") : nullptr;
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
      bundle.set("watchlist_by_id", std::move(list));
      kept.panel_settings = std::move(bundle);
      break;
    }
  }
  app.settings.kept_for_save.reset();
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
