/*
 * Implements the time sources: the real clock is one shared instance built on first use, while the
 * manual clock keeps two settable times behind one mutex.
 */
#include "korvane-core/kit/clock.h"

namespace korvane::kit {

int64_t Clock::now_unix_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now_wall().time_since_epoch()).count();
}

std::shared_ptr<const Clock> system_clock() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

ManualClock::ManualClock(Wall wall_start) : mono_(Mono{} + std::chrono::hours(1)), wall_(wall_start) {}

Clock::Mono ManualClock::now_mono() const {
  std::lock_guard lock(mu_);
  return mono_;
}

Clock::Wall ManualClock::now_wall() const {
  std::lock_guard lock(mu_);
  return wall_;
}

void ManualClock::advance(std::chrono::nanoseconds d) {
  std::lock_guard lock(mu_);
  mono_ += d;
  // The cast drops any part finer than a wall tick; one lock covers both moves.
  wall_ += std::chrono::duration_cast<Wall::duration>(d);
}

void ManualClock::set_wall(Wall w) {
  std::lock_guard lock(mu_);
  wall_ = w;
}

}  // namespace korvane::kit
