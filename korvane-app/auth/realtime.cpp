/*
 * Builds the outgoing frames of the realtime websocket and turns incoming ones into typed events.
 * dispatch_realtime_frame takes a text frame through a fixed path: event name, topic, table and
 * change type, then the row's owner, and only then does it log the change and emit an event. A
 * frame that fails a step is dropped and never raises an error to the caller. Replies to joins and
 * heartbeats have another event name and are read by read_phx_reply instead. Nothing is kept
 * between calls, so matching replies to requests by ref is up to the caller.
 */
#include "korvane-app/auth/realtime.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::auth {

namespace {

constexpr std::string_view kRealtimeTopicPrefix = "realtime:public:";

auto realtime_log() { return kit::logger("korvane_app::auth::realtime"); }

// Gives null for a non-object as well as for a missing key, so callers can walk nested parts
// without checking each level. The pointer leads into v and is good only while v lives unchanged.
const kit::JsonValue* realtime_member(const kit::JsonValue& v, std::string_view key) {
  return v.is_object() ? v.find(key) : nullptr;
}

std::string realtime_text_or(const kit::JsonValue& v, std::string_view key, std::string_view fallback) {
  const auto* m = realtime_member(v, key);
  return m && m->is_string() ? m->as_string() : std::string(fallback);
}

// Only a JSON true counts: the string "true", the number 1 and a missing key all read as false.
bool realtime_flag(const kit::JsonValue& v, std::string_view key) {
  const auto* m = realtime_member(v, key);
  return m && m->is_bool() && m->as_bool();
}

enum class RealtimePair : std::uint8_t {
  OrderUpsert,
  OrderDelete,
  PositionUpsert,
  PositionDelete,
  ClosedTradeInsert,
  AccountUpdate,
  OrderEventInsert,
  AlertUpsert,
  AlertDelete,
  AlertFireInsert,
  UserSettingsChange,
  ChartTemplateUpsert,
  ChartTemplateDelete
};

// Combinations with no event give nullopt and the frame is ignored, such as an UPDATE on
// order_events, an INSERT on accounts or a DELETE on user_settings.
std::optional<RealtimePair> realtime_pair(std::string_view table, std::string_view type) {
  const bool upsert = type == "INSERT" || type == "UPDATE";
  const bool insert = type == "INSERT";
  const bool del = type == "DELETE";
  using P = RealtimePair;
  if (table == "orders")
    return upsert ? std::optional(P::OrderUpsert) : del ? std::optional(P::OrderDelete) : std::nullopt;
  if (table == "positions")
    return upsert ? std::optional(P::PositionUpsert) : del ? std::optional(P::PositionDelete) : std::nullopt;
  if (table == "closed_trades" && insert) return P::ClosedTradeInsert;
  if (table == "accounts" && type == "UPDATE") return P::AccountUpdate;
  if (table == "order_events" && insert) return P::OrderEventInsert;
  if (table == "alerts")
    return upsert ? std::optional(P::AlertUpsert) : del ? std::optional(P::AlertDelete) : std::nullopt;
  if (table == "alert_fires" && insert) return P::AlertFireInsert;
  if (table == "user_settings" && upsert) return P::UserSettingsChange;
  if (table == "chart_templates")
    return upsert ? std::optional(P::ChartTemplateUpsert) : del ? std::optional(P::ChartTemplateDelete) : std::nullopt;
  return std::nullopt;
}

// A new delete value must be added here too. Otherwise the owner check would treat it as a changed
// row and demand a user_id in the new record, which a delete does not normally carry.
bool realtime_is_delete(RealtimePair p) {
  return p == RealtimePair::OrderDelete || p == RealtimePair::PositionDelete || p == RealtimePair::AlertDelete ||
         p == RealtimePair::ChartTemplateDelete;
}

// Tells a missing value, shown as "none", from a JSON null, shown as "null", so the log line says
// which of the two came.
std::string realtime_value_text(const kit::JsonValue* v) {
  if (!v) return "none";
  if (v->is_string()) return v->as_string();
  return kit::to_json_text(*v);
}

// A changed row must name the signed-in user; a null or missing user_id is not enough, since
// the old record may name someone else. A delete usually carries only the key columns: it
// passes unless the old record names another user.
bool realtime_owner_ok(const kit::JsonValue& record, const kit::JsonValue& old_record, bool is_delete,
                       std::string_view user_id) {
  const auto* in_new = realtime_member(record, "user_id");
  const auto* in_old = realtime_member(old_record, "user_id");
  // An empty or non-string user_id names nobody, so it does not count as another user. For a
  // changed row it still fails the second test below.
  auto names_other = [&](const kit::JsonValue* v) {
    return v && v->is_string() && !v->as_string().empty() && v->as_string() != user_id;
  };
  // Picks the value for the log line only. When one record names another user, that one is shown
  // instead, even if the other record names the right user.
  const kit::JsonValue* shown = in_new ? in_new : in_old;
  bool ok = true;
  if (names_other(in_new) || names_other(in_old)) {
    ok = false;
    shown = names_other(in_new) ? in_new : in_old;
  } else if (!is_delete && !(in_new && in_new->is_string() && in_new->as_string() == user_id)) {
    // An INSERT whose record has a null user_id lands here: nobody else is named, but the row does
    // not name this user either. The same null in a DELETE passes.
    ok = false;
  }
  if (!ok) {
    realtime_log()->warn("realtime: dropping foreign row (expected user {}, got {})", user_id,
                         realtime_value_text(shown));
  }
  return ok;
}

std::string realtime_short_id(const kit::JsonValue& record, const kit::JsonValue& old_record) {
  const auto* id = realtime_member(record, "id");
  // The old record is consulted only when the new one has no id at all, as in a delete. The result
  // is the first eight characters and serves the log lines; events carry the full id or record.
  if (!id) id = realtime_member(old_record, "id");
  if (!id || !id->is_string()) return {};
  return std::string(kit::take_chars(id->as_string(), 8));
}

// Deletes are reported by id alone, so unlike the short id this one must be a complete, valid
// UUID.
std::optional<kit::Uuid> realtime_old_id(const kit::JsonValue& old_record) {
  const auto* id = realtime_member(old_record, "id");
  if (!id || !id->is_string()) return std::nullopt;
  auto u = kit::Uuid::parse(id->as_string());
  if (!u) return std::nullopt;
  return *u;
}

// Used for the log line only; a missing or non-numeric quantity shows as 0, while the record
// passed on stays as it came.
double realtime_quantity(const kit::JsonValue& record) {
  const auto* q = realtime_member(record, "quantity");
  return q && q->is_number() ? q->as_f64() : 0.0;
}

}  // namespace

