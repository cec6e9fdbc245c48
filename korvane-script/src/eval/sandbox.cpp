/*
 * Sets the budget of a script run and reports when it is spent. Limits come from the defaults, the
 * environment or the relaxed profile, and are copied into an EvalCounter, whose construction also
 * starts the timing. During the run, built-in work and series bytes are added to that counter, and
 * check_elapsed compares the time used with the limits. Passing the soft limit stops nothing: it
 * sets a flag that makes later clock readings more frequent. Time and cancellation come back as a
 * StopReason, which stop_error turns into an error with a position, while memory refusals are
 * returned as that error directly.
 */
#include "korvane-script/src/eval/sandbox.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

namespace korvane::script {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
// The clock is read once per this many units of built-in work, fewer after the soft limit.
constexpr std::uint64_t kWorkClockInterval = 1 << 16;
constexpr std::uint64_t kWorkClockIntervalPastSoft = 1 << 10;

// An optional "+" then one or more ASCII digits, within `max`.
std::optional<std::uint64_t> parse_unsigned(const char* text, std::uint64_t max) {
  std::string_view s(text);
  // One sign at most is dropped, so "+" alone is then empty and refused, as are "-1" and text with
  // spaces.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, so nothing wraps. With a `max` of 255 and `v` at 25,
    // digit 5 passes (250 / 10 is 25) and digit 6 does not (249 / 10 is 24). `max` must be at
    // least 9 for the subtraction to hold.
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Unset and malformed variables look the same to the caller, which then keeps its default.
std::optional<std::uint64_t> env_unsigned(const char* name, std::uint64_t max) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return parse_unsigned(value, max);
}

// Times too long for a nanosecond count become the longest one instead of overflowing in the
// multiplication.
std::chrono::nanoseconds millis(std::uint64_t ms) {
  constexpr auto kMaxMs = static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count() / 1'000'000);
  if (ms > kMaxMs) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(static_cast<std::int64_t>(ms) * 1'000'000);
}

// A counter without a flag cannot be cancelled.
bool cancelled(const EvalCounter& c) { return c.cancel && c.cancel->load(); }

std::optional<RuntimeError> add_bytes(std::uint64_t bytes, EvalCounter& counter, const Span& span) {
  if (bytes == 0) return std::nullopt;
  std::uint64_t before = counter.series_bytes.load();
  std::uint64_t sum = 0;
  do {
    // Saturates instead of wrapping, which a plain atomic add could not do. A failed exchange
    // reloads `before`, so the sum is worked out again from the current total.
    sum = before > kU64Max - bytes ? kU64Max : before + bytes;
  } while (!counter.series_bytes.compare_exchange_weak(before, sum));
  // Reaching the cap exactly is allowed. A refused charge stays in the total, so later nonzero
  // charges are refused too.
  if (sum > counter.limits.mem_cap_bytes) return stop_error(StopReason::MemoryCap, span);
  return std::nullopt;
}

}  // namespace

std::optional<StopReason> check_elapsed(EvalCounter& c) {
  if (c.first_step_now) {
    // Cleared even when the limits are too small to skip the reading, so the flag affects one call
    // only.
    c.first_step_now = false;
    constexpr std::chrono::milliseconds kUnmeasurable{1};
    if (c.limits.cpu_hard >= kUnmeasurable && c.limits.cpu_soft >= kUnmeasurable) return std::nullopt;
  }
  auto elapsed = c.clock->now_mono() - c.started;
  // The hard limit is tested first. Where both limits are equal, as relaxed_limits sets them, the
  // soft flag is therefore never set.
  if (elapsed > c.limits.cpu_hard) return StopReason::CpuHard;
  // Relaxed order is enough: the flag only changes how often the clock is read and guards no other
  // data.
  if (elapsed > c.limits.cpu_soft) c.past_soft.store(true, std::memory_order_relaxed);
  return std::nullopt;
}

CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

namespace {
// The system clock is kept alive for good (a reference that is never dropped, so a run on
// a thread still going at exit never sees it destroyed), and counters hold it without
// owning it: making one, once per streaming tick, touches no reference count.
std::shared_ptr<const kit::Clock> default_clock() {
  static const auto* const owner = new std::shared_ptr<const kit::Clock>(kit::system_clock());
  // An empty owner combined with a raw pointer gives a shared_ptr that is non-null but has no
  // control block.
  return std::shared_ptr<const kit::Clock>(std::shared_ptr<void>(), owner->get());
}
}  // namespace

// `started` reads the member `clock`, so `clock` must stay declared before it in the class:
// members are initialised in declaration order, not in the order written here.
EvalCounter::EvalCounter(SandboxLimits l, CancelFlag c, std::shared_ptr<const kit::Clock> clk)
    : cancel(std::move(c)), limits(l), clock(clk ? std::move(clk) : default_clock()), started(clock->now_mono()) {}

