#pragma once
// Bar-by-bar evaluation: one tick per bar, with built-in state kept per call site.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "korvane-script/src/eval/evaluator.h"
#include "korvane-script/src/runtime/registry.h"

namespace korvane::script {

struct StreamBar {
  std::int64_t time = 0;  // bar open time, ms since the Unix epoch
  float open = 0, high = 0, low = 0, close = 0, volume = 0;
};

struct StreamOutput {
  std::vector<Value> plots;  // plot options are ignored
  std::optional<Value> output;
};

// Unique per call expression while columns and name lengths stay below 65,536.
CallSiteKey call_site_key(const Span& span);

std::expected<StreamOutput, RuntimeError> run_script_streaming(const Program& program, BuiltinStateTable& state,
                                                               const StreamBar& bar, EvalCounter& counter);
std::expected<StreamOutput, RuntimeError> run_script_streaming_relaxed(const Program& program, BuiltinStateTable& state,
                                                                       const StreamBar& bar,
                                                                       const SandboxLimits& limits = relaxed_limits());

// The register form of a program whose statements are all small arithmetic subtrees (see
// Expr::numeric_nodes), or null. Built once, when the program is parsed.
std::shared_ptr<const StreamCode> compile_stream_code(const Program& program);

}  // namespace korvane::script
