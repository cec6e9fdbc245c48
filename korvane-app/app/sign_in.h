#pragma once
// The App's side of signing in: the stored session and the backend client at start-up, the
// sign-in events applied by the pump, sign-out with its reset to a first-start state, account
// deletion, and the cloud bootstrap's progress that the start-up gate waits for.
#include <chrono>
#include <cstdint>
#include <string>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/auth/auth_state.h"
#include "korvane-app/ui/language.h"

namespace korvane::app {

struct App;
struct AppDeps;

// Constructor part: loads the stored session (from the system credential store: starts
// reading it, the sign-in state pending meanwhile), then builds the backend client.
void init_sign_in(App& app, AppDeps& deps);
// Once the stored session has been read: signed in with it, else signed out.
void take_stored_session(App& app);

// Where the sign-in tasks report: the background-event channel, tagged with the current
// session.
auth::AuthEventSink auth_event_sink(const App& app);

// The screen's action, carried out.
void apply_auth_action(App& app, auth::AuthAction action);

// The sign-in's handlers of the cloud events (rows of the pump's handler table).
void on_sign_in_done(App& app, cloud_event::SignInDone& e);
void on_session_refreshed(App& app, cloud_event::SessionRefreshed& e);
void on_password_reset_sent(App& app, cloud_event::PasswordResetSent& e);
void on_session_expired(App& app, cloud_event::SessionExpired& e);
// Ends the held session when the backend refused its access token outright (not "JWT
// expired"): the sign-in screen with its message, local data kept. True when it did.
bool end_refused_session(App& app);
void on_task_failed(App& app, cloud_event::TaskFailed& e);
void on_account_deleted(App& app, cloud_event::AccountDeleted& e);
void on_account_deletion_failed(App& app, cloud_event::AccountDeletionFailed& e);

// Sign-out: logout request, stored session deleted, and everything kept for the signed-in
// user reset (bootstrap progress, status line, theme, local state file).
void sign_out_and_reset(App& app);
// Account deletion: the delete request first; the sign-out follows its success (the pump
// applies AccountDeleted). Without a backend or session it signs out at once.
void delete_account_and_sign_out(App& app);

// Once per sign-in: starts the cloud loads (or marks them done when there is nothing to load).
void spawn_cloud_bootstrap(App& app, std::chrono::steady_clock::time_point now);
bool cloud_bootstrap_complete(const App& app, std::chrono::steady_clock::time_point now);
// Clears the bootstrap's progress and starts it again.
void restart_cloud_bootstrap(App& app, std::chrono::steady_clock::time_point now);

}  // namespace korvane::app
