/*
 * Reads backend rows into AlertRecord and FiredAlert values. Alert rows go through the kit's loose
 * reader, which follows the record's field list and uses the read functions here for the
 * condition, id lists and times; fire rows are picked apart by the small member helpers instead.
 * Rejection is reported by value, as an error text or an empty optional.
 */
#include "korvane-app/alerts/alert_row.h"

#include <fmt/format.h>

#include "korvane-app/alerts/alert_payload_reader.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::alerts {

using kit::JsonValue;

namespace {

// Points into the row, so the result is valid only while the row lives unchanged. A missing member
// and one that is not text both give null.
const std::string* text_member(const JsonValue& row, std::string_view key) {
  const JsonValue* v = row.find(key);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

std::optional<std::int64_t> time_member(const JsonValue& row, std::string_view key) {
  const std::string* t = text_member(row, key);
  return t ? datetime_to_unix_ms(*t) : std::nullopt;
}

std::optional<Uuid> uuid_member(const JsonValue& row, std::string_view key) {
  const std::string* t = text_member(row, key);
  if (!t) return std::nullopt;
  auto id = Uuid::parse(*t);
  return id ? std::optional<Uuid>(*id) : std::nullopt;
}

}  // namespace

std::optional<std::int64_t> datetime_to_unix_ms(std::string_view text) {
  auto t = kit::parse_rfc3339(text);
  if (!t) return std::nullopt;
  return t->unix_ms();
}

// Duplicates are kept; only unreadable elements are dropped.
std::vector<Uuid> parse_uuid_list(std::span<const JsonValue> items) {
  std::vector<Uuid> out;
  for (const JsonValue& v : items) {
    if (!v.is_string()) continue;
    if (auto id = Uuid::parse(v.as_string())) out.push_back(*id);
  }
  return out;
}

std::expected<AlertCondition, kit::JsonError> ConditionColumns::read(std::span<const JsonValue* const> values,
                                                                     kit::JsonSource) {
  // The indices follow ConditionColumns::columns: 0 kind, 1 symbol, 2 timeframe, 3 payload. The
  // span must hold all four, with a null pointer for an absent one.
  auto text = [&](std::size_t i) { return values[i] && values[i]->is_string() ? &values[i]->as_string() : nullptr; };
  auto refuse = [](std::string what) { return std::unexpected(kit::JsonError{std::move(what), {}}); };
  const std::string* symbol = text(1);
  if (!symbol) return refuse("`symbol`: missing or not a text");
  const std::string* kind = text(0);
  if (!kind) return refuse("`kind`: missing or not a text");
  // Gives the payload reference something to bind to when the column is absent, so
  // read_condition_payload sees a JSON null.
  static const JsonValue kNull;
  std::optional<std::string_view> timeframe;
  if (const std::string* tf = text(2)) timeframe = *tf;
  auto condition = read_condition_payload(*kind, values[3] ? *values[3] : kNull, *symbol, timeframe);
  if (!condition) return refuse(fmt::format("{}: {}", *kind, condition.error()));
  return std::move(*condition);
}

std::expected<std::vector<Uuid>, kit::JsonError> UuidsKept::read(const JsonValue& v, kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  return parse_uuid_list(v.items());
}

std::expected<std::int64_t, kit::JsonError> RowTime::read(const JsonValue& v, kit::JsonSource src) {
  auto t = kit::decode_datetime(v, src);
  if (!t) return std::unexpected(std::move(t.error()));
  return t->unix_ms();
}

std::expected<AlertRecord, std::string> decode_alert_row(const JsonValue& row) {
  if (!row.is_object()) return std::unexpected("the row is not an object");
  auto rec = kit::read_row_loose_checked<AlertRecord>(row);
  if (!rec) return std::unexpected(std::move(rec.error().message));
  return std::move(*rec);
}

std::optional<AlertRecord> next_alert_with_channels(std::span<const JsonValue> rows, std::size_t& cursor,
                                                    const AlertRouting& routing) {
  while (cursor < rows.size()) {
    // The cursor moves before the outcome is known, so a rejected row is not tried again. With
    // three rows and the middle one bad, the calls leave it at 1, then 3, and the third call
    // returns nothing.
    auto rec = decode_alert_row(rows[cursor++]);
    if (!rec) continue;
    // An alert without a routing entry keeps the channel_ids that decoding left.
    if (auto it = routing.find(rec->id); it != routing.end()) rec->channel_ids = it->second;
    return std::move(*rec);
  }
  return std::nullopt;
}

std::optional<FiredAlert> parse_alert_fire_rows(const JsonValue& row, std::int64_t now_ms) {
  if (!row.is_object()) return std::nullopt;
  auto alert_id = uuid_member(row, "alert_id");
  if (!alert_id) return std::nullopt;
  FiredAlert fire;
  fire.alert_id = *alert_id;
  // Only alert_id is essential; a missing message or symbol leaves its text empty.
  if (const std::string* m = text_member(row, "message")) fire.message = *m;
  if (const std::string* s = text_member(row, "symbol")) fire.title = *s;
  fire.fired_at = time_member(row, "fired_at").value_or(now_ms);
  return fire;
}

}  // namespace korvane::alerts
