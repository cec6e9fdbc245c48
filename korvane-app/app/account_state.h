#pragma once
// Account and cloud state: who is signed in, and the tag that ties a task's results to the
// session it was started under.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/app/cloud_trading_state.h"
#include "korvane-app/app/payload_mirrors.h"
#include "korvane-app/app/realtime_link.h"
#include "korvane-app/auth/auth_state.h"
#include "korvane-app/auth/bootstrap.h"
#include "korvane-app/auth/profile.h"
#include "korvane-app/windows/admin_console/admin_console_state.h"
#include "korvane-core/kit/job.h"

namespace korvane::app {

struct AccountState {
  // Bumped whenever the signed-in user changes; events tagged with an older value are
  // dropped by the pump.
  SessionTag session = 1;
  std::string signup_url;
  // Sign-in: the state and form, the backend client and session storage the flows use, and
  // the cloud bootstrap's progress that the start-up gate shows.
  auth::SignInModel sign_in;
  auth::AuthServices auth;
  auth::BootstrapState bootstrap;
  // The stored session being read from the credential store off the GUI thread; the sign-in
  // state is pending until it is taken.
  std::optional<kit::Job<std::optional<auth::AuthSession>>> stored_session_load;
  // The user whose session expired, whose paper account, alerts and queued operations the
  // terminal still holds: they wait for that user's next sign-in; another user's sign-in
  // forgets them as a sign-out does.
  std::optional<std::string> expired_user_id;
  // The signed-in user's profile row (none until loaded, and after sign-out); the last
  // periodic reload of it.
  std::optional<auth::UserProfile> profile;
  bool profile_loaded = false;
  std::optional<std::chrono::steady_clock::time_point> last_profile_refresh;
  // The Profile window: its open flag, the display-name field and the two click-again
  // confirmations of its destructive buttons (at most one armed).
  bool show_profile_window = false;
  std::string display_name_input;
  bool reset_paper_armed = false;
  bool delete_account_armed = false;
  // The account menu's "Reset workspaces & sign out" asks for a second click.
  bool reset_sign_out_armed = false;
  // The administration console's lists and edit buffers.
  windows::AdminConsoleState admin;
  // The paper account's default account on the server, its loads and the order sync.
  CloudTradingState cloud_trading;
  // The chart templates' and saved themes' tables.
  PayloadMirrors payload_mirrors;
  // The realtime channel's task handle and joined state.
  RealtimeLink realtime;
  // Counts of events dropped by the pump, for the log and tests.
  std::uint64_t stale_events_dropped = 0;
  std::uint64_t unhandled_events_dropped = 0;
};

// A new session generation: results of tasks started before are dropped from now on.
inline void begin_new_session(AccountState& a) { ++a.session; }

}  // namespace korvane::app
