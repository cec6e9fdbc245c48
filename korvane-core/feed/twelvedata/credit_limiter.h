#pragma once
// The per-minute credit budget shared by every vendor REST request, and the retry policy
// under which each request runs its attempts.
#include "korvane-core/feed/twelvedata/vendor_error.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/task.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korvane::twelvedata {

// Clock and sleep of the vendor client. Tests pass a manual clock whose sleep only advances
// it, so minutes of back-off and credit waits run instantly.
struct TimeSource {
  std::shared_ptr<const kit::Clock> clock;
  std::function<net::Task<void>(std::chrono::nanoseconds)> sleep;
};

TimeSource real_time_source();
TimeSource manual_time_source(std::shared_ptr<kit::ManualClock> clock);

class CreditLimiter {
 public:
  CreditLimiter(std::uint32_t capacity, std::shared_ptr<const kit::Clock> clock);

  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t credits_left() const;
  kit::Clock::Mono window_start() const;

  // Takes `cost` (already clamped) when the window holds it and returns nothing; otherwise
  // takes nothing and returns how long to sleep before looking again.
  std::optional<std::chrono::nanoseconds> try_take(std::uint32_t cost);
  std::uint32_t clamp_cost(std::uint32_t cost) const;

 private:
  mutable std::mutex mu_;
  kit::Clock::Mono window_start_;
  std::uint32_t credits_left_;
  const std::uint32_t capacity_;
  std::shared_ptr<const kit::Clock> clock_;
};

// Waits until the credits are taken; never fails. Cancelling a waiter takes nothing.
net::Task<void> acquire_credits(std::shared_ptr<CreditLimiter> limiter, std::uint32_t cost, TimeSource time);

inline constexpr int kRetryAttempts = 5;
inline constexpr std::chrono::milliseconds kRetryFirstPause{500};
inline constexpr std::chrono::seconds kRetryLongestPause{60};

using AttemptResult = std::expected<std::string, TwelvedataError>;
using AttemptFn = std::function<net::Task<AttemptResult>()>;

// At most five attempts with pauses 0.5 s, 1 s, 2 s, 4 s; a final error returns at once.
net::Task<AttemptResult> retry_with_backoff(AttemptFn attempt, std::function<bool(const TwelvedataError&)> is_final,
                                            TimeSource time);

}  // namespace korvane::twelvedata
