/*
 * Moves alert work between the frame loop and the backend tasks. The store's queues are emptied by
 * the drains, which check client, session and user id and then spawn tasks; alert operations also
 * pass through a sequencer shared with the workers. Events coming back are merged into the store
 * so that edits still on their way survive a reload. When the user changes, the per-user state is
 * replaced by fresh objects.
 */
#include "korvane-app/app/alert_queues.h"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <algorithm>
#include <set>

#include "korvane-app/alerts/alert_row.h"
#include "korvane-app/app/alert_cloud.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/notification_channel_client.h"
#include "korvane-app/app/price_alerts.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

auto alert_queue_log() { return kit::logger("korvane_app::app"); }

// Shortest gap between two heartbeats, whatever the frame rate.
constexpr std::chrono::seconds kPresenceInterval{30};
constexpr const char* kClientVersion = "0.1.0";

// A session that can reach the backend, or none (signed out, offline placeholder, no token).
const auth::AuthSession* sending_session(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!s || auth::is_offline(*s) || s->access_token.empty()) return nullptr;
  return s;
}

}  // namespace

kit::Uuid signed_in_user_uuid(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!s) return {};
  auto id = kit::Uuid::parse(s->user.id);
  return id ? *id : kit::Uuid{};
}

void retro_attach_alert_channels(App& app) {
  AlertEngineState& engine = app.alert_engine;
  // The flag is set at the end only, so a call that leaves early here or at the check below is
  // tried again on a later call.
  if (engine.channels_retro_attached || !auth::is_signed_in(app.account.sign_in.state)) return;
  auto [enabled, loaded] = alerts::enabled_channel_ids(*engine.channels_panel.state);
  // Waits for both sides: without the channel list there is nothing to add, and without alerts
  // there is nothing to add it to.
  if (!loaded || app.alert_store.alerts.empty()) return;
  std::size_t queued = 0;
  for (alerts::AlertRecord& a : app.alert_store.alerts) {
    // Example: channels A, B and C are enabled, the alert routes to A and has opted out of B. Only
    // C is added, and one operation carries the full list A, C. An alert that gains nothing queues
    // nothing.
    bool grew = false;
    for (const kit::Uuid& c : enabled) {
      if (std::ranges::find(a.channel_ids, c) != a.channel_ids.end()) continue;
      if (std::ranges::find(a.channel_optouts, c) != a.channel_optouts.end()) continue;
      a.channel_ids.push_back(c);
      grew = true;
    }
    if (grew) {
      app.alert_store.pending_alert_ops.push_back(
          {.kind = alerts::PendingAlertOp::Kind::SetChannels, .alert_id = a.id, .channel_ids = a.channel_ids});
      ++queued;
    }
  }
  if (queued > 0)
    alert_queue_log()->info("alerts retro-attach: queued {} SetChannels op(s) for {} enabled channel(s)", queued,
                            enabled.size());
  // Set even when no alert needed a channel, so a pass that found everything routed is not
  // repeated each frame.
  engine.channels_retro_attached = true;
}

// Order of the checks matters: a missing client empties the queue, a missing session keeps it for
// later, and a user id that does not parse empties it again. Putting the session check first would
// let operations pile up in an app that has no backend.
void drain_pending_alert_ops(App& app) {
  auto& queue = app.alert_store.pending_alert_ops;
  if (queue.empty()) return;
  if (!app.account.auth.client) {
    queue.clear();  // no backend to save to
    return;
  }
  const auth::AuthSession* s = sending_session(app);
  if (!s) return;  // kept until somebody signs in
  auto user = kit::Uuid::parse(s->user.id);
  if (!user) {
    alert_queue_log()->warn("drain_pending_alert_ops: bad user id");
    queue.clear();
    return;
  }
  auto& seq = app.alert_engine.sequencer;
  // Created on the first operation and then kept, since the order within one alert holds only
  // while its operations go through the same object. The workers share ownership of it.
  if (!seq) seq = std::make_shared<AlertOpSequencer>();
  // The exchange leaves the member queue empty before the first task starts, and each operation is
  // then moved out of the temporary.
  for (alerts::PendingAlertOp& op : std::exchange(queue, {})) {
    // Read before the operation is moved into the sequencer; the worker needs the id to find its
    // line.
    const kit::Uuid id = op_alert_id(op);
    AlertSendContext ctx{*app.account.auth.client, s->access_token, *user};
    // Two operations for alert A and one for B start two workers: the second A operation finds its
    // line busy, joins it and is sent by the worker already running.
    if (seq->enqueue(id, std::move(op), std::move(ctx)) && app.runtime)
      app.runtime->spawn(run_alert_line(seq, id, event_sender(app)), "alert op");
  }
}

