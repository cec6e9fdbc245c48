#pragma once
// The cloud bootstrap's progress as the start-up gate reads it: six load flags that the
// loads set as their results land. Loads this build does not have count as done when the
// bootstrap starts, so the gate waits only for work that is really under way.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "korvane-app/auth/session.h"

namespace korvane::auth {

enum class BootstrapLoad : std::size_t { Settings, Profile, Account, WorkingOrders, Positions, ClosedTrades };
inline constexpr std::size_t kBootstrapLoadCount = 6;

struct BootstrapState {
  bool started = false;
  std::optional<std::chrono::steady_clock::time_point> started_at;
  std::array<bool, kBootstrapLoadCount> done{};
  // Which loads exist in this build (set by the modules that run them).
  std::array<bool, kBootstrapLoadCount> has_loader{};

  bool is_done(BootstrapLoad l) const { return done[static_cast<std::size_t>(l)]; }
  void mark_done(BootstrapLoad l) { done[static_cast<std::size_t>(l)] = true; }
};

inline constexpr std::chrono::seconds kClosedTradesPatience{5};

// Nothing to load: no session, no backend client, the offline placeholder or no token.
bool bootstrap_needs_nothing(const AuthSession* session, bool has_client);

// Clears the started mark and the flags (fresh sign-in, early refresh, sign-out).
void reset_bootstrap(BootstrapState& b);

// Once per sign-in: marks the start (or everything done when there is nothing to load).
// Returns true when the caller must start the loads now.
bool begin_bootstrap(BootstrapState& b, const AuthSession* session, bool has_client,
                     std::chrono::steady_clock::time_point now);

bool bootstrap_complete(const BootstrapState& b, const AuthSession* session, bool has_client,
                        std::chrono::steady_clock::time_point now);

}  // namespace korvane::auth
