#include "korvane-app/app/sign_in.h"

#include <spdlog/logger.h>

#include <filesystem>

#include "korvane-app/app/alert_queues.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_account_loads.h"
#include "korvane-app/app/cloud_settings.h"
#include "korvane-app/app/cloud_templates.h"
#include "korvane-app/app/cloud_themes.h"
#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/metrics_snapshots_flow.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/realtime_link.h"
#include "korvane-app/app/scripts_cloud.h"
#include "korvane-app/app/workspaces.h"
#include "korvane-app/auth/bootstrap.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/platform/browser.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/app_state_writer.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {
namespace {

constexpr const char* kAppTarget = "korvane_app::app";

CloudEventPayload to_cloud_event(auth::AuthEvent&& e) {
  return std::visit(
      [](auto&& v) -> CloudEventPayload {
        using E = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<E, auth::auth_event::SignInSucceeded>)
          return cloud_event::SignInDone{auth::session_to_record(v.session)};
        else if constexpr (std::is_same_v<E, auth::auth_event::ResetLinkSent>)
          return cloud_event::PasswordResetSent{};
        else if constexpr (std::is_same_v<E, auth::auth_event::SessionRefreshed>)
          return cloud_event::SessionRefreshed{auth::session_to_record(v.session), v.outside_loop};
        else if constexpr (std::is_same_v<E, auth::auth_event::SessionExpired>)
          return cloud_event::SessionExpired{};
        else if constexpr (std::is_same_v<E, auth::auth_event::Failed>)
          return cloud_event::TaskFailed{std::move(v.message)};
        else if constexpr (std::is_same_v<E, auth::auth_event::AccountDeleted>)
          return cloud_event::AccountDeleted{};
        else
          return cloud_event::AccountDeletionFailed{std::move(v.message)};
      },
      std::move(e));
}

bool has_client(const App& app) { return app.account.auth.client.has_value(); }

// The state file goes together with any save of it still waiting or being written, which
// would otherwise put it back.
void delete_local_app_state(App& app) {
  auto file = app_state_file(app);
  if (!file) return;
  if (app.settings.writer) {
    app.settings.writer->remove_file(*file);
    return;
  }
  state::delete_app_state(*file);
}

// The next person at the machine starts a paper account of their own; the signed-out user's
// comes back from the backend at their next sign-in.
void forget_paper_trading(App& app) {
  windows::PaperTrading& paper = app.paper;
  paper.account = trading::new_paper_account(windows::kPaperStartingBalance);
  paper.replies.clear();
  paper.pending_position_mode.reset();
  paper.metrics_snapshots.clear();
  app.overview.activity = {};
}

// What the next user must not inherit from the previous one: the layout with its link groups,
// pinned symbols and panel settings, the theme, the kept settings sections, the profile, the state file (all
// but the profile go into the settings row the next user uploads); their sign-in routes
// enabled channels afresh and reports presence at once.
void reset_local_state(App& app) {
  reset_workspace_to_default(app);
  app.workspaces.links.panel_link_groups.clear();
  app.workspaces.links.panel_manual_symbols.clear();
  // The panels' own settings and their kinds' defaults (the order book's quantity among them).
  app.workspaces.window_defaults.clear();
  app.workspaces.dom_default_tick_chosen = false;
  app.ui.window_states = {};
  app.ui.theme = ui::default_theme();
  app.settings.kept = {};
  app.settings.kept_for_save.reset();
  app.settings.default_qty_kept.clear();
  app.settings.filters_kept.clear();
  app.settings.lang_kept.clear();
  clear_profile_state(app);
  app.alert_engine.channels_retro_attached = false;
  app.alert_engine.last_presence_heartbeat.reset();
  delete_local_app_state(app);
}

// What belongs to the session alone: its loads, the cloud copies it read, the realtime channel
// and the results of its tasks (dropped from now on).
void end_session_state(App& app) {
  auth::reset_bootstrap(app.account.bootstrap);
  reset_cloud_trading(app);
  app.account.payload_mirrors = PayloadMirrors{};
  stop_realtime(app);
  forget_cloud_settings(app);
  begin_new_session(app.account);
}

// Everything of the user the terminal holds, for a sign-out and for another user's sign-in:
// nobody after them sees, sends or stores any of it.
void forget_user(App& app) {
  end_session_state(app);
  forget_user_alerts(app);
  forget_user_scripts(app);
  forget_paper_trading(app);
  app.account.admin = {};
  app.ui.status_line.reset();
  reset_local_state(app);
}

