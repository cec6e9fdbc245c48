#pragma once
// Small fixtures shared by the script tests.

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/kit/clock.h"
#include "korvane-script/src/eval/evaluator.h"
#include "korvane-script/src/parser/parser.h"

namespace korvane::script::testing {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Owns the columns that a ScriptInputs borrows.
struct Bars {
  std::vector<float> open, high, low, close, volume;
  std::vector<std::int64_t> time;

  ScriptInputs inputs() const { return ScriptInputs{open, high, low, close, volume, time}; }

  static Bars flat(std::size_t n, float value) {
    Bars b;
    b.open.assign(n, value);
    b.high.assign(n, value);
    b.low.assign(n, value);
    b.close.assign(n, value);
    b.volume.assign(n, value);
    for (std::size_t i = 0; i < n; ++i) b.time.push_back(static_cast<std::int64_t>(i) * 60'000);
    return b;
  }
};

// Every read moves the monotonic time on by a fixed step, so time limits trip without sleeping.
class SteppingClock final : public kit::Clock {
 public:
  explicit SteppingClock(std::chrono::nanoseconds step) : step_(step) {}
  Mono now_mono() const override { return Mono{} + step_ * reads_++; }
  Wall now_wall() const override { return Wall{}; }
  int reads() const { return reads_; }

 private:
  std::chrono::nanoseconds step_;
  mutable int reads_ = 0;
};

inline SandboxLimits generous_limits() {
  SandboxLimits l;
  l.cpu_soft = l.cpu_hard = std::chrono::hours(1);
  return l;
}

// Parses and runs; a parse failure fails the test.
inline std::expected<RunOutput, RuntimeError> run(std::string_view src, const Bars& bars,
                                                  const SandboxLimits& limits = generous_limits(),
                                                  std::shared_ptr<const kit::Clock> clock = nullptr) {
  auto prog = parse_program(src);
  EXPECT_TRUE(prog.has_value()) << src << ": " << (prog ? "" : prog.error().message);
  if (!prog) return std::unexpected(RuntimeError{"parse failed", {}});
  EvalCounter counter = sandbox_run_start(limits, make_cancel_flag(), std::move(clock));
  return run_script_program(*prog, bars.inputs(), counter);
}

}  // namespace korvane::script::testing
