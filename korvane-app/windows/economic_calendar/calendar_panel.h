#pragma once
// The Economic Calendar panel: the backend's upcoming macro events, filtered by time range,
// importance, currency and a search text; "Create alert" hands an event to the alert editor.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/market_overview_data.h"

namespace korvane::windows {

using CalendarEvent = alerts::economic_calendar::CalendarEvent;

struct CalendarPanelState {
  std::string search;
  std::set<std::string> currencies;
  std::uint32_t range_days = 30;
  std::uint8_t min_importance = 0;
};

// Ask for a load of the calendar (the frame update starts it).
struct RefreshEconomicCalendar {};
// Open the alert editor on an "Economic calendar" condition for this event.
struct CreateCalendarAlert {
  alerts::Uuid event_id;
};

// The events from `now_ms` to the range's end that pass the filters, earliest first.
std::vector<CalendarEvent> calendar_filtered(std::span<const CalendarEvent> events, const CalendarPanelState& st,
                                             std::int64_t now_ms);
// "Tue 14:30" (narrow) or "Tue 15 Dec 14:30" (wide) in local time; "—" for a time the
// calendar cannot hold.
std::string calendar_time_text(std::int64_t ms, bool narrow);

void draw_economic_calendar_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
