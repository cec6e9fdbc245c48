/*
 * Runs notification channel operations against the backend and publishes their outcome in a shared
 * ChannelsState. One operation marks the state busy, does its request, reloads the list after a
 * successful write, and finally clears busy and stores any failure text. A test instead reads the
 * channel's row and posts a message to its address. The state's mutex guards every access here and
 * is held only for short blocks, not across a co_await.
 */
#include "korvane-app/app/notification_channel_client.h"

#include <spdlog/logger.h>

#include "korvane-app/auth/backend_client.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/http_client.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

using alerts::ChannelsState;
namespace op = alerts::channel_op;

// The filter limits a patch or delete to the one row with this id.
std::string channel_path(const kit::Uuid& id) { return "notification_channels?id=eq." + id.to_string(); }

net::Task<auth::BackendResult<std::vector<alerts::NotificationChannel>>> list_channels_impl(auth::AuthClient client,
                                                                                            std::string token,
                                                                                            kit::Uuid owner) {
  auto sel = auth::rest_select(client, token, "notification_channels",
                               "owner=eq." + owner.to_string() + "&select=*&order=created_at.asc");
  auto body = co_await std::move(sel);
  if (!body) co_return std::unexpected(body.error());
  auto rows = alerts::parse_channel_rows(*body);
  // A body that does not parse is reported as a network error, with the prefix telling it apart
  // from a failed request.
  if (!rows) co_return std::unexpected(auth::BackendError::network("channels parse: " + rows.error()));
  co_return std::move(*rows);
}

// Takes the context by reference, so the caller has to await it before its own frame ends, as
// run_channel_op_impl does. A failed reload is silent: the old list stays and the write still
// counts as a success.
net::Task<void> reload_channels(ChannelOpContext& ctx) {
  auto load = list_channels(ctx.client, ctx.access_token, ctx.owner);
  auto r = co_await std::move(load);
  if (!r) co_return;
  // Locked only after the last co_await. A coroutine may resume on another thread, and a
  // std::mutex must be unlocked by the thread that locked it.
  std::lock_guard lk(ctx.state->mu);
  ctx.state->channels = std::move(*r);
  ctx.state->loaded = true;
}

// A stored entry without text means delivered; an id with no entry at all has no recorded result.
void set_test_result(ChannelsState& state, const kit::Uuid& id, std::optional<std::string> result) {
  std::lock_guard lk(state.mu);
  state.test_results[id] = std::move(result);
}

net::Task<std::optional<std::string>> test_channel_impl(ChannelOpContext ctx, kit::Uuid id) {
  // Reads the row afresh, so the test uses what the backend has stored and not the list held in
  // the state.
  auto sel =
      auth::rest_select(ctx.client, ctx.access_token, "notification_channels", "id=eq." + id.to_string() + "&select=*");
  auto body = co_await std::move(sel);
  // This exit and the next two return a text but leave test_results as it was; from the enabled
  // check on, each exit records a result.
  if (!body) co_return "fetch: " + body.error().display();
  auto rows = alerts::parse_channel_rows(*body);
  if (!rows) co_return "parse: " + rows.error();
  if (rows->empty()) co_return std::string("channel not found");
  const alerts::NotificationChannel c = rows->back();
  if (!c.enabled) {
    set_test_result(*ctx.state, id, std::string("disabled"));
    co_return std::string("channel is disabled");
  }
  if (!alerts::channel_url_allowed(c.url)) {
    // Only https leaves the machine; plain http only to this computer.
    const std::string why = "address refused: only https addresses are used";
    set_test_result(*ctx.state, id, why);
    co_return "test send: " + why;
  }
  // Lives in the coroutine's frame, so the client outlasts the awaited send.
  net::HttpClient http({.timeout = ctx.test_timeout});
  net::HttpRequest req;
  req.method = "POST";
  req.url = c.url;
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = kit::to_json_text(alerts::channel_test_body(c));
  auto send = http.send(std::move(req));
  auto reply = co_await std::move(send);
  if (!reply) {
    // The transport's description names the address, which may hold the channel's secret.
    const std::string why = alerts::mask_urls_in_text(reply.error().text, c.url);
    set_test_result(*ctx.state, id, why);
    co_return "test send: " + why;
  }
  // An answer that arrived can still be a failure: status 404 is recorded and returned as "HTTP
  // 404".
  if (!reply->is_success()) {
    const std::string code = "HTTP " + std::to_string(reply->status);
    set_test_result(*ctx.state, id, code);
    co_return code;
  }
  // Storing an empty result also overwrites the text of an earlier failed test.
  set_test_result(*ctx.state, id, std::nullopt);
  co_return std::nullopt;
}