SandboxLimits sandbox_limits_from_env() {
  SandboxLimits l;
  if (auto v = env_unsigned("SCRIPT_CPU_SOFT_MS", kU64Max)) l.cpu_soft = millis(*v);
  if (auto v = env_unsigned("SCRIPT_CPU_HARD_MS", kU64Max)) l.cpu_hard = millis(*v);
  if (auto v = env_unsigned("SCRIPT_MEM_CAP_MB", kU64Max))
    l.mem_cap_bytes = *v > kU64Max / 1'048'576 ? kU64Max : *v * 1'048'576;
  if (auto v = env_unsigned("SCRIPT_MAX_LOOP_ITERS", kU64Max)) l.max_loop_iters = *v;
  if (auto v = env_unsigned("SCRIPT_MAX_SOURCE_BYTES", kU64Max)) l.max_source_bytes = *v;
  // The bound makes the narrowing below lossless. A larger number is refused, leaving the default,
  // rather than clamped.
  if (auto v = env_unsigned("SCRIPT_MAX_RECURSION_DEPTH", std::numeric_limits<std::uint32_t>::max()))
    l.max_recursion_depth = static_cast<std::uint32_t>(*v);
  return l;
}

EvalCounter sandbox_run_start(const SandboxLimits& limits, CancelFlag cancel) {
  // The counter cannot be copied, so it is built directly in the caller's object; a null clock
  // selects the system one.
  return EvalCounter(limits, std::move(cancel), nullptr);
}

EvalCounter sandbox_run_start(const SandboxLimits& limits, CancelFlag cancel, std::shared_ptr<const kit::Clock> clock) {
  return EvalCounter(limits, std::move(cancel), std::move(clock));
}

SandboxLimits relaxed_limits(std::chrono::nanoseconds time_limit) {
  SandboxLimits l;
  l.cpu_soft = time_limit;
  l.cpu_hard = time_limit;
  // No saturated total can exceed this value, so series charges are never refused.
  l.mem_cap_bytes = kU64Max;
  l.max_loop_iters = kU64Max;
  // The source cap stays: a parse's memory grows with the source, however long the run may take.
  l.max_source_bytes = SandboxLimits{}.max_source_bytes;
  l.max_recursion_depth = std::numeric_limits<std::uint32_t>::max();
  return l;
}

SandboxLimits relaxed_limits_from_env() {
  if (auto v = env_unsigned("SCRIPT_RELAXED_TIME_MS", kU64Max)) return relaxed_limits(millis(*v));
  return relaxed_limits();
}

EvalCounter relaxed_counter(const SandboxLimits& limits, CancelFlag cancel, std::shared_ptr<const kit::Clock> clock) {
  // Always leaves a flag in the counter, so a caller that passed none can still cancel through
  // `counter.cancel`.
  return EvalCounter(limits, cancel ? std::move(cancel) : make_cancel_flag(), std::move(clock));
}

std::optional<StopReason> charge_work(EvalCounter& counter, std::uint64_t units) {
  // Comes before the zero test, so a call with no units still notices a cancellation.
  if (cancelled(counter)) return StopReason::Cancelled;
  if (units == 0) return std::nullopt;
  std::uint64_t before = counter.work.fetch_add(units);
  std::uint64_t after = before + units;
  // A wrapped sum is replaced so that `after` is never below `before`.
  if (after < before) after = kU64Max;
  std::uint64_t interval =
      counter.past_soft.load(std::memory_order_relaxed) ? kWorkClockIntervalPastSoft : kWorkClockInterval;
  // Units arrive in lumps that may jump over a multiple of the interval, so the quotients are
  // compared. Going from 65,000 to 66,000 crosses 65,536 and reads the clock; 66,000 to 67,000
  // does not, unless the soft limit has passed and the interval is 1,024.
  if (before / interval != after / interval) return check_elapsed(counter);
  return std::nullopt;
}

std::optional<RuntimeError> charge_series(const Value& value, EvalCounter& counter, const Span& span) {
  return add_bytes(value.series_bytes(), counter, span);
}

std::optional<RuntimeError> charge_series_bytes(std::uint64_t bytes, EvalCounter& counter, const Span& span) {
  return add_bytes(bytes, counter, span);
}

std::optional<RuntimeError> check_scratch_bytes(std::uint64_t bytes, const EvalCounter& counter, const Span& span) {
  std::uint64_t used = counter.series_bytes.load();
  // The first test keeps the subtraction from wrapping. With a cap of 100 and 30 bytes wanted, 70
  // already used passes and 71 is refused.
  if (bytes > counter.limits.mem_cap_bytes || used > counter.limits.mem_cap_bytes - bytes)
    return stop_error(StopReason::MemoryCap, span);
  return std::nullopt;
}

// The default caps are spelled out in these texts, so a change to the defaults in SandboxLimits
// has to be repeated here.
std::string sandbox_violation_message(StopReason reason) {
  switch (reason) {
    case StopReason::CpuHard:
      return "Script exceeded the hard CPU time limit and was stopped. Likely cause: too many series "
             "operations or a runaway loop. Try splitting heavy work across multiple scripts.";
    case StopReason::LoopIterations:
      return "Script made too many loop iterations. Check for an unbounded `while` or a recursion that "
             "doesn't converge. Default cap is 1,000,000.";
    case StopReason::CallDepth:
      return "Script call stack got too deep. Default cap is 64. If you have nested function calls, "
             "flatten them with `let` bindings.";
    case StopReason::Cancelled:
      return "Script was cancelled (the panel was closed or the worker is shutting down).";
    case StopReason::MemoryCap:
      return "Script tried to allocate more memory than allowed. Default cap is 64 MiB. Likely cause: a "
             "Series-typed expression producing values for too many bars.";
  }
  return {};
}

RuntimeError stop_error(StopReason reason, const Span& span) {
  return RuntimeError{sandbox_violation_message(reason), span};
}

}  // namespace korvane::script
