/*
 * Loads the signed-in user's profile and writes a few account rows to the backend. The per-frame
 * refresh starts a load on the runtime, the load sends its result as an event, and the event
 * handler stores the profile, from which the next refresh takes the administrator flag. The
 * position-mode and consent writes are tasks of their own that report nothing back to the App.
 * Sign-out clears the state, which also lets the next user's load start at once.
 */
#include "korvane-app/app/profile_flow.h"

#include <spdlog/logger.h>

#include <utility>

#include "korvane-app/app/app.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"

namespace korvane::app {

namespace {

constexpr const char* kProfileLogTarget = "korvane_app::app";

// Arguments are taken by value because the task outlives the call that spawned it, and the session
// may be replaced meanwhile.
net::Task<void> hydrate_profile(EventSender tx, auth::AuthClient client, auth::AuthSession session) {
  // The id goes into the filter as one value: reserved characters cannot add filters.
  std::string query = kit::row_select<auth::UserProfile>({"suspended", "suspended_reason"}) + "&id=eq." +
                      kit::percent_encode(session.user.id);
  auto reply = co_await auth::rest_select(client, session.access_token, "profiles", std::move(query));
  std::string failure;
  std::optional<auth::UserProfile> loaded;
  if (!reply) {
    failure = reply.error().display();
  } else if (auto rows = auth::read_rows<auth::UserProfile>(*reply); !rows) {
    failure = rows.error().to_string();
  } else if (rows->empty()) {
    failure = "no profile row";
  } else {
    loaded = std::move(rows->back());
  }
  // A failed request, unreadable rows and an empty result all end here: the reason is logged and a
  // fallback built from the session's id and e-mail is sent instead, so each load that runs to its
  // end sends one event.
  if (!loaded) {
    kit::logger(kProfileLogTarget)->warn("hydrate_profile: {}", failure);
    loaded = auth::fallback_profile(session.user.id, session.user.email);
  }
  tx.send(cloud_event::ProfileLoaded{auth::profile_to_record(*loaded)});
}

// The outcome is only logged. The pending change was already taken out of the App, so a failed
// PATCH is not repeated from here.
net::Task<void> push_position_mode_task(auth::AuthClient client, std::string access_token, std::string path,
                                        kit::JsonValue body, std::string name) {
  auto op = auth::rest_patch(client, std::move(access_token), std::move(path), std::move(body));
  auto r = co_await std::move(op);
  if (r)
    kit::logger(kProfileLogTarget)->info("position_mode -> {} (pushed)", name);
  else
    kit::logger(kProfileLogTarget)->warn("PATCH accounts.position_mode: {}", r.error().display());
}

net::Task<void> record_consent(auth::AuthClient client, std::string access_token, kit::Uuid owner, std::string kind) {
  // Wall-clock milliseconds since the Unix epoch, read when the task runs.
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  kit::JsonValue row = kit::JsonValue::object();
  row.set("owner", kit::JsonValue(owner.to_string()));
  row.set("kind", kit::JsonValue(std::move(kind)));
  row.set("version", kit::JsonValue(kConsentVersion));
  row.set("accepted_at", kit::JsonValue::from_i64(now_ms));
  auto op = auth::rest_upsert(client, std::move(access_token), "user_consents", std::move(row));
  (void)co_await std::move(op);
}

}  // namespace

void spawn_record_consent(App& app, std::string_view kind) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  const auto& client = app.account.auth.client;
  if (!client || !s || !app.runtime) return;
  auto owner = kit::Uuid::parse(s->user.id);
  if (!owner) return;
  app.runtime->spawn(record_consent(*client, s->access_token, *owner, std::string(kind)), "record consent");
}

