/*
 * Tracks one sign-in's bootstrap: begin_bootstrap runs once and says whether to start the loads,
 * and bootstrap_complete reads the same BootstrapState until the flags are set. reset_bootstrap
 * must come before another begin, and it keeps has_loader.
 */
#include "korvane-app/auth/bootstrap.h"

namespace korvane::auth {

bool bootstrap_needs_nothing(const AuthSession* session, bool has_client) {
  return !session || !has_client || is_offline(*session) || session->access_token.empty();
}

void reset_bootstrap(BootstrapState& b) {
  b.started = false;
  b.started_at.reset();
  b.done = {};
}

bool begin_bootstrap(BootstrapState& b, const AuthSession* session, bool has_client,
                     std::chrono::steady_clock::time_point now) {
  if (b.started) return false;
  b.started = true;
  b.started_at = now;
  if (bootstrap_needs_nothing(session, has_client)) {
    b.done.fill(true);
    return false;
  }
  for (std::size_t i = 0; i < kBootstrapLoadCount; ++i)
    if (!b.has_loader[i]) b.done[i] = true;
  return true;
}

bool bootstrap_complete(const BootstrapState& b, const AuthSession* session, bool has_client,
                        std::chrono::steady_clock::time_point now) {
  if (bootstrap_needs_nothing(session, has_client)) return true;
  if (!b.started) return false;
  // The bound i + 1 leaves out ClosedTrades, the last of the six: indexes 0 to 4 must be done,
  // while index 5 holds the gate for five seconds after started_at at most.
  for (std::size_t i = 0; i + 1 < kBootstrapLoadCount; ++i)
    if (!b.done[i]) return false;
  if (b.is_done(BootstrapLoad::ClosedTrades)) return true;
  return b.started_at && now - *b.started_at > kClosedTradesPatience;
}

}  // namespace korvane::auth