// Same checks as for alert operations, but each mute gets a task of its own instead of joining a
// line in the sequencer.
void drain_pending_mute_ops(App& app) {
  auto& queue = app.alert_store.pending_mute_ops;
  if (queue.empty()) return;
  if (!app.account.auth.client) {
    queue.clear();
    return;
  }
  const auth::AuthSession* s = sending_session(app);
  if (!s) return;
  auto user = kit::Uuid::parse(s->user.id);
  if (!user) {
    alert_queue_log()->warn("drain_pending_mute_ops: bad user id");
    queue.clear();
    return;
  }
  for (alerts::PendingMuteOp& op : std::exchange(queue, {}))
    if (app.runtime)
      app.runtime->spawn(send_mute_op(std::move(op), {*app.account.auth.client, s->access_token, *user}), "mute op");
}

// Reaches only what still sits in the store's two queues; operations already handed to the
// sequencer or to a task are not recalled.
void drop_queued_alert_ops(App& app) {
  app.alert_store.pending_alert_ops.clear();
  app.alert_store.pending_mute_ops.clear();
}

void forget_user_alerts(App& app) {
  alerts::AlertStore& store = app.alert_store;
  // Starting from an empty store means every field resets unless it is carried over by hand, the
  // pending queues included. A new field that must outlive a sign-out has to be copied here as
  // well.
  alerts::AlertStore next;
  // The calendar is nobody's, and the tone switch belongs to the machine.
  next.calendar = std::move(store.calendar);
  next.sounds_enabled = store.sounds_enabled;
  store = std::move(next);
  AlertEngineState& engine = app.alert_engine;
  // Same pattern for the notices: toasts, snoozes and fire moments go, the sound switch stays.
  alerts::AlertNotices notices;
  notices.sounds_enabled = engine.notices.sounds_enabled;
  engine.notices = std::move(notices);
  engine.seen_fire_ids.clear();
  engine.health = {};
  engine.channel_ops.clear();
  // Channel tasks still running fill the list they were given, not the next user's.
  engine.channels_panel = {};
}

void presence_heartbeat(App& app, std::chrono::steady_clock::time_point now) {
  const auth::AuthSession* s = sending_session(app);
  if (!s || !app.account.auth.client || !app.runtime) return;
  // Empty before the first heartbeat, which therefore leaves at once. After one at 100 s, a call
  // at 129 s returns and a call at 130 s sends.
  auto& last = app.alert_engine.last_presence_heartbeat;
  if (last && now - *last < kPresenceInterval) return;
  // Stamped when the task starts, not when it succeeds, so a failed send also waits out the
  // interval instead of being retried every frame.
  last = now;
  app.runtime->spawn(send_presence_heartbeat(s->user.id, kClientVersion, *app.account.auth.client, s->access_token,
                                             app.clock->now_unix_ms()),
                     "presence heartbeat");
}

