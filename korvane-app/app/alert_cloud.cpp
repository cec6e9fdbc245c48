#include "korvane-app/app/alert_cloud.h"

#include <spdlog/logger.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/alerts/alert_row.h"
#include "korvane-app/app/app.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

constexpr const char* kAlertCloudTarget = "korvane_app::app";

auto alert_cloud_log() { return kit::logger(kAlertCloudTarget); }

using alerts::PendingAlertOp;
using alerts::PendingMuteOp;

kit::JsonValue uuid_array(const std::vector<kit::Uuid>& ids) {
  kit::JsonValue a = kit::JsonValue::array();
  for (const kit::Uuid& id : ids) a.push(id.to_string());
  return a;
}

net::Task<void> hydrate_alerts_impl(auth::AuthClient client, std::string token, std::string user_id,
                                    EventSender events) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto alerts_req =
      auth::rest_select(client, token, "alerts", "select=*&user_id=eq." + user_id + "&order=created_at.asc");
  auto routing_req =
      auth::rest_select(client, token, "alert_channels", "select=alert_id,channel_id&user_id=eq." + user_id);
  auto both = std::move(alerts_req) && std::move(routing_req);
  auto [alerts_body, routing_body] = co_await std::move(both);

  alerts::AlertRouting routing;
  if (routing_body)
    if (auto parsed = kit::parse_json(*routing_body); parsed && parsed->is_array())
      for (const kit::JsonValue& e : parsed->items()) {
        if (!e.is_object()) continue;
        const kit::JsonValue* a = e.find("alert_id");
        const kit::JsonValue* c = e.find("channel_id");
        if (!a || !c || !a->is_string() || !c->is_string()) continue;
        auto aid = kit::Uuid::parse(a->as_string());
        auto cid = kit::Uuid::parse(c->as_string());
        if (aid && cid) routing[*aid].push_back(*cid);
      }

  cloud_event::AlertsLoaded loaded;
  if (!alerts_body) {
    const std::string text = alerts_body.error().display();
    alert_cloud_log()->warn("hydrate_alerts fetch: {}", text);
    loaded.error = text;
    events.send(std::move(loaded));
    co_return;
  }
  auto parsed = kit::parse_json(*alerts_body);
  if (!parsed || !parsed->is_array()) {
    const std::string text = parsed ? std::string("expected an array of alert rows") : parsed.error().to_string();
    alert_cloud_log()->warn("hydrate_alerts parse: {}", text);
    loaded.error = text;
    events.send(std::move(loaded));
    co_return;
  }
  const std::vector<kit::JsonValue> rows(parsed->items().begin(), parsed->items().end());
  std::size_t cursor = 0;
  while (auto rec = alerts::next_alert_with_channels(rows, cursor, routing)) {
    loaded.channel_ids.push_back(rec->channel_ids);
    loaded.alerts.push_back(std::move(*rec));
  }
  events.send(std::move(loaded));
}

