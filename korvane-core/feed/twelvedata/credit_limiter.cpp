#include "korvane-core/feed/twelvedata/credit_limiter.h"

#include "korvane-core/net/runtime.h"

#include <algorithm>
#include <limits>

namespace korvane::twelvedata {

using namespace std::chrono_literals;

TimeSource real_time_source() {
  return {kit::system_clock(), [](std::chrono::nanoseconds d) { return net::sleep_for(d); }};
}

namespace {
net::Task<void> advance_manual(std::shared_ptr<kit::ManualClock> clock, std::chrono::nanoseconds d) {
  clock->advance(d);
  co_return;
}
}  // namespace

TimeSource manual_time_source(std::shared_ptr<kit::ManualClock> clock) {
  TimeSource t;
  t.clock = clock;
  t.sleep = [clock](std::chrono::nanoseconds d) { return advance_manual(clock, d); };
  return t;
}

CreditLimiter::CreditLimiter(std::uint32_t capacity, std::shared_ptr<const kit::Clock> clock)
    : window_start_(clock->now_mono()), credits_left_(capacity), capacity_(capacity), clock_(std::move(clock)) {}

std::uint32_t CreditLimiter::credits_left() const {
  std::lock_guard lk(mu_);
  return credits_left_;
}

kit::Clock::Mono CreditLimiter::window_start() const {
  std::lock_guard lk(mu_);
  return window_start_;
}

std::uint32_t CreditLimiter::clamp_cost(std::uint32_t cost) const {
  return std::min(capacity_, std::max<std::uint32_t>(cost, 1));
}

std::optional<std::chrono::nanoseconds> CreditLimiter::try_take(std::uint32_t cost) {
  std::lock_guard lk(mu_);
  const auto now = clock_->now_mono();
  auto elapsed = now > window_start_ ? now - window_start_ : std::chrono::nanoseconds{0};
  if (elapsed >= 60s) {
    // Whole minutes only, so windows stay on the grid counted from creation.
    const double minutes = std::chrono::duration<double>(elapsed).count() / 60.0;
    std::uint64_t n = minutes >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
                          ? std::numeric_limits<std::uint32_t>::max()
                          : static_cast<std::uint64_t>(minutes);
    n = std::max<std::uint64_t>(n, 1);
    credits_left_ = capacity_;
    window_start_ += std::chrono::minutes(n);
    elapsed = now > window_start_ ? now - window_start_ : std::chrono::nanoseconds{0};
  }
  if (credits_left_ >= cost) {
    credits_left_ -= cost;
    return std::nullopt;
  }
  const auto remaining = elapsed < 60s ? std::chrono::nanoseconds(60s) - elapsed : std::chrono::nanoseconds{0};
  return std::min<std::chrono::nanoseconds>(remaining, 250ms);
}

namespace {

net::Task<void> acquire_impl(std::shared_ptr<CreditLimiter> limiter, std::uint32_t cost, TimeSource time) {
  const std::uint32_t clamped = limiter->clamp_cost(cost);
  for (;;) {
    auto wait = limiter->try_take(clamped);
    if (!wait) co_return;
    auto op = time.sleep(*wait);
    co_await std::move(op);
  }
}

net::Task<AttemptResult> retry_impl(AttemptFn attempt, std::function<bool(const TwelvedataError&)> is_final,
                                    TimeSource time) {
  std::chrono::nanoseconds pause = kRetryFirstPause;
  std::optional<TwelvedataError> last;
  for (int k = 1; k <= kRetryAttempts; ++k) {
    auto op = attempt();
    AttemptResult r = co_await std::move(op);
    if (r) co_return r;
    if (is_final(r.error()) || k == kRetryAttempts) co_return r;
    last = std::move(r.error());
    auto nap = time.sleep(std::min<std::chrono::nanoseconds>(pause, kRetryLongestPause));
    co_await std::move(nap);
    pause = pause > std::chrono::nanoseconds::max() / 2 ? std::chrono::nanoseconds::max() : pause * 2;
  }
  if (last) co_return std::unexpected(std::move(*last));
  co_return std::unexpected(TwelvedataError::http("retry loop exited without an error"));
}

}  // namespace

net::Task<void> acquire_credits(std::shared_ptr<CreditLimiter> limiter, std::uint32_t cost, TimeSource time) {
  return acquire_impl(std::move(limiter), cost, std::move(time));
}

net::Task<AttemptResult> retry_with_backoff(AttemptFn attempt, std::function<bool(const TwelvedataError&)> is_final,
                                            TimeSource time) {
  return retry_impl(std::move(attempt), std::move(is_final), std::move(time));
}

}  // namespace korvane::twelvedata
