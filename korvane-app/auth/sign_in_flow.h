#pragma once
// The signed-in state and every request that changes it: sign-in with e-mail and password,
// the password-reset link, the token refresh loop, sign-out and account deletion. GUI-thread
// functions work on a SignInModel; the requests run as tasks that report AuthEvents.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/session.h"
#include "korvane-core/net/runtime.h"

namespace korvane::kit {
class Clock;
}

namespace korvane::auth {

// --- state --------------------------------------------------------------------------

namespace auth_state {
struct SignedOut {};
struct Pending {};
struct SignedIn { AuthSession session; };
struct Failed { std::string message; };
}  // namespace auth_state
using AuthState = std::variant<auth_state::SignedOut, auth_state::Pending, auth_state::SignedIn, auth_state::Failed>;

inline bool is_signed_in(const AuthState& s) { return std::holds_alternative<auth_state::SignedIn>(s); }
inline bool is_pending(const AuthState& s) { return std::holds_alternative<auth_state::Pending>(s); }
const AuthSession* current_session(const AuthState& s);

// The sign-in form; survives sign-out so the e-mail stays filled in.
struct AuthForm {
  std::string email;
  std::string password;
  std::optional<std::string> message;
  bool forgot_mode = false;
  bool show_password = false;
};

struct SignInModel {
  AuthState state = auth_state::SignedOut{};
  AuthForm form;
  bool refresh_in_flight = false;
  net::TaskHandle refresh_task;  // the running refresh loop; cancelled at sign-out
};

// What the sign-in screen asks for in one frame.
namespace auth_action {
struct SignIn { std::string email; std::string password; };
struct SendResetLink { std::string email; };
struct OpenSignUp {};
struct ContinueOffline {};
}  // namespace auth_action
using AuthAction =
    std::variant<auth_action::SignIn, auth_action::SendResetLink, auth_action::OpenSignUp, auth_action::ContinueOffline>;

// --- background events ----------------------------------------------------------------

namespace auth_event {
struct SignInSucceeded { AuthSession session; };
struct ResetLinkSent {};
struct SessionRefreshed { AuthSession session; };
struct SessionExpired {};
struct Failed { std::string message; };          // shown on the sign-in screen
struct AccountDeleted {};
struct AccountDeletionFailed { std::string message; };
}  // namespace auth_event
using AuthEvent = std::variant<auth_event::SignInSucceeded, auth_event::ResetLinkSent, auth_event::SessionRefreshed,
                               auth_event::SessionExpired, auth_event::Failed, auth_event::AccountDeleted,
                               auth_event::AccountDeletionFailed>;
// Delivers one event; false when the receiving side is gone (the application is closing).
using AuthEventSink = std::function<bool(AuthEvent)>;

// --- texts ------------------------------------------------------------------------------

inline constexpr std::string_view kIncorrectCredentials = "Incorrect email or password.";
inline constexpr std::string_view kSessionExpired = "Session expired \u2014 please sign in again.";
inline constexpr std::string_view kResetLinkSent = "Reset link sent \u2014 check your inbox.";
inline constexpr std::string_view kBackendNotConfigured = "SUPABASE_URL / SUPABASE_ANON_KEY not set in .env.";

// --- services -------------------------------------------------------------------------

// Waits of the refresh loop. A refusal of the session ends it; any other failure is retried
// after `retry_first`, doubling up to `retry_max`.
struct RefreshPolicy {
  std::chrono::seconds lead{300};
  std::chrono::milliseconds retry_first{5'000};
  std::chrono::milliseconds retry_max{300'000};
  // Least pause between two refreshes, so a clock far ahead of the server's cannot make the
  // loop refresh back to back.
  std::chrono::milliseconds min_pause{30'000};
};

struct AuthServices {
  std::optional<AuthClient> client;  // none: the backend is not configured
  net::Runtime* runtime = nullptr;
  SessionStorage storage;
  std::shared_ptr<const kit::Clock> clock;  // null: the system clock
  RefreshPolicy refresh;
  std::string signup_url;
  // Opens a URL in the system browser; an error text on failure.
  std::function<std::expected<void, std::string>(const std::string&)> open_url;
};

// The sign-up page when KORVANE_SIGNUP_URL is unset or blank.
inline constexpr std::string_view kDefaultSignupUrl = "https://korvane.app/signup";
// KORVANE_SIGNUP_URL trimmed, else the default.
std::string signup_url_from_env();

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
// Starts the account deletion when a session and a client exist; false when there is nothing
// to delete remotely (the caller signs out at once).
bool start_account_deletion(const SignInModel& m, const AuthServices& services, const AuthEventSink& sink);

}  // namespace korvane::auth