net::Task<std::optional<std::string>> send_alert_op_impl(PendingAlertOp op, AlertSendContext ctx, EventSender events) {
  const kit::Uuid id = op_alert_id(op);
  const std::string id_text = id.to_string();
  std::optional<std::string> failure;
  switch (op.kind) {
    case PendingAlertOp::Kind::Create: {
      kit::JsonValue args = kit::JsonValue::object();
      args.set("alert_row", alerts::encode_alert_payload(op.record, ctx.user_id));
      args.set("channel_ids", uuid_array(op.record.channel_ids));
      auto call = auth::rpc_call(ctx.client, ctx.access_token, "create_alert_with_channels", std::move(args));
      auto r = co_await std::move(call);
      if (r) {
        if (!op.record.channel_ids.empty())
          alert_cloud_log()->info("alert+channels atomic insert {}: {} channel(s)", id_text,
                                  op.record.channel_ids.size());
      } else {
        failure = r.error().display();
        alert_cloud_log()->warn("create_alert_with_channels {}: {}", id_text, *failure);
        events.send(cloud_event::AlertChannelsSyncDone{id, "create-time: " + *failure});
      }
      break;
    }
    case PendingAlertOp::Kind::Patch: {
      kit::JsonValue body;
      if (op.patch_json.empty()) {
        body = alerts::encode_alert_payload(op.record, ctx.user_id);
      } else if (auto parsed = kit::parse_json(op.patch_json); parsed && parsed->is_object()) {
        body = std::move(*parsed).to_tree();
      } else {
        failure = "patch is not a JSON object";
      }
      if (!failure) {
        auto call = auth::rest_patch(ctx.client, ctx.access_token, "alerts?id=eq." + id_text, std::move(body));
        auto r = co_await std::move(call);
        if (!r) failure = r.error().display();
      }
      if (failure) alert_cloud_log()->warn("alert patch {}: {}", id_text, *failure);
      break;
    }
    case PendingAlertOp::Kind::Delete: {
      auto call = auth::rest_delete(ctx.client, ctx.access_token, "alerts?id=eq." + id_text);
      auto r = co_await std::move(call);
      if (!r) {
        failure = r.error().display();
        alert_cloud_log()->warn("alert delete {}: {}", id_text, *failure);
      }
      break;
    }
    case PendingAlertOp::Kind::SetChannels: {
      std::variant<std::uint32_t, std::string> outcome;
      auto clear = auth::rest_delete(ctx.client, ctx.access_token, "alert_channels?alert_id=eq." + id_text);
      auto cleared = co_await std::move(clear);
      if (!cleared) {
        outcome = "clear: " + cleared.error().display();
      } else if (op.channel_ids.empty()) {
        outcome = std::uint32_t{0};
      } else {
        kit::JsonValue rows = kit::JsonValue::array();
        for (const kit::Uuid& c : op.channel_ids) {
          kit::JsonValue row = kit::JsonValue::object();
          row.set("alert_id", id_text);
          row.set("channel_id", c.to_string());
          row.set("user_id", ctx.user_id.to_string());
          rows.push(std::move(row));
        }
        auto up = auth::rest_upsert(ctx.client, ctx.access_token, "alert_channels", std::move(rows));
        auto r = co_await std::move(up);
        if (r)
          outcome = static_cast<std::uint32_t>(op.channel_ids.size());
        else
          outcome = "insert: " + r.error().display();
      }
      if (const std::string* err = std::get_if<std::string>(&outcome)) {
        failure = *err;
        alert_cloud_log()->warn("alert_channels sync {}: {}", id_text, *err);
      }
      events.send(cloud_event::AlertChannelsSyncDone{id, std::move(outcome)});
      break;
    }
  }
  events.send(cloud_event::AlertOpDone{id, failure});
  co_return failure;
}

net::Task<void> run_alert_line_impl(std::shared_ptr<AlertOpSequencer> seq, kit::Uuid alert_id, EventSender events) {
  while (true) {
    auto next = seq->front(alert_id);
    if (!next) co_return;
    auto send = send_alert_op(std::move(next->first), std::move(next->second), events);
    (void)co_await std::move(send);
    if (!seq->pop(alert_id)) co_return;
  }
}

net::Task<void> send_mute_op_impl(PendingMuteOp op, AlertSendContext ctx) {
  if (op.kind == PendingMuteOp::Kind::Mute) {
    auto up = auth::rest_upsert(ctx.client, ctx.access_token, "user_symbol_mutes", mute_row(op, ctx.user_id));
    auto r = co_await std::move(up);
    if (!r) alert_cloud_log()->warn("mute upsert {}: {}", op.symbol, r.error().display());
  } else {
    auto del = auth::rest_delete(
        ctx.client, ctx.access_token,
        "user_symbol_mutes?user_id=eq." + ctx.user_id.to_string() + "&symbol=eq." + kit::percent_encode(op.symbol));
    auto r = co_await std::move(del);
    if (!r) alert_cloud_log()->warn("mute delete {}: {}", op.symbol, r.error().display());
  }
}

net::Task<void> mirror_alert_fires_impl(std::vector<kit::JsonValue> rows, auth::AuthClient client, std::string token) {
  for (kit::JsonValue& row : rows) {
    auto ins = auth::rest_insert(client, token, "alert_fires", std::move(row));
    auto r = co_await std::move(ins);
    if (!r) alert_cloud_log()->warn("alert_fires mirror insert: {}", r.error().display());
  }
}