std::string realtime_ws_url(std::string_view base_url, std::string_view anon_key) {
  std::string_view host = base_url;
  // A plain-http backend (one on this machine) has a plain websocket; the first scheme decides.
  const bool plain = host.starts_with("http://");
  // The scheme was noted above because this loop removes it. It takes off every leading scheme, so
  // a base with a doubled prefix still yields a bare host, and a base with none passes through and
  // gets wss.
  for (;;) {
    if (host.starts_with("https://"))
      host.remove_prefix(8);
    else if (host.starts_with("http://"))
      host.remove_prefix(7);
    else
      break;
  }
  while (host.ends_with('/')) host.remove_suffix(1);
  return fmt::format("{}://{}/realtime/v1/websocket?apikey={}&vsn=1.0.0", plain ? "ws" : "wss", host, anon_key);
}

std::string build_phx_join(std::string_view table, std::string_view user_id, std::string_view access_token,
                           std::uint32_t ref) {
  auto change = kit::JsonValue::object();
  change.set("event", "*");
  // Asks the server to send only this user's rows; realtime_owner_ok checks the same thing again
  // on arrival.
  change.set("filter", fmt::format("user_id=eq.{}", user_id));
  change.set("schema", "public");
  change.set("table", table);
  auto changes = kit::JsonValue::array();
  changes.push(std::move(change));
  auto broadcast = kit::JsonValue::object();
  broadcast.set("ack", false);
  broadcast.set("self", false);
  auto presence = kit::JsonValue::object();
  presence.set("key", "");
  auto config = kit::JsonValue::object();
  config.set("broadcast", std::move(broadcast));
  config.set("postgres_changes", std::move(changes));
  config.set("presence", std::move(presence));
  auto payload = kit::JsonValue::object();
  payload.set("access_token", access_token);
  payload.set("config", std::move(config));
  auto frame = kit::JsonValue::object();
  frame.set("event", "phx_join");
  frame.set("payload", std::move(payload));
  // The ref is sent as text and comes back as text in PhxReply::ref, so a join with ref 3 is
  // answered with "3".
  frame.set("ref", std::to_string(ref));
  // For the table orders the topic is "realtime:public:orders". dispatch_realtime_frame expects
  // the same prefix on incoming topics, so both use the one constant.
  frame.set("topic", fmt::format("{}{}", kRealtimeTopicPrefix, table));
  return kit::to_json_text(frame);
}

