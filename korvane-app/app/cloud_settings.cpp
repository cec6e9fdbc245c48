/*
 * Moves the user's settings between the app state and one backend row. The tick either starts a
 * read or, once the row counts as read, spawns an upload of a fresh snapshot. The read runs as a
 * task and reports through an event, and on_settings_loaded turns that event into state changes.
 * The flags in app.settings tie these steps together: a successful answer opens the way for
 * uploads, and forget_cloud_settings closes it again. Failures are logged and never reach the
 * caller.
 */
#include "korvane-app/app/cloud_settings.h"

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

auto cloud_settings_log() { return kit::logger("korvane_app::app"); }

// The session a write may use: a configured backend and a real, non-empty token.
const auth::AuthSession* cloud_settings_session(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!s || !app.account.auth.client || !app.runtime || auth::is_offline(*s) || s->access_token.empty()) return nullptr;
  return s;
}

net::Task<auth::BackendResult<void>> upload_user_settings(auth::AuthClient client, auth::AuthSession session,
                                                          state::SettingsSnapshot snapshot) {
  auto op = auth::rest_upsert(std::move(client), session.access_token, "user_settings",
                              user_settings_body(snapshot, session.user.id), kMaxSettingsUploadBytes);
  co_return co_await std::move(op);
}

// The flag at_exit only picks the log text. A failed upload is not repeated here; a later tick
// sends a whole new snapshot anyway.
net::Task<void> settings_upload_task(auth::AuthClient client, auth::AuthSession session,
                                     state::SettingsSnapshot snapshot, bool at_exit) {
  auto op = upload_user_settings(std::move(client), std::move(session), std::move(snapshot));
  auto r = co_await std::move(op);
  if (!r && at_exit) cloud_settings_log()->warn("settings exit-sync: {}", r.error().display());
  if (!r && !at_exit) cloud_settings_log()->warn("periodic settings sync: {}", r.error().display());
}

net::Task<void> fetch_cloud_settings(auth::AuthClient client, auth::AuthSession session, EventSender sender) {
  auto op = auth::rest_select(std::move(client), session.access_token, "user_settings",
                              user_settings_query(session.user.id), kMaxSettingsReadBytes);
  auto body = co_await std::move(op);
  // The event has three outcomes: an error, a row in snapshot, or neither, which means the user
  // has no row yet. on_settings_loaded tells them apart in that order.
  cloud_event::SettingsLoaded ev;
  if (!body) {
    ev.error = body.error().display();
  } else if (auto parsed = kit::parse_json(*body); !parsed || !parsed->is_array()) {
    ev.error = auth::BackendError::server(parsed ? std::string("expected an array of settings rows")
                                                 : parsed.error().to_string())
                   .display();
  } else if (parsed->size() == 0) {
    cloud_settings_log()->info("No cloud settings yet \u2014 first login (defaults preserved)");
  } else {
    // The row must become a value of its own, because the temporary tree ends with this statement.
    kit::JsonValue row = std::move(std::move(*parsed).to_tree().items()[0]);
    // This parse only checks the row and feeds the log line. The event carries the row itself, and
    // on_settings_loaded parses it again.
    auto snapshot = state::parse_settings_snapshot(row, kit::JsonSource::Tree);
    if (!snapshot) {
      ev.error = auth::BackendError::server(snapshot.error().to_string()).display();
    } else {
      cloud_settings_log()->info("Cloud settings hydrated: theme={}, panels={}, charts={}", snapshot->theme.has_value(),
                                 snapshot->panel_settings.has_value(), snapshot->charts.has_value());
      ev.snapshot = std::move(row);
    }
  }
  if (ev.error) cloud_settings_log()->warn("Hydrate settings: {}", *ev.error);
  (void)sender.send(std::move(ev));
}

}  // namespace

// The limit fits the reader, which takes element 0 of the answer. For the id "u1" the query ends
// in "&user_id=eq.u1&limit=1".
std::string user_settings_query(std::string_view user_id) {
  // The load reads back the version and the first seven sections only.
  return kit::row_select<state::SettingsSnapshot>({"keybinds", "window_geometries", "screener", "news"}) +
         "&user_id=eq." + std::string(user_id) + "&limit=1";
}

