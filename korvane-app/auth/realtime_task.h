#pragma once
// The realtime connection task: keeps one websocket to the backend's realtime service open
// while a user is signed in, joins the user's tables, sends heartbeats, hands every frame to
// dispatch_realtime_frame and reconnects after a loss with a growing pause.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "korvane-app/auth/realtime.h"
#include "korvane-core/net/task.h"

namespace korvane::auth {

struct RealtimeStopState;

// The GUI side of the stop signal. stop() wakes the task; dropping the handle stops it too.
class RealtimeStop {
 public:
  RealtimeStop();
  ~RealtimeStop();
  RealtimeStop(RealtimeStop&&) noexcept;
  RealtimeStop& operator=(RealtimeStop&&) noexcept;
  RealtimeStop(const RealtimeStop&) = delete;
  RealtimeStop& operator=(const RealtimeStop&) = delete;

  void stop();
  // The task's side.
  std::shared_ptr<RealtimeStopState> state() const { return state_; }

 private:
  std::shared_ptr<RealtimeStopState> state_;
};

// The session's current access token. A refresh stores the new token here, so every rejoin
// after a reconnect sends a token that is still valid.
class RealtimeToken {
 public:
  explicit RealtimeToken(std::string token) : token_(std::move(token)) {}
  void set(std::string token) {
    std::lock_guard lk(mu_);
    token_ = std::move(token);
  }
  std::string get() const {
    std::lock_guard lk(mu_);
    return token_;
  }

 private:
  mutable std::mutex mu_;
  std::string token_;
};

struct RealtimeTiming {
  // Back-off pauses and heartbeat intervals go through here (tests make time pass at once).
  std::function<net::Task<void>(std::chrono::milliseconds)> sleep;
  std::chrono::milliseconds heartbeat{30000};
  static RealtimeTiming standard();
};

inline constexpr int kRealtimeBackoffMaxSeconds = 30;

struct RealtimeInputs {
  std::string base_url;
  std::string anon_key;
  std::string user_id;
  std::shared_ptr<RealtimeToken> token;
  RealtimeEventFn emit;
  std::shared_ptr<RealtimeStopState> stop;
  RealtimeTiming timing = RealtimeTiming::standard();
};

// Spawns realtime_task detached on its own strand of the runtime.
void spawn_realtime_task(net::Runtime& runtime, RealtimeInputs inputs);

}  // namespace korvane::auth