std::string build_heartbeat(std::uint32_t n) {
  auto frame = kit::JsonValue::object();
  frame.set("event", "heartbeat");
  frame.set("payload", kit::JsonValue::object());
  // The prefix keeps heartbeat refs apart from join refs, which are bare numbers: "hb-3" cannot be
  // taken for the reply to join 3.
  frame.set("ref", fmt::format("hb-{}", n));
  frame.set("topic", "phoenix");
  return kit::to_json_text(frame);
}

void dispatch_realtime_frame(std::string_view text, std::string_view user_id, const RealtimeEventFn& emit) {
  auto parsed = kit::parse_json(text);
  if (!parsed) {
    realtime_log()->debug("realtime: bad frame ({}): {}", parsed.error().to_string(), text);
    return;
  }
  kit::JsonValue frame = std::move(*parsed).to_tree();
  const auto* event = realtime_member(frame, "event");
  // Other events, such as replies, are normal traffic on the same socket, so they are passed over
  // without a log line.
  if (!event || !event->is_string() || event->as_string() != "postgres_changes") return;

  const std::string topic = realtime_text_or(frame, "topic", "");
  // The prefix test has to come first: it guarantees that substr starts within the topic, where a
  // shorter text would make it throw. What remains must equal a known table name exactly.
  const bool known_topic =
      topic.starts_with(kRealtimeTopicPrefix) &&
      std::ranges::find(kRealtimeTables, std::string_view(topic).substr(kRealtimeTopicPrefix.size())) !=
          kRealtimeTables.end();
  if (!known_topic) {
    realtime_log()->debug("realtime: ignoring frame from unexpected topic: {}", topic);
    return;
  }
  const auto* payload = realtime_member(frame, "payload");
  const auto* data_ptr = payload ? realtime_member(*payload, "data") : nullptr;
  if (!data_ptr) return;
  auto& data = const_cast<kit::JsonValue&>(*data_ptr);  // the frame is ours: its record is moved out
  const auto* table = realtime_member(data, "table");
  if (!table || !table->is_string()) {
    realtime_log()->debug("realtime: frame missing table field");
    return;
  }
  const auto* type = realtime_member(data, "type");
  if (!type || !type->is_string()) {
    realtime_log()->debug("realtime: frame missing type field");
    return;
  }
  const auto pair = realtime_pair(table->as_string(), type->as_string());
  if (!pair) {
    realtime_log()->debug("realtime: ignoring ({}, {})", table->as_string(), type->as_string());
    return;
  }
  const std::string type_text = type->as_string();
  // Both stay null when the frame lacks them. A changed row without a record object then fails the
  // owner check, so the upsert and insert cases below get a record that names this user.
  kit::JsonValue record, old_record;
  if (const auto* r = realtime_member(data, "record")) record = std::move(const_cast<kit::JsonValue&>(*r));
  if (const auto* r = realtime_member(data, "old_record")) old_record = std::move(const_cast<kit::JsonValue&>(*r));

  if (!realtime_owner_ok(record, old_record, realtime_is_delete(*pair), user_id)) return;
  // Taken before the switch because the cases move the record into the event. For the same reason
  // each case writes its log line before it sends.
  const std::string sid = realtime_short_id(record, old_record);
  auto log = realtime_log();
  namespace re = realtime_event;
  auto send = [&](RealtimeEvent ev) {
    // Both the handle and the function it holds may be empty; the frame is then still checked and
    // logged, but nobody is told.
    if (emit && *emit) (*emit)(std::move(ev));
  };
  auto send_delete = [&](auto make) {
    // Without a valid UUID in the old record no event goes out, since the receiver would have
    // nothing to remove by.
    if (auto id = realtime_old_id(old_record)) send(make(*id));
  };
  // There is no default case, so a compiler that warns about unhandled enum values can point out a
  // new RealtimePair that is missing here.
  switch (*pair) {
    case RealtimePair::OrderUpsert:
      log->info("realtime IN: order {} id={} status={}", type_text, sid, realtime_text_or(record, "status", "?"));
      send(re::OrderUpsert{std::move(record)});
      break;
    case RealtimePair::OrderDelete:
      log->info("realtime IN: order DELETE id={}", sid);
      send_delete([](kit::Uuid id) { return re::OrderDelete{id}; });
      break;
    case RealtimePair::PositionUpsert:
      log->info("realtime IN: position {} id={} qty={}", type_text, sid,
                kit::format_f64_plain(realtime_quantity(record)));
      send(re::PositionUpsert{std::move(record)});
      break;
    case RealtimePair::PositionDelete:
      log->info("realtime IN: position DELETE id={}", sid);
      send_delete([](kit::Uuid id) { return re::PositionDelete{id}; });
      break;
    case RealtimePair::ClosedTradeInsert:
      log->info("realtime IN: closed_trade INSERT id={}", sid);
      send(re::ClosedTradeInsert{std::move(record)});
      break;
    case RealtimePair::AccountUpdate:
      send(re::AccountUpdate{std::move(record)});
      break;
    case RealtimePair::OrderEventInsert:
      log->debug("realtime IN: order_event INSERT exec_type={}", realtime_text_or(record, "exec_type", "?"));
      send(re::OrderEventInsert{std::move(record)});
      break;
    case RealtimePair::AlertUpsert:
      log->info("realtime IN: alert {} id={} symbol={} active={} triggered={}", type_text, sid,
                realtime_text_or(record, "symbol", "?"), realtime_flag(record, "active"),
                realtime_flag(record, "triggered"));
      send(re::AlertUpsert{std::move(record)});
      break;
    case RealtimePair::AlertDelete:
      log->info("realtime IN: alert DELETE id={}", sid);
      send_delete([](kit::Uuid id) { return re::AlertDelete{id}; });
      break;
    case RealtimePair::AlertFireInsert:
      log->info("realtime IN: alert_fire INSERT id={} symbol={}", sid, realtime_text_or(record, "symbol", "?"));
      send(re::AlertFireInsert{std::move(record)});
      break;
    case RealtimePair::UserSettingsChange:
      log->debug("realtime IN: user_settings {}", type_text);
      send(re::UserSettingsChange{std::move(record)});
      break;
    case RealtimePair::ChartTemplateUpsert:
      log->info("realtime IN: chart_template {} id={}", type_text, sid);
      send(re::ChartTemplateUpsert{std::move(record)});
      break;
    case RealtimePair::ChartTemplateDelete:
      log->info("realtime IN: chart_template DELETE id={}", sid);
      send_delete([](kit::Uuid id) { return re::ChartTemplateDelete{id}; });
      break;
  }
}

// Gives nullopt for unreadable text and for any other event, so it can be tried on every frame.
// Once the event is phx_reply, missing or non-string parts become empty strings instead of
// failing.
std::optional<PhxReply> read_phx_reply(std::string_view text) {
  auto parsed = kit::parse_json(text);
  if (!parsed) return std::nullopt;
  kit::JsonValue frame = std::move(*parsed).to_tree();
  const auto* event = realtime_member(frame, "event");
  if (!event || !event->is_string() || event->as_string() != "phx_reply") return std::nullopt;
  PhxReply r;
  r.ref = realtime_text_or(frame, "ref", "");
  r.topic = realtime_text_or(frame, "topic", "");
  if (const auto* payload = realtime_member(frame, "payload")) {
    r.status = realtime_text_or(*payload, "status", "");
    // The reason sits one level deeper than the status, at payload.response.reason, and stays
    // empty when the reply has none.
    if (const auto* response = realtime_member(*payload, "response")) {
      r.reason = realtime_text_or(*response, "reason", "");
    }
  }
  return r;
}

}  // namespace korvane::auth
