#pragma once
// Wakes a task's single wait from any of its sources; a notify that comes before the wait is
// kept, so no wake-up is lost. `arm` is what net::wait_for_wake takes: false means "ready now".
#include <functional>
#include <mutex>
#include <utility>

namespace korvane::net {

struct WakeSignal {
  std::mutex mu;
  bool pending = false;
  std::function<void()> waiter;

  void notify() {
    std::function<void()> w;
    {
      std::lock_guard lk(mu);
      pending = true;
      w = std::exchange(waiter, nullptr);
    }
    if (w) w();
  }
  bool arm(std::function<void()> w) {
    std::lock_guard lk(mu);
    if (pending) {
      pending = false;
      return false;
    }
    waiter = std::move(w);
    return true;
  }
};

}  // namespace korvane::net
