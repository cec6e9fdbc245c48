/*
 * Turns JSON rows from the backend into CalendarEvent values. The single-row reader checks one
 * field after another and stops at the first problem with a text naming it; the list reader runs
 * it over each row and keeps what succeeds, so one bad row doesn't cost the others.
 */
#include "korvane-app/alerts/economic_calendar.h"

#include <fmt/format.h>

#include "korvane-app/alerts/alert_row.h"

namespace korvane::alerts::economic_calendar {

using kit::JsonKind;
using kit::JsonValue;

std::expected<CalendarEvent, std::string> parse_calendar_event_row(const JsonValue& row) {
  if (!row.is_object()) return std::unexpected("the row is not an object");
  CalendarEvent ev;
  const JsonValue* id = row.find("id");
  if (!id || !id->is_string()) return std::unexpected("`id`: missing or not a text");
  auto uuid = Uuid::parse(id->as_string());
  if (!uuid) return std::unexpected("`id`: not a UUID");
  ev.id = *uuid;
  // From here to the importance, a missing or wrongly typed value keeps the default: the text "3"
  // as importance leaves 1 and the row still reads.
  if (const JsonValue* v = row.find("event_name"); v && v->is_string()) ev.name = v->as_string();
  if (const JsonValue* v = row.find("country"); v && v->is_string()) ev.country = v->as_string();
  if (const JsonValue* v = row.find("importance"); v && v->kind() == JsonKind::UInt) {
    // Refused rather than wrapped into 0..255, which would show a different importance.
    if (v->as_u64() > 255) {
      return std::unexpected(fmt::format("`importance`: {} is out of range 0..255", v->as_u64()));
    }
    ev.importance = static_cast<std::uint8_t>(v->as_u64());
  }
  const JsonValue* at = row.find("scheduled_at");
  if (!at || !at->is_string()) return std::unexpected("`scheduled_at`: missing or not a text");
  auto ms = datetime_to_unix_ms(at->as_string());
  if (!ms) return std::unexpected("`scheduled_at`: not an RFC 3339 date-time");
  ev.scheduled_at = *ms;
  return ev;
}

std::vector<CalendarEvent> parse_calendar_event_rows(std::span<const JsonValue> rows) {
  std::vector<CalendarEvent> out;
  for (const JsonValue& row : rows) {
    // The error text ends here; a caller that must explain a gap has to use the single-row reader.
    if (auto ev = parse_calendar_event_row(row)) out.push_back(std::move(*ev));
  }
  return out;
}

}  // namespace korvane::alerts::economic_calendar