void apply_session_record(App& app, const Record& record, std::chrono::steady_clock::time_point now) {
  auto session = auth::session_from_record(record);
  if (!session) {
    kit::logger(kAppTarget)->warn("sign-in event with an unreadable session dropped: {}", session.error().to_string());
    return;
  }
  const std::string token = session->access_token;
  // Whose state the terminal holds: the signed-in user's, else that of the user whose session
  // expired (kept for their next sign-in).
  const auth::AuthSession* held = auth::current_session(app.account.sign_in.state);
  std::optional<std::string> owner = std::exchange(app.account.expired_user_id, std::nullopt);
  if (held) owner = held->user.id;
  // Another user's state goes before anything of the new session starts.
  const bool other_user = owner && *owner != session->user.id;
  if (other_user)
    forget_user(app);
  else if (!owner)
    drop_queued_alert_ops(app);
  const auth::SessionChange change =
      auth::apply_session(app.account.sign_in, app.account.auth.storage, std::move(*session));
  // The relay and its REST calls go on with the new token.
  if (app.market->broker_client) relay::broker_rotate_token(*app.market->broker_client, token);
  feed::set_broker_rest_token(token);
  realtime_token_refreshed(app, token);
  if (change.reset_local() && !other_user) {
    // The channel is joined again for the new session.
    stop_realtime(app);
    forget_cloud_settings(app);
    // The signed-in user's layout and settings come from the cloud copy.
    reset_local_state(app);
    // Results of tasks started for the previous session are dropped from now on.
    begin_new_session(app.account);
  }
  if (change.fresh) {
    restart_cloud_bootstrap(app, now);
  } else if (!cloud_bootstrap_complete(app, now)) {
    kit::logger(kAppTarget)->info("session refreshed before cloud bootstrap completed; retrying");
    restart_cloud_bootstrap(app, now);
  }
}

// The user's recent alert fires, for the alerts views' history.
void spawn_recent_alert_fires(App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!s || s->access_token.empty() || !app.account.auth.client || !app.runtime) return;
  app.runtime->spawn(
      hydrate_recent_alert_fires(*app.account.auth.client, s->access_token, s->user.id, app.clock, event_sender(app)),
      "hydrate_recent_alert_fires");
}

}  // namespace

void init_sign_in(App& app, AppDeps& deps) {
  auto& a = app.account;
  a.auth.storage = deps.session_storage ? *deps.session_storage : auth::default_session_storage();
  // The system credential store is asked on a thread of its own: neither the first frame nor
  // a sign-in or sign-out waits on it.
  if (a.auth.storage.store == nullptr && !a.auth.storage.background)
    a.auth.storage = auth::in_background(std::move(a.auth.storage));
  std::optional<auth::AuthSession> stored;
  if (deps.load_session)
    stored = deps.load_session();
  else if (auto load = auth::load_session_in_background(a.auth.storage))
    a.stored_session_load = std::move(*load);
  else
    stored = auth::load_session(a.auth.storage);
  a.auth.client = deps.backend_client ? deps.backend_client() : auth::AuthClient::from_env();
  a.auth.runtime = app.runtime.get();
  a.auth.clock = app.clock;
  a.auth.signup_url = a.signup_url;
  a.auth.open_url = platform::open_url_in_browser;
  a.sign_in = auth::initial_sign_in_model(std::move(stored));
  if (a.stored_session_load) a.sign_in.state = auth::auth_state::Pending{};
}

void take_stored_session(App& app) {
  auto& a = app.account;
  if (!a.stored_session_load || !a.stored_session_load->finished()) return;
  std::optional<auth::AuthSession> stored;
  for (std::optional<auth::AuthSession>& s : a.stored_session_load->take()) stored = std::move(s);
  a.stored_session_load.reset();
  if (!auth::is_pending(a.sign_in.state)) return;
  a.sign_in.state = auth::auth_state::SignedOut{};
  if (!stored) return;
  // As a session stored at start: the relay, started without a token, goes on with its own.
  const std::string token = stored->access_token;
  a.sign_in.state = auth::auth_state::SignedIn{std::move(*stored)};
  if (token.empty()) return;
  if (app.market->broker_client) relay::broker_rotate_token(*app.market->broker_client, token);
  feed::set_broker_rest_token(token);
}

