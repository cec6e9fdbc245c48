#pragma once
// The App's side of the economic calendar and Activity windows: the calendar load started by
// the frame update, and the pump's storing of the calendar and order-event results.
#include <optional>
#include <string>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/auth/auth_client.h"
#include "korvane-app/windows/saved_panel_state.h"
#include "korvane-core/net/task.h"

namespace korvane::app {

struct App;
class EventSender;

// The backend query of the events from `from_ms` to 30 days later, at most 500, by time.
std::string economic_calendar_query(std::int64_t from_ms, std::int64_t to_ms);
// Reads the rows and always sends one EconomicCalendarLoaded: the events, or the error.
net::Task<void> hydrate_economic_calendar(auth::AuthClient client, std::string access_token, std::string query,
                                          EventSender sender);

// Puts a window's saved settings into the kept snapshot, which the next save writes.
void store_saved_section(App& app, windows::SavedSection section, std::uint32_t instance, kit::JsonValue value);

// One row of the backend's order_events table; none when its kind, side, type or symbol does
// not read. A missing or unreadable time gives 0.
std::optional<trading::OrderEvent> order_event_from_value(const kit::JsonValue& row);

void on_economic_calendar_loaded(App& app, cloud_event::EconomicCalendarLoaded& e);
void on_order_events_loaded(App& app, cloud_event::OrderEventsLoaded& e);
// A realtime insert of an order event: at the front of the Activity queue when it reads.
void on_order_event_inserted(App& app, cloud_event::OrderEventInserted& e);

}  // namespace korvane::app
