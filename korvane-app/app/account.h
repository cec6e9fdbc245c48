#pragma once
// Account and cloud state: who is signed in, and the tag that ties a task's results to the
// session it was started under.
#include <cstdint>
#include <string>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/app/realtime_link.h"
#include "korvane-app/auth/auth_state.h"
#include "korvane-app/auth/bootstrap.h"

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
  // The realtime channel's task handle and joined state.
  RealtimeLink realtime;
  // Counts of events dropped by the pump, for the log and tests.
  std::uint64_t stale_events_dropped = 0;
  std::uint64_t unhandled_events_dropped = 0;
};

// A new session generation: results of tasks started before are dropped from now on.
inline void begin_new_session(AccountState& a) { ++a.session; }

}  // namespace korvane::app