kit::JsonValue user_settings_body(const state::SettingsSnapshot& snapshot, std::string_view user_id) {
  kit::JsonValue body = state::settings_snapshot_to_value(snapshot);
  if (body.is_object()) body.set("user_id", kit::JsonValue(user_id));
  return body;
}

// Without a runtime no read can start, so nothing would ever mark this load as done.
void note_cloud_settings_loader(App& app) {
  app.account.bootstrap.has_loader[static_cast<std::size_t>(auth::BootstrapLoad::Settings)] = app.runtime != nullptr;
}

void spawn_fetch_cloud_settings(App& app) {
  const auth::AuthSession* s = cloud_settings_session(app);
  if (!s) return;
  auto& st = app.settings;
  // Set before the spawn so that the next tick does not start a second read; on_settings_loaded
  // clears it.
  st.cloud_fetch_in_flight = true;
  st.cloud_fetch_retry_at.reset();
  app.runtime->spawn(fetch_cloud_settings(*app.account.auth.client, *s, event_sender(app)), "fetch_cloud_settings");
}

void cloud_settings_tick(App& app, std::chrono::steady_clock::time_point now) {
  const auth::AuthSession* s = cloud_settings_session(app);
  if (!s) return;
  auto& st = app.settings;
  if (!st.cloud_row_read) {
    // Until the row is read, an upload would overwrite it with whatever this machine holds.
    if (!st.cloud_fetch_in_flight && (!st.cloud_fetch_retry_at || now >= *st.cloud_fetch_retry_at))
      spawn_fetch_cloud_settings(app);
    return;
  }
  // The snapshot is built here, before the task starts, so the task never touches the app state.
  app.runtime->spawn(settings_upload_task(*app.account.auth.client, *s, build_settings_snapshot(app), false),
                     "settings_upload");
}

bool settings_exit_sync_due(const App& app) {
  return cloud_settings_session(app) != nullptr && app.settings.cloud_row_read;
}

void settings_exit_sync(App& app, const state::SettingsSnapshot& snapshot) {
  // The conditions of settings_exit_sync_due are tested again, so a call without that check does
  // nothing when no upload is due.
  const auth::AuthSession* s = cloud_settings_session(app);
  if (!s || !app.settings.cloud_row_read) return;
  (void)net::block_on(*app.runtime, settings_upload_task(*app.account.auth.client, *s, snapshot, true));
}

void forget_cloud_settings(App& app) {
  auto& st = app.settings;
  st.cloud_row_read = false;
  // While this flag is set the tick starts no read, and a pending retry time would delay one.
  // Clearing both lets the next tick with a usable session read at once.
  st.cloud_fetch_in_flight = false;
  st.cloud_fetch_retry_at.reset();
  st.applied_saved_at_ms.reset();
}

void on_settings_loaded(App& app, cloud_event::SettingsLoaded& e) {
  auto& st = app.settings;
  st.cloud_fetch_in_flight = false;
  // The loading screen does not wait for a backend that cannot answer; the read is retried
  // and uploads stay off until it succeeds.
  app.account.bootstrap.mark_done(auth::BootstrapLoad::Settings);
  if (e.error) {
    // With a wait of 15 seconds, a failure at 100 s sets the retry to 115 s: a tick at 110 s does
    // nothing, one at 115 s reads again.
    st.cloud_fetch_retry_at = app.clock->now_mono() + kSettingsFetchRetry;
    return;
  }
  // Set before the null test, so that an empty answer counts as read too. Otherwise a new user
  // would be read again on every tick and never uploaded.
  st.cloud_row_read = true;
  if (e.snapshot.is_null()) return;  // no row yet: the local settings stay and are uploaded
  auto snapshot = state::parse_settings_snapshot(std::move(e.snapshot), kit::JsonSource::Tree);
  if (!snapshot) return;  // read on the task already
  apply_cloud_settings(app, std::move(*snapshot));
}

}  // namespace korvane::app