net::Task<void> presence_impl(std::string user_id, std::string version, auth::AuthClient client, std::string token,
                              std::int64_t now_ms) {
  kit::JsonValue row = kit::JsonValue::object();
  row.set("client_version", version);
  row.set("last_seen", kit::format_rfc3339_ms(now_ms, kit::Rfc3339Fraction::Millis, true).value_or(""));
  row.set("user_id", user_id);
  auto up = auth::rest_upsert(client, token, "alert_presence", std::move(row));
  auto r = co_await std::move(up);
  if (!r) alert_cloud_log()->warn("presence heartbeat: {}", r.error().display());
}

}  // namespace

kit::Uuid op_alert_id(const PendingAlertOp& op) {
  return op.kind == PendingAlertOp::Kind::Create ? op.record.id : op.alert_id;
}

bool AlertOpSequencer::enqueue(const kit::Uuid& alert_id, PendingAlertOp op, AlertSendContext ctx) {
  std::lock_guard lk(mu_);
  auto& line = lines_[alert_id];
  line.emplace_back(std::move(op), std::move(ctx));
  return line.size() == 1;
}

std::optional<std::pair<PendingAlertOp, AlertSendContext>> AlertOpSequencer::front(const kit::Uuid& alert_id) {
  std::lock_guard lk(mu_);
  auto it = lines_.find(alert_id);
  if (it == lines_.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

bool AlertOpSequencer::pop(const kit::Uuid& alert_id) {
  std::lock_guard lk(mu_);
  auto it = lines_.find(alert_id);
  if (it == lines_.end()) return false;
  if (!it->second.empty()) it->second.pop_front();
  if (!it->second.empty()) return true;
  lines_.erase(it);
  return false;
}

std::vector<PendingAlertOp> AlertOpSequencer::unsent() {
  std::lock_guard lk(mu_);
  std::vector<PendingAlertOp> out;
  for (const auto& [id, line] : lines_)
    for (const auto& [op, ctx] : line) out.push_back(op);
  return out;
}

kit::JsonValue mute_row(const PendingMuteOp& op, const kit::Uuid& user_id) {
  kit::JsonValue row = kit::JsonValue::object();
  row.set("reason", "toast_mute");
  row.set("symbol", op.symbol);
  row.set("until", kit::format_rfc3339_ms(op.mute_until_ms, kit::Rfc3339Fraction::Millis, false).value_or(""));
  row.set("user_id", user_id.to_string());
  return row;
}

kit::JsonValue alert_fire_row(const kit::Uuid& alert_id, const kit::Uuid& user_id, std::int64_t fired_at_ms,
                              const std::string& symbol, double price, const std::string& message) {
  kit::JsonValue row = kit::JsonValue::object();
  row.set("alert_id", alert_id.to_string());
  row.set("email_sent", false);
  row.set("fired_at", kit::format_rfc3339_ms(fired_at_ms, kit::Rfc3339Fraction::Millis, false).value_or(""));
  row.set("id", kit::Uuid::v4().to_string());
  row.set("message", message);
  row.set("price", price);  // null when not finite
  row.set("symbol", symbol);
  row.set("user_id", user_id.to_string());
  return row;
}

net::Task<void> hydrate_alerts(auth::AuthClient client, std::string access_token, std::string user_id,
                               EventSender events) {
  return hydrate_alerts_impl(std::move(client), std::move(access_token), std::move(user_id), std::move(events));
}

net::Task<std::optional<std::string>> send_alert_op(PendingAlertOp op, AlertSendContext ctx, EventSender events) {
  return send_alert_op_impl(std::move(op), std::move(ctx), std::move(events));
}

net::Task<void> run_alert_line(std::shared_ptr<AlertOpSequencer> seq, kit::Uuid alert_id, EventSender events) {
  return run_alert_line_impl(std::move(seq), alert_id, std::move(events));
}

net::Task<void> send_mute_op(PendingMuteOp op, AlertSendContext ctx) {
  return send_mute_op_impl(std::move(op), std::move(ctx));
}

net::Task<void> mirror_alert_fires(std::vector<kit::JsonValue> rows, auth::AuthClient client,
                                   std::string access_token) {
  return mirror_alert_fires_impl(std::move(rows), std::move(client), std::move(access_token));
}

net::Task<void> send_presence_heartbeat(std::string user_id, std::string client_version, auth::AuthClient client,
                                        std::string access_token, std::int64_t now_ms) {
  return presence_impl(std::move(user_id), std::move(client_version), std::move(client), std::move(access_token),
                       now_ms);
}

}  // namespace korvane::app