void push_pending_position_mode(App& app, const std::optional<kit::Uuid>& account_id) {
  // Taken before any check, so each return below drops the change and a later frame cannot send it
  // to a different account.
  const std::optional<trading::PositionMode> mode = std::exchange(app.paper.pending_position_mode, std::nullopt);
  if (!mode) return;
  if (!account_id) {
    kit::logger(kProfileLogTarget)->warn("position_mode change pending with no active account; dropping");
    return;
  }
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  const auto& client = app.account.auth.client;
  if (!client || !s || s->access_token.empty() || !app.runtime) return;
  // For Hedged the request is a PATCH of accounts?id=eq.<account id> with the body
  // {"position_mode":"Hedged"}. Any other mode goes out as "Netted".
  const std::string name = *mode == trading::PositionMode::Hedged ? "Hedged" : "Netted";
  kit::JsonValue body = kit::JsonValue::object();
  body.set("position_mode", kit::JsonValue(name));
  app.runtime->spawn(push_position_mode_task(*client, s->access_token, "accounts?id=eq." + account_id->to_string(),
                                             std::move(body), name),
                     "push position mode");
}

void spawn_hydrate_profile(App& app, const auth::AuthSession& session) {
  const auto& client = app.account.auth.client;
  if (!client || session.access_token.empty() || !app.runtime) return;
  app.runtime->spawn(hydrate_profile(event_sender(app), *client, session), "hydrate profile");
}

void refresh_profile_periodically(App& app, std::chrono::steady_clock::time_point now) {
  AccountState& a = app.account;
  // Runs before the interval check, so a profile that was just loaded or cleared shows in the flag
  // on the next call and not up to a minute later.
  app.paper.is_admin = auth::profile_is_admin(a.profile);
  // No stamp means no load yet, so the first call goes on. With a stamp at 100 s, a call at 159 s
  // returns and one at 160 s loads.
  if (a.last_profile_refresh && now - *a.last_profile_refresh < kProfileRefreshInterval) return;
  const auth::AuthSession* s = auth::current_session(a.sign_in.state);
  if (!s || s->access_token.empty() || auth::is_offline(*s)) return;
  // Stamped when the load starts, not when it ends: a slow or failed load is not started again on
  // every frame. The session check comes first, so waiting for a usable session does not use up
  // the interval.
  a.last_profile_refresh = now;
  spawn_hydrate_profile(app, *s);
}

// A record that does not read or belongs to another user leaves the current profile in place.
// Otherwise the bootstrap's profile step is marked done, which a fallback profile can do too, so a
// failed request need not hold it up.
void on_profile_loaded(App& app, cloud_event::ProfileLoaded& e) {
  auto profile = auth::profile_from_record(e.profile);
  if (!profile) return;
  // A load started for another user (a sign-out and sign-in in between) is not theirs.
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!s) return;
  if (auto id = kit::Uuid::parse(s->user.id); id && *id != profile->id) return;
  kit::logger(kProfileLogTarget)->info("Profile loaded: role={}", profile->role);
  app.account.profile = std::move(*profile);
  app.account.profile_loaded = true;
  app.account.bootstrap.mark_done(auth::BootstrapLoad::Profile);
}

std::string metadata_display_name(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  // The metadata is free-form JSON, so its type is checked before the lookup and the value's type
  // before it is read.
  if (!s || !s->user.user_metadata.is_object()) return {};
  const kit::JsonValue* name = s->user.user_metadata.find("display_name");
  return name && name->is_string() ? name->as_string() : std::string();
}

// Dropping the refresh stamp makes the next session load its profile without waiting out the
// minute. The armed flags are cleared so that none carries over to the next user, and the
// administrator flag goes at once instead of at the next refresh.
void clear_profile_state(App& app) {
  AccountState& a = app.account;
  a.profile.reset();
  a.profile_loaded = false;
  a.last_profile_refresh.reset();
  a.show_profile_window = false;
  a.reset_paper_armed = false;
  a.delete_account_armed = false;
  a.reset_sign_out_armed = false;
  app.paper.is_admin = false;
}

}  // namespace korvane::app
