#include "korvane-app/alerts/alert_row.h"

#include <fmt/format.h>

#include "korvane-app/alerts/alert_payload_reader.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::alerts {

using kit::JsonValue;

namespace {

bool flag(const JsonValue& row, std::string_view key, bool fallback) {
  const JsonValue* v = row.find(key);
  return v && v->is_bool() ? v->as_bool() : fallback;
}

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

std::vector<Uuid> parse_uuid_list(std::span<const JsonValue> items) {
  std::vector<Uuid> out;
  for (const JsonValue& v : items) {
    if (!v.is_string()) continue;
    if (auto id = Uuid::parse(v.as_string())) out.push_back(*id);
  }
  return out;
}

std::expected<AlertRecord, std::string> decode_alert_row(const JsonValue& row) {
  if (!row.is_object()) return std::unexpected("the row is not an object");
  auto id = uuid_member(row, "id");
  if (!id) return std::unexpected("`id`: missing or not a UUID");
  const std::string* name = text_member(row, "name");
  if (!name) return std::unexpected("`name`: missing or not a text");
  const std::string* symbol = text_member(row, "symbol");
  if (!symbol) return std::unexpected("`symbol`: missing or not a text");
  const std::string* kind = text_member(row, "kind");
  if (!kind) return std::unexpected("`kind`: missing or not a text");
  static const JsonValue kNull;
  const JsonValue* payload = row.find("payload");

  AlertRecord rec;
  rec.id = *id;
  rec.name = *name;
  rec.active = flag(row, "active", true);
  rec.triggered = flag(row, "triggered", false);
  rec.auto_reset = flag(row, "auto_reset", false);
  rec.notify_in_app = flag(row, "notify_in_app", true);
  rec.notify_email = flag(row, "notify_email", false);
  rec.notify_sound = flag(row, "notify_sound", true);
  rec.notify_popup_os = flag(row, "notify_popup_os", false);
  if (const std::string* m = text_member(row, "message")) rec.message = *m;
  rec.trigger_time = time_member(row, "trigger_time");
  rec.expires_at = time_member(row, "expires_at");
  if (const std::string* s = text_member(row, "sound_id")) rec.sound_id = *s;

  std::optional<std::string_view> timeframe;
  if (const std::string* tf = text_member(row, "timeframe")) timeframe = *tf;
  auto condition = read_condition_payload(*kind, payload ? *payload : kNull, *symbol, timeframe);
  if (!condition) return std::unexpected(fmt::format("{}: {}", *kind, condition.error()));
  rec.condition = std::move(*condition);

  if (const JsonValue* o = row.find("channel_optouts"); o && o->is_array()) {
    rec.channel_optouts = parse_uuid_list(o->items());
  }
  return rec;
}

std::optional<AlertRecord> next_alert_with_channels(std::span<const JsonValue> rows, std::size_t& cursor,
                                                    const AlertRouting& routing) {
  while (cursor < rows.size()) {
    auto rec = decode_alert_row(rows[cursor++]);
    if (!rec) continue;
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
  if (const std::string* m = text_member(row, "message")) fire.message = *m;
  if (const std::string* s = text_member(row, "symbol")) fire.title = *s;
  fire.fired_at = time_member(row, "fired_at").value_or(now_ms);
  return fire;
}

std::optional<FiredAlert> parse_alert_fire_rows(const JsonValue& row) {
  return parse_alert_fire_rows(row, kit::system_clock()->now_unix_ms());
}

}  // namespace korvane::alerts