// Unlike alert operations, channel operations do not wait for a sign-in: without a session,
// client, valid user id or runtime they are dropped.
void drain_channel_ops(App& app) {
  auto& ops = app.alert_engine.channel_ops;
  if (ops.empty()) return;
  const auth::AuthSession* s = sending_session(app);
  // Starts out as an error so that the test below treats "no session" and "id does not parse"
  // alike; only a successful parse makes it usable.
  std::expected<kit::Uuid, std::string> owner = std::unexpected(std::string());
  if (s) owner = kit::Uuid::parse(s->user.id);
  if (!s || !app.account.auth.client || !owner || !app.runtime) {
    ops.clear();
    return;
  }
  for (alerts::ChannelOp& op : std::exchange(ops, {}))
    app.runtime->spawn(run_channel_op(std::move(op), {.access_token = s->access_token,
                                                      .owner = *owner,
                                                      .client = *app.account.auth.client,
                                                      .state = app.alert_engine.channels_panel.state}),
                       "channel op");
}

void start_alert_loads(App& app) {
  const auth::AuthSession* s = sending_session(app);
  if (!s || !app.account.auth.client || !app.runtime) return;
  app.runtime->spawn(hydrate_alerts(*app.account.auth.client, s->access_token, s->user.id, event_sender(app)),
                     "hydrate alerts");
  // The channel list is not spawned here but queued as an operation, so it leaves with the next
  // drain_channel_ops and fills the panel state current at that time.
  app.alert_engine.channel_ops.push_back(alerts::channel_op::Load{});
}

void on_alerts_loaded(App& app, cloud_event::AlertsLoaded& e) {
  alerts::AlertStore& store = app.alert_store;
  // A failed read ends here: the alerts, the loaded flag and the save errors all stay as they
  // were.
  if (e.error) {
    // The list on screen stays; the window shows why it is not the server's.
    store.load_error = *e.error;
    return;
  }
  // Changes still on their way must not be undone by a list read before they landed.
  std::vector<alerts::PendingAlertOp> unsent = store.pending_alert_ops;
  if (app.alert_engine.sequencer) {
    // Operations already handed over are no longer in the store's queue but may not have reached
    // the server, so both sources count as unsent.
    auto running = app.alert_engine.sequencer->unsent();
    unsent.insert(unsent.end(), running.begin(), running.end());
  }
  // Every deleted id is also in touched, which is why the second pass below has to test both sets.
  std::set<kit::Uuid> deleted, touched;
  for (const alerts::PendingAlertOp& op : unsent) {
    const kit::Uuid id = op_alert_id(op);
    touched.insert(id);
    if (op.kind == alerts::PendingAlertOp::Kind::Delete) deleted.insert(id);
  }
  std::vector<alerts::AlertRecord> next;
  // Example: the server returns A, B and C while an edit of A, a delete of B and a create of D are
  // unsent. A is taken from the local list, B is left out and C comes from the server; D is added
  // by the second pass.
  for (alerts::AlertRecord& a : e.alerts) {
    if (deleted.contains(a.id)) continue;
    if (touched.contains(a.id))
      if (const alerts::AlertRecord* local = store.find(a.id)) {
        // Copied rather than moved, because the second pass still reads the store's list.
        next.push_back(*local);
        continue;
      }
    next.push_back(std::move(a));
  }
  // Picks up local alerts the server did not return although an operation for them is on its way,
  // such as a fresh create. An untouched local alert missing from the server's list is dropped.
  for (const alerts::AlertRecord& a : store.alerts)
    if (touched.contains(a.id) && !deleted.contains(a.id) &&
        std::ranges::find(next, a.id, &alerts::AlertRecord::id) == next.end())
      next.push_back(a);
  store.alerts = std::move(next);
  store.loaded = true;
  store.load_error.reset();
  // A save error stays only while its alert still has an unsent operation; the other alerts now
  // show what the server holds.
  std::erase_if(store.save_errors, [&](const auto& kv) { return !touched.contains(kv.first); });
  alert_queue_log()->info("Hydrated {} alerts from cloud.", store.alerts.size());
}

void on_alert_routing_result(App& app, cloud_event::AlertChannelsSyncDone& e) {
  // The outcome is either the number of channels saved or a failure text. 0 reads as cleared, 3 as
  // "saved (3)". It goes to the log only.
  std::string notice;
  if (const std::uint32_t* n = std::get_if<std::uint32_t>(&e.outcome))
    notice = *n == 0 ? "Alert channel routing cleared." : fmt::format("Alert channel routing saved ({}).", *n);
  else
    notice = "Channel routing failed: " + std::get<std::string>(e.outcome);
  alert_queue_log()->info("alert_channels sync {}: {}", e.alert_id.to_string(), notice);
}

