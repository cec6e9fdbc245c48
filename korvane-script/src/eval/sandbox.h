#pragma once
#include "korvane-core/kit/panic_text.h"
// Limits of one script run and the counter that enforces them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "korvane-core/kit/clock.h"
#include "korvane-script/src/eval/value.h"

namespace korvane::script {

struct SandboxLimits {
  std::chrono::nanoseconds cpu_soft{std::chrono::milliseconds(2)};
  std::chrono::nanoseconds cpu_hard{std::chrono::milliseconds(10)};
  std::uint64_t mem_cap_bytes = 64ull * 1024 * 1024;
  std::uint64_t max_loop_iters = 1'000'000;
  std::uint64_t max_source_bytes = 65'536;
  std::uint32_t max_recursion_depth = 64;
};

enum class StopReason : std::uint8_t {
  CpuHard = 1,
  LoopIterations = 2,
  CallDepth = 3,
  Cancelled = 4,
  MemoryCap = 5,
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;
CancelFlag make_cancel_flag();

// The budget of exactly one run (or one streaming tick); never reset.
struct EvalCounter {
  // Written only by the thread evaluating the run (any thread may read them), so they
  // are bumped with a plain load and store: a locked add at every node was a large part
  // of a streaming tick.
  std::atomic<std::uint64_t> steps{0};
  std::atomic<std::uint64_t> active_calls{0};
  std::atomic<std::uint64_t> series_bytes{0};
  // Work done inside built-ins, in elementary operations (bars x period for a window).
  std::atomic<std::uint64_t> work{0};
  // Set once cpu_soft has passed; from then on the clock is read far more often so the
  // hard limit is met closely.
  std::atomic<bool> past_soft{false};
  // Set by an entry that takes the run's first step right after making the counter: the
  // reading due at that step would only measure the few instructions in between, so it is
  // skipped when both limits are a millisecond or more (a zero limit still stops the first
  // step). A streaming tick makes a counter per bar, and the second reading was a tenth of it.
  bool first_step_now = false;
  CancelFlag cancel;
  SandboxLimits limits;
  std::shared_ptr<const kit::Clock> clock;
  kit::Clock::Mono started;

  EvalCounter(SandboxLimits l, CancelFlag c, std::shared_ptr<const kit::Clock> clk);
  EvalCounter(const EvalCounter&) = delete;
  EvalCounter& operator=(const EvalCounter&) = delete;
};

// Defaults overridden by the SCRIPT_* variables, read anew on every call.
SandboxLimits sandbox_limits_from_env();

EvalCounter sandbox_run_start(const SandboxLimits& limits, CancelFlag cancel);
EvalCounter sandbox_run_start(const SandboxLimits& limits, CancelFlag cancel, std::shared_ptr<const kit::Clock> clock);

// Whole-series runs (custom indicators, the scripts workspace) may take long over a long
// chart, so they run off the GUI thread with limits of their own: no practical cap on steps,
// memory or nesting, and a generous wall-time bound instead of the per-tick CPU limits.
inline constexpr std::chrono::milliseconds kRelaxedTimeLimit{5000};
SandboxLimits relaxed_limits(std::chrono::nanoseconds time_limit = kRelaxedTimeLimit);
// relaxed_limits with the bound of SCRIPT_RELAXED_TIME_MS (whole milliseconds) when it holds a
// valid value. Read once, where the runner is set up, and passed down from there.
SandboxLimits relaxed_limits_from_env();

// A counter with the given limits; a private cancel flag when none is given.
EvalCounter relaxed_counter(const SandboxLimits& limits = relaxed_limits(), CancelFlag cancel = nullptr,
                            std::shared_ptr<const kit::Clock> clock = nullptr);

// Reads the clock: marks the soft limit as passed and reports the hard one.
std::optional<StopReason> check_elapsed(EvalCounter& counter);

// One evaluation step: before every statement and every expression node. Inline, as it
// runs at every node of every tick.
// The clock is read once per 1024 steps, or per 16 once the soft limit has passed: at steps n
// with (n & mask) == 0.
inline std::uint64_t clock_step_mask(const EvalCounter& counter) {
  return counter.past_soft.load(std::memory_order_relaxed) ? 15 : 1023;
}

inline std::optional<StopReason> check_step(EvalCounter& counter) {
  if (counter.cancel && counter.cancel->load()) return StopReason::Cancelled;
  std::uint64_t n = counter.steps.load(std::memory_order_relaxed);
  counter.steps.store(n + 1, std::memory_order_relaxed);
  if (n >= counter.limits.max_loop_iters) return StopReason::LoopIterations;
  if ((n & clock_step_mask(counter)) == 0) return check_elapsed(counter);
  return std::nullopt;
}
// Whether the next `k` steps would all pass check_step without reading the clock: not
// cancelled, within the step cap, and no clock reading due among them. An evaluator that
// has this may take the steps as one (count_steps) where nothing else can stop them.
inline bool steps_clear(const EvalCounter& counter, std::uint64_t k) {
  if (counter.cancel && counter.cancel->load()) return false;
  std::uint64_t n = counter.steps.load(std::memory_order_relaxed);
  if (n >= counter.limits.max_loop_iters || counter.limits.max_loop_iters - n < k) return false;
  const std::uint64_t mask = clock_step_mask(counter);
  std::uint64_t r = n & mask;
  return r != 0 && r + k - 1 <= mask;
}
inline void count_steps(EvalCounter& counter, std::uint64_t k) {
  counter.steps.store(counter.steps.load(std::memory_order_relaxed) + k, std::memory_order_relaxed);
}

// Work inside a built-in: `units` elementary operations. Bodies call it as they go, so a
// long window over many bars meets the CPU limit and the cancel flag.
std::optional<StopReason> charge_work(EvalCounter& counter, std::uint64_t units);

inline std::optional<StopReason> enter_call(EvalCounter& counter) {
  if (counter.cancel && counter.cancel->load()) return StopReason::Cancelled;
  std::uint64_t depth = counter.active_calls.load(std::memory_order_relaxed) + 1;
  if (depth > counter.limits.max_recursion_depth) return StopReason::CallDepth;
  counter.active_calls.store(depth, std::memory_order_relaxed);
  return std::nullopt;
}
inline void leave_call(EvalCounter& counter) {
  counter.active_calls.store(counter.active_calls.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

// Charges a produced value's series size against the memory cap.
std::optional<RuntimeError> charge_series(const Value& value, EvalCounter& counter, const Span& span);
// The same by size, before the allocation is made, so a refused series is never allocated.
std::optional<RuntimeError> charge_series_bytes(std::uint64_t bytes, EvalCounter& counter, const Span& span);
// Refuses scratch memory that would pass the cap, without charging it.
std::optional<RuntimeError> check_scratch_bytes(std::uint64_t bytes, const EvalCounter& counter, const Span& span);

std::string sandbox_violation_message(StopReason reason);
RuntimeError stop_error(StopReason reason, const Span& span);

// Text of an internal failure caught at a run or built-in boundary.
using kit::panic_payload_text;

}  // namespace korvane::script
