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

namespace {

// One reader per member type of the record. Lenient members keep their default when missing
// or of another JSON type; required ones reject the row, naming the member.
struct RecordColumnReader {
  const JsonValue& row;
  std::string error;

  void reject(std::string_view name, std::string_view what) {
    if (error.empty()) error = fmt::format("`{}`: missing or not {}", name, what);
  }
  void operator()(std::string_view k, Uuid& out, bool required) {
    if (auto id = uuid_member(row, k))
      out = *id;
    else if (required)
      reject(k, "a UUID");
  }
  void operator()(std::string_view k, std::string& out, bool required) {
    if (const std::string* t = text_member(row, k))
      out = *t;
    else if (required)
      reject(k, "a text");
  }
  void operator()(std::string_view k, bool& out, bool) { out = flag(row, k, out); }
  void operator()(std::string_view k, std::optional<std::string>& out, bool) {
    if (const std::string* t = text_member(row, k)) out = *t;
  }
  void operator()(std::string_view k, std::vector<Uuid>& out, bool) {
    if (const JsonValue* a = row.find(k); a && a->is_array()) out = parse_uuid_list(a->items());
  }
  void operator()(std::string_view k, std::optional<std::int64_t>& out, bool) { out = time_member(row, k); }
  void operator()(std::string_view, AlertCondition& out, bool) {
    const std::string* symbol = text_member(row, "symbol");
    if (!symbol) return reject("symbol", "a text");
    const std::string* kind = text_member(row, "kind");
    if (!kind) return reject("kind", "a text");
    static const JsonValue kNull;
    const JsonValue* payload = row.find("payload");
    std::optional<std::string_view> timeframe;
    if (const std::string* tf = text_member(row, "timeframe")) timeframe = *tf;
    auto condition = read_condition_payload(*kind, payload ? *payload : kNull, *symbol, timeframe);
    if (!condition)
      error = fmt::format("{}: {}", *kind, condition.error());
    else
      out = std::move(*condition);
  }
};

}  // namespace

std::expected<AlertRecord, std::string> decode_alert_row(const JsonValue& row) {
  if (!row.is_object()) return std::unexpected("the row is not an object");
  AlertRecord rec;
  RecordColumnReader r{row, {}};
  alert_record_fields([&](std::string_view name, auto member, unsigned uses) {
    if ((uses & kAlertColumn) && r.error.empty()) r(name, rec.*member, (uses & kAlertRequired) != 0);
  });
  if (!r.error.empty()) return std::unexpected(std::move(r.error));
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

}  // namespace korvane::alerts
