// Rows of the backend's economic-calendar table, read into events for calendar alerts.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/alerts/alert_condition.h"
#include "korvane-core/kit/json_value.h"

// Its own namespace: the condition kind of the same name lives in korvane::alerts.
namespace korvane::alerts::economic_calendar {

struct CalendarEvent {
  Uuid id{};
  std::string name;
  std::string country;
  std::uint8_t importance = 1;    // 1 low .. 3 high
  std::int64_t scheduled_at = 0;  // ms since the epoch, UTC

  bool operator==(const CalendarEvent&) const = default;
};

// One row; the error says why it is skipped.
std::expected<CalendarEvent, std::string> parse_calendar_event_row(const kit::JsonValue& row);

// Every row that reads, in row order; the others are skipped silently.
std::vector<CalendarEvent> parse_calendar_event_rows(std::span<const kit::JsonValue> rows);

}  // namespace korvane::alerts::economic_calendar