net::Task<void> run_channel_op_impl(alerts::ChannelOp operation, ChannelOpContext ctx) {
  {
    // The inner block releases the mutex before the first request. The status is cleared here, so
    // a success, which writes none, leaves it empty.
    std::lock_guard lk(ctx.state->mu);
    ctx.state->busy = true;
    ctx.state->status.reset();
  }
  std::optional<std::string> outcome;
  // A write that succeeded is followed by a fresh list.
  auto write = [&](std::string_view prefix, auth::BackendResult<void> r) -> bool {
    if (r) return true;
    outcome = std::string(prefix) + r.error().display();
    return false;
  };
  if (auto* o = std::get_if<op::Load>(&operation)) {
    (void)o;
    auto load = list_channels(ctx.client, ctx.access_token, ctx.owner);
    auto r = co_await std::move(load);
    if (r) {
      std::lock_guard lk(ctx.state->mu);
      // On failure the earlier channels and the loaded flag are left as they were, and only the
      // status tells of it.
      ctx.state->channels = std::move(*r);
      ctx.state->loaded = true;
    } else {
      outcome = "load: " + r.error().display();
    }
  } else if (auto* c = std::get_if<op::Create>(&operation)) {
    // Overwrites any owner the request carried with the context's owner before the row is built.
    c->channel.owner = ctx.owner;
    auto ins = auth::rest_insert(ctx.client, ctx.access_token, "notification_channels",
                                 alerts::channel_insert_row(c->channel));
    auto r = co_await std::move(ins);
    if (write("insert: ", std::move(r))) {
      auto reload = reload_channels(ctx);
      co_await std::move(reload);
    }
  } else if (auto* u = std::get_if<op::Update>(&operation)) {
    auto patch = auth::rest_patch(ctx.client, ctx.access_token, channel_path(u->channel.id),
                                  alerts::channel_update_body(u->channel));
    auto r = co_await std::move(patch);
    if (write("patch: ", std::move(r))) {
      auto reload = reload_channels(ctx);
      co_await std::move(reload);
    }
  } else if (auto* d = std::get_if<op::Delete>(&operation)) {
    auto del = auth::rest_delete(ctx.client, ctx.access_token, channel_path(d->id));
    auto r = co_await std::move(del);
    if (write("delete: ", std::move(r))) {
      auto reload = reload_channels(ctx);
      co_await std::move(reload);
    }
  } else if (auto* e = std::get_if<op::SetEnabled>(&operation)) {
    kit::JsonValue body = kit::JsonValue::object();
    // The patch carries this one field, so it sends no other settings that may have changed since
    // the list was loaded.
    body.set("enabled", e->enabled);
    auto patch = auth::rest_patch(ctx.client, ctx.access_token, channel_path(e->id), std::move(body));
    auto r = co_await std::move(patch);
    if (write("toggle: ", std::move(r))) {
      auto reload = reload_channels(ctx);
      co_await std::move(reload);
    }
  } else if (auto* t = std::get_if<op::Test>(&operation)) {
    // Works on a copy of the context; the copy shares the same state through its shared_ptr, so
    // the test result lands where the windows read it.
    auto test = test_channel(ctx, t->id);
    outcome = co_await std::move(test);
  }
  // Runs after any reload, so when busy turns false a list that reloaded is already in place. Both
  // fields change under one lock, so a reader holding it does not see the end of the operation
  // without its status.
  std::lock_guard lk(ctx.state->mu);
  ctx.state->busy = false;
  if (outcome) ctx.state->status = std::move(outcome);
}

}  // namespace

net::Task<auth::BackendResult<std::vector<alerts::NotificationChannel>>> list_channels(auth::AuthClient client,
                                                                                       std::string access_token,
                                                                                       kit::Uuid owner) {
  return list_channels_impl(std::move(client), std::move(access_token), owner);
}

net::Task<void> run_channel_op(alerts::ChannelOp op, ChannelOpContext ctx) {
  return run_channel_op_impl(std::move(op), std::move(ctx));
}

net::Task<std::optional<std::string>> test_channel(ChannelOpContext ctx, kit::Uuid id) {
  return test_channel_impl(std::move(ctx), id);
}

}  // namespace korvane::app