// Keeps one error per alert, that of the latest finished operation: a failure replaces the earlier
// text and a success removes it.
void on_alert_op_done(App& app, cloud_event::AlertOpDone& e) {
  if (e.error)
    app.alert_store.save_errors[e.alert_id] = *e.error;
  else
    app.alert_store.save_errors.erase(e.alert_id);
}

void on_alert_changed(App& app, cloud_event::AlertChanged& e) {
  auto rec = alerts::decode_alert_row(e.row);
  if (!rec) return;  // a row that does not decode is passed over
  if (alerts::AlertRecord* a = app.alert_store.find(rec->id)) {
    // A fire seen here outruns the server's copy of the row: a late echo must not un-trigger
    // the alert and let it fire again.
    if (a->triggered && !rec->triggered && !rec->auto_reset) {
      // Example: the alert fired here and the row still says untriggered with no time, so both the
      // flag and the local time are carried over. An auto-reset alert skips this, as returning to
      // untriggered is normal for it.
      rec->triggered = true;
      if (!rec->trigger_time) rec->trigger_time = a->trigger_time;
    }
    // The row carries no routing: the alert keeps its channels.
    rec->channel_ids = std::move(a->channel_ids);
    *a = std::move(*rec);
  } else {
    // An id not held locally is a new alert, for instance one created on another device.
    app.alert_store.alerts.push_back(std::move(*rec));
  }
}

void on_alert_deleted(App& app, cloud_event::AlertDeleted& e) {
  std::erase_if(app.alert_store.alerts, [&](const alerts::AlertRecord& a) { return a.id == e.id; });
}

void on_alert_fires_loaded(App& app, cloud_event::AlertFiresLoaded& e) {
  // A failed read is no empty history.
  if (e.error) return;
  // Loaded newest first; the history runs oldest first, as realtime fires are appended.
  std::ranges::reverse(e.fires);
  // Replaces the history as a whole; entries already held are not merged in.
  app.alert_store.recent_triggers = std::move(e.fires);
  alert_queue_log()->info("Hydrated {} recent alert_fires from cloud.", app.alert_store.recent_triggers.size());
}

// The steps run from record to announcement: the fire id is checked, the history extended, the
// alert marked, and only then may the in-app setting or a recent local fire end the call. A fire
// that is not announced is thus still in the history.
void on_alert_fire_inserted(App& app, cloud_event::AlertFireInserted& e) {
  const kit::JsonValue& row = e.row;
  if (!row.is_object()) return;
  const kit::JsonValue* idv = row.find("id");
  if (!idv || !idv->is_string()) return;
  auto fire_id = kit::Uuid::parse(idv->as_string());
  if (!fire_id) return;
  auto& seen = app.alert_engine.seen_fire_ids;
  if (!seen.insert(*fire_id).second) return;
  auto fire = alerts::parse_alert_fire_rows(row, app.clock->now_unix_ms());
  if (!fire) return;
  const kit::JsonValue* sym = row.find("symbol");
  const std::string symbol = sym && sym->is_string() ? sym->as_string() : std::string();
  // Copied, because the alert id and message are still needed below.
  app.alert_store.recent_triggers.push_back(*fire);
  alerts::AlertRecord* a = app.alert_store.find(fire->alert_id);
  // The alert can be missing from the list; its fire is then still recorded and can be announced.
  if (a && !a->auto_reset) {
    a->triggered = true;
    a->trigger_time = app.clock->now_unix_ms();
  }
  if (a && !a->notify_in_app) return;
  if (alerts::echoes_local_fire(app.alert_engine.notices, fire->alert_id, app.clock->now_mono())) return;
  alert_fired_notify(app, *fire_id, fire->alert_id, symbol, fire->message);
}

}  // namespace korvane::app
