#pragma once
// The requests that change the signed-in state: sign-in with e-mail and password, the
// password-reset link, the token refresh loop, sign-out and account deletion. GUI-thread
// functions work on a SignInModel; the requests run as tasks that report AuthEvents.
#include <functional>
#include <optional>
#include <string>

#include "korvane-app/auth/auth_state.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-core/net/runtime.h"

namespace korvane::auth {

// --- tasks ----------------------------------------------------------------------------

net::Task<void> sign_in_with_password(AuthClient client, std::shared_ptr<const kit::Clock> clock, std::string email,
                                      std::string password, AuthEventSink sink);
net::Task<void> request_password_reset(AuthClient client, std::string email, AuthEventSink sink);
net::Task<void> refresh_session(AuthClient client, std::shared_ptr<const kit::Clock> clock, RefreshPolicy policy,
                                AuthSession session, AuthEventSink sink);
net::Task<void> logout_request(AuthClient client, std::string access_token);
net::Task<void> delete_account(AuthClient client, std::string access_token, AuthEventSink sink);

// True when a refresh failure means the session itself was refused (and must end).
bool refresh_refused(const BackendError& e);
// True when the backend refused a call because its access token has expired ("JWT expired").
bool token_expired(const BackendError& e);

// A backend call made with the given access token (a REST operation of backend_client.h).
template <class T>
using TokenCall = std::function<net::Task<BackendResult<T>>(AuthClient client, std::string access_token)>;

// Makes `call` with the session's access token. When the backend answers that the token has
// expired, the session is refreshed once (reported as SessionRefreshed, outside the refresh
// loop) and the call made again with the new token. A refused refresh ends the session
// (SessionExpired); any other failure of the refresh gives the call's first error.
net::Task<BackendResult<std::string>> call_with_session(AuthClient client, std::shared_ptr<const kit::Clock> clock,
                                                        AuthSession session, AuthEventSink sink,
                                                        TokenCall<std::string> call);
net::Task<BackendResult<void>> call_with_session(AuthClient client, std::shared_ptr<const kit::Clock> clock,
                                                 AuthSession session, AuthEventSink sink, TokenCall<void> call);

// --- GUI-thread operations ------------------------------------------------------------

// The initial state: SignedIn with the stored session, else SignedOut.
SignInModel initial_sign_in_model(std::optional<AuthSession> stored);

void apply_auth_action(SignInModel& m, const AuthServices& services, const AuthEventSink& sink, AuthAction action);
// Starts the refresh loop once per signed-in session (not for the offline placeholder).
void spawn_session_refresh(SignInModel& m, const AuthServices& services, const AuthEventSink& sink);

// A session delivered by sign-in or refresh: stored, made current, the form's password and
// message cleared. The caller resets what the flags ask for.
struct SessionChange {
  bool fresh = false;         // no session was held before
  bool other_user = false;    // a session of another user was held
  bool reset_local() const { return fresh || other_user; }
};
SessionChange apply_session(SignInModel& m, const SessionStorage& storage, AuthSession session);
void apply_session_expired(SignInModel& m, const SessionStorage& storage);
void apply_reset_link_sent(SignInModel& m);
// A failure reported by a task. While a session is held it stays (only a refusal of the
// session ends it): the text is given back for the status line. Otherwise the sign-in screen
// shows it.
std::optional<std::string> apply_task_failed(SignInModel& m, std::string message);

// Sign-out's own part: logout request, stored session deleted, SignedOut, refresh loop ended.
void sign_out(SignInModel& m, const AuthServices& services);
// Cancels the running refresh loop and clears `refresh_in_flight`.
void end_refresh_loop(SignInModel& m);
// Starts the account deletion when a session and a client exist; false when there is nothing
// to delete remotely (the caller signs out at once).
bool start_account_deletion(const SignInModel& m, const AuthServices& services, const AuthEventSink& sink);

}  // namespace korvane::auth
