#pragma once
// Injectable time source for every timer, back-off and throttle, so tests advance
// time instead of sleeping.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace korvane::kit {

class Clock {
 public:
  using Mono = std::chrono::steady_clock::time_point;
  using Wall = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual Mono now_mono() const = 0;
  virtual Wall now_wall() const = 0;
  int64_t now_unix_ms() const;
};

class SystemClock final : public Clock {
 public:
  Mono now_mono() const override { return std::chrono::steady_clock::now(); }
  Wall now_wall() const override { return std::chrono::system_clock::now(); }
};

// The process-wide real clock.
std::shared_ptr<const Clock> system_clock();

// Moves only when told; thread-safe.
class ManualClock final : public Clock {
 public:
  // Starts at an arbitrary monotonic origin and at the given wall time.
  explicit ManualClock(Wall wall_start = Wall{std::chrono::milliseconds{1'700'000'000'000}});
  Mono now_mono() const override;
  Wall now_wall() const override;
  void advance(std::chrono::nanoseconds d);  // both clocks
  void set_wall(Wall w);                     // wall only (clock jumps)

 private:
  mutable std::mutex mu_;
  Mono mono_;
  Wall wall_;
};

}  // namespace korvane::kit
