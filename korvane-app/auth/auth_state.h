#pragma once
// The signed-in state, the sign-in form, what the sign-in screen asks for, the events of the
// sign-in tasks and the services the flows use. No network headers: the application object
// holds these.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "korvane-app/auth/auth_client.h"
#include "korvane-app/auth/session.h"

namespace korvane::kit {
class Clock;
}
namespace korvane::net {
class Runtime;
class TaskHandle;
}  // namespace korvane::net

namespace korvane::auth {

// --- state --------------------------------------------------------------------------

namespace auth_state {
struct SignedOut {};
struct Pending {};
struct SignedIn {
  AuthSession session;
};
struct Failed {
  std::string message;
};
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
  std::shared_ptr<net::TaskHandle> refresh_task;  // the running refresh loop; cancelled at sign-out
};

// What the sign-in screen asks for in one frame.
namespace auth_action {
struct SignIn {
  std::string email;
  std::string password;
};
struct SendResetLink {
  std::string email;
};
struct OpenSignUp {};
struct ContinueOffline {};
}  // namespace auth_action
using AuthAction = std::variant<auth_action::SignIn, auth_action::SendResetLink, auth_action::OpenSignUp,
                                auth_action::ContinueOffline>;

// --- background events ----------------------------------------------------------------

namespace auth_event {
struct SignInSucceeded {
  AuthSession session;
};
struct ResetLinkSent {};
struct SessionRefreshed {
  AuthSession session;
  bool outside_loop = false;  // refreshed by a call, not the refresh loop: the loop restarts with it
};
struct SessionExpired {};
struct Failed {
  std::string message;
};  // shown on the sign-in screen
struct AccountDeleted {};
struct AccountDeletionFailed {
  std::string message;
};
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

}  // namespace korvane::auth