auth::AuthEventSink auth_event_sink(const App& app) {
  return [sender = event_sender(app)](auth::AuthEvent e) mutable { return sender.send(to_cloud_event(std::move(e))); };
}

void apply_auth_action(App& app, auth::AuthAction action) {
  auth::apply_auth_action(app.account.sign_in, app.account.auth, auth_event_sink(app), std::move(action));
}

void on_sign_in_done(App& app, cloud_event::SignInDone& e) {
  apply_session_record(app, e.session, app.clock->now_mono());
}

void on_session_refreshed(App& app, cloud_event::SessionRefreshed& e) {
  apply_session_record(app, e.session, app.clock->now_mono());
  // The loop still holds the refresh token that was just used up; the loading gate starts
  // it again from the new session.
  if (e.outside_loop) auth::end_refresh_loop(app.account.sign_in);
}

void on_password_reset_sent(App& app, cloud_event::PasswordResetSent&) {
  auth::apply_reset_link_sent(app.account.sign_in);
}

void on_session_expired(App& app, cloud_event::SessionExpired&) {
  auto& m = app.account.sign_in;
  if (const auth::AuthSession* s = auth::current_session(m.state)) app.account.expired_user_id = s->user.id;
  auth::apply_session_expired(m, app.account.auth.storage);
  auth::end_refresh_loop(m);
  end_session_state(app);
}

bool end_refused_session(App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  const auto& client = app.account.auth.client;
  if (!s || !client || !client->refused || !client->refused->is(s->access_token)) return false;
  // Signed out by the server: back to the sign-in screen; the local layout and data stay.
  kit::logger(kAppTarget)->warn("the backend refused the session's token; signing in again is needed");
  cloud_event::SessionExpired ended;
  on_session_expired(app, ended);
  return true;
}

void on_task_failed(App& app, cloud_event::TaskFailed& e) {
  // A failed background task does not end a held session: it is reported where it
  // happened, on the status line.
  if (auto report = auth::apply_task_failed(app.account.sign_in, std::move(e.message)))
    set_status_line(app.ui, std::move(*report), app.clock->now_mono());
}

void on_account_deleted(App& app, cloud_event::AccountDeleted&) { sign_out_and_reset(app); }

void on_account_deletion_failed(App& app, cloud_event::AccountDeletionFailed& e) {
  set_status_line(app.ui, "Account deletion failed: " + e.message, app.clock->now_mono());
}

void sign_out_and_reset(App& app) {
  auth::sign_out(app.account.sign_in, app.account.auth);
  forget_user(app);
}

void delete_account_and_sign_out(App& app) {
  if (!auth::start_account_deletion(app.account.sign_in, app.account.auth, auth_event_sink(app)))
    sign_out_and_reset(app);
}

void spawn_cloud_bootstrap(App& app, std::chrono::steady_clock::time_point now) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!s) return;
  // The cloud loads of later modules start here when begin_bootstrap asks for them.
  note_cloud_trading_loaders(app.account.bootstrap);
  note_cloud_settings_loader(app);
  app.account.bootstrap.has_loader[static_cast<std::size_t>(auth::BootstrapLoad::Profile)] = app.runtime != nullptr;
  if (auth::begin_bootstrap(app.account.bootstrap, s, has_client(app), now)) {
    spawn_hydrate_profile(app, *s);
    // This load is the profile's refresh too: the periodic one waits its interval from here.
    app.account.last_profile_refresh = now;
    start_alert_loads(app);
    spawn_recent_alert_fires(app);
    spawn_list_metrics_snapshots(app);
    spawn_fetch_cloud_settings(app);
    spawn_load_chart_templates(app);
    spawn_load_saved_themes(app);
  }
  cloud_trading_bootstrap(app, now);
}

bool cloud_bootstrap_complete(const App& app, std::chrono::steady_clock::time_point now) {
  return auth::bootstrap_complete(app.account.bootstrap, auth::current_session(app.account.sign_in.state),
                                  has_client(app), now);
}

void restart_cloud_bootstrap(App& app, std::chrono::steady_clock::time_point now) {
  auth::reset_bootstrap(app.account.bootstrap);
  reset_cloud_trading(app);
  spawn_cloud_bootstrap(app, now);
}

}  // namespace korvane::app
