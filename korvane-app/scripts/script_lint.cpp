/*
 * Checks a parsed script without running it. One walk over the statements in source order gathers
 * names, counts and the deepest nesting into a LintWalk; lint_program then turns those totals into
 * diagnostics, one code after another. Statement order matters, since a name counts as known only
 * once its `let` has been passed. The checks do not stop at the first finding, so a script can
 * collect several errors and warnings in one call.
 */
#include "korvane-app/scripts/script_lint.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "korvane-script/src/eval/evaluator.h"
#include "korvane-script/src/parser/ast.h"
#include "korvane-script/src/runtime/registry.h"

namespace korvane::scripts {
namespace {

using script::Expr;
using script::ExprKind;

// The array size must match the number of names: too many will not compile, while too few leave
// empty entries at the end that would make an empty name count as implemented.
constexpr std::array<std::string_view, 53> kImplementedV1 = {
    "abs",     "min",        "max",      "floor",  "ceil",      "round",      "log",       "log10",    "exp",
    "sqrt",    "pow",        "sign",     "try_or", "sum",       "average",    "stddev",    "variance", "highest",
    "lowest",  "change",     "sma",      "ema",    "wma",       "dema",       "tema",      "hma",      "rsi",
    "cci",     "williams_r", "roc",      "mfi",    "cmo",       "stoch",      "stoch_rsi", "atr",      "bbands",
    "keltner", "donchian",   "hist_vol", "vwap",   "obv",       "cmf",        "rvol",      "ad_line",  "adx",
    "aroon",   "dmi",        "macd",     "ppo",    "crossover", "crossunder", "barssince", "since"};

// Names kept once each, in order of first appearance, so findings read in source order.
class OrderedNames {
 public:
  void add(const std::string& name) {
    // The set decides whether the name is new and the vector keeps the order; both change only
    // here, so they hold the same names.
    if (seen_.insert(name).second) order_.push_back(name);
  }
  bool contains(const std::string& name) const { return seen_.contains(name); }
  const std::vector<std::string>& items() const { return order_; }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> order_;
};

// Running totals for a whole program. One instance is used for all statements, so the counts add
// up across them, while depth is back at 0 after each top-level walk.
struct LintWalk {
  OrderedNames lets, unknown_idents, unknown_calls, registered_calls;
  std::uint32_t let_count = 0, plot_count = 0, output_count = 0;
  std::int64_t largest_lookback = 0;
  std::uint32_t complexity = 0, depth = 0, max_depth = 0, series_reads = 0, math_ops = 0;

  void walk(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Number:
      case ExprKind::Bool:
      case ExprKind::Str:
        return;
      case ExprKind::Ident:
        // Series references are tested first, so a `let` with the same name does not hide one from
        // the series_reads count.
        if (script::is_series_ref(e.text))
          ++series_reads;
        else if (!lets.contains(e.text))
          unknown_idents.add(e.text);
        return;
      case ExprKind::Binary:
        // A binary operator adds 1 to the complexity and a call adds 2, so `sma(close, 5) + 1`
        // scores 3. A unary operator counts as a math operation but adds no complexity.
        ++complexity;
        ++math_ops;
        walk(e.lhs());
        walk(e.rhs());
        return;
      case ExprKind::Unary:
        ++math_ops;
        walk(e.operand());
        return;
      case ExprKind::Call:
        // Depth counts calls inside the arguments of other calls: `sma(ema(close, 3), 5)` reaches
        // 2, while `sma(close, 3) + ema(close, 5)` stays at 1. The decrement after the arguments
        // is what keeps siblings from adding up.
        ++depth;
        max_depth = std::max(max_depth, depth);
        complexity += 2;
        if (script::find_builtin(e.text) != nullptr)
          registered_calls.add(e.text);
        else
          unknown_calls.add(e.text);
        for (const script::ExprPtr& arg : e.args) walk(*arg);
        --depth;
        return;
      case ExprKind::Lookback: {
        const Expr& index = e.index();
        // Only a literal index can be measured here; a computed one such as `close[n]` adds
        // nothing to largest_lookback, though its parts are still walked for names. The finite
        // test also keeps NaN away from saturate_to_i64, which has no answer for it.
        if (index.kind == ExprKind::Number && std::isfinite(index.number))
          largest_lookback = std::max(largest_lookback, saturate_to_i64(index.number));
        walk(e.target());
        walk(index);
        return;
      }
      case ExprKind::Field:
        // Only the target is walked, so the field's own name is not reported as an unknown
        // identifier.
        walk(e.target());
        return;
      case ExprKind::Ternary:
        ++complexity;
        walk(e.cond());
        walk(e.then_branch());
        walk(e.else_branch());
        return;
    }
  }

  static std::int64_t saturate_to_i64(double v) {
    const double t = std::trunc(v);
    // The literal rounds to 2^63 as a double, the first value too large for int64, so >= is
    // needed; casting it would be undefined. Smaller values just lose their fraction: 2.9 becomes
    // 2.
    if (t >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
  }
};

}  // namespace

bool is_implemented_v1(std::string_view name) {
  return std::find(kImplementedV1.begin(), kImplementedV1.end(), name) != kImplementedV1.end();
}

std::vector<Diagnostic> lint_program(const script::Program& program, std::uint64_t source_len,
                                     const LintLimits& limits) {
  LintWalk w;
  bool has_output = false;
  for (const script::Stmt& stmt : program.stmts) {
    switch (stmt.kind) {
      case script::StmtKind::Let:
        ++w.let_count;
        w.walk(stmt.value);
        // The name is added after its value is walked, so `let x = x + 1` reports x as unknown
        // unless an earlier `let` bound it.
        w.lets.add(stmt.name);
        break;
      case script::StmtKind::Plot:
        ++w.plot_count;
        w.walk(stmt.value);
        for (const script::PlotOption& option : stmt.options) w.walk(option.value);
        break;
      case script::StmtKind::Output:
        has_output = true;
        ++w.output_count;
        w.walk(stmt.value);
        break;
      case script::StmtKind::ExprStmt:
        w.walk(stmt.value);
        break;
    }
  }

  std::vector<Diagnostic> out;
  auto error = [&](std::string_view code, std::string message) {
    out.push_back({std::move(message), code, Severity::Error});
  };
  auto warning = [&](std::string_view code, std::string message) {
    out.push_back({std::move(message), code, Severity::Warning});
  };
  // Each cap is the largest value still accepted: with the default let_warn, 64 bindings pass and
  // 65 give a warning.
  if (source_len > limits.max_source_bytes)
    error("E_SOURCE_TOO_LARGE", fmt::format("source is {} bytes; cap is {}", source_len, limits.max_source_bytes));
  for (const std::string& name : w.unknown_idents.items())
    error("E_UNKNOWN_IDENT",
          fmt::format("unknown identifier '{}' (not a series ref, built-in, or `let` binding)", name));
  for (const std::string& name : w.unknown_calls.items())
    error("E_UNKNOWN_CALL", fmt::format("call to unknown function '{}' (not a registered built-in)", name));
  for (const std::string& name : w.registered_calls.items())
    if (!is_implemented_v1(name))
      error("E_NOT_IMPLEMENTED",
            fmt::format("'{}' is registered but not yet implemented in spec_v1; try one of: sma, ema, wma, rsi, "
                        "cci, roc, atr, bbands, macd, vwap, obv",
                        name));
  // A second pass over the same names keeps the stability warnings after all E_NOT_IMPLEMENTED
  // errors. One name can receive both.
  for (const std::string& name : w.registered_calls.items()) {
    const script::BuiltinSpec* entry = script::find_builtin(name);
    if (entry == nullptr) continue;
    if (entry->stability == script::Stability::Experimental)
      warning("W_BUILTIN_STABILITY",
              fmt::format("'{}' is experimental \u2014 its signature may change between minor spec versions", name));
    else if (entry->stability == script::Stability::Deprecated)
      warning("W_BUILTIN_STABILITY",
              fmt::format("'{}' is deprecated and will be removed in spec_v{} \u2014 see backcompat policy", name, 3));
  }
  if (w.let_count > limits.let_warn)
    warning("W_TOO_MANY_LET",
            fmt::format("{} `let` bindings; consider splitting (cap warns at {})", w.let_count, limits.let_warn));
  if (w.max_depth > limits.max_call_depth)
    error("E_CALL_DEPTH",
          fmt::format("function-call nesting depth {} exceeds cap {}", w.max_depth, limits.max_call_depth));
  // The cap is widened to int64 so the comparison is signed on both sides. largest_lookback starts
  // at 0, so a negative literal index cannot trip it.
  if (w.largest_lookback > static_cast<std::int64_t>(limits.max_lookback))
    error("E_LOOKBACK",
          fmt::format("lookback {} bars exceeds cap {} (publish gate)", w.largest_lookback, limits.max_lookback));
  if (w.complexity > limits.complexity_warn)
    warning("W_COMPLEXITY",
            fmt::format("cyclomatic-style complexity {} (cap warns at {})", w.complexity, limits.complexity_warn));
  // Both conditions must hold, so a single series read anywhere in the script silences this
  // warning, however much arithmetic there is.
  if (w.math_ops >= 50 && w.series_reads == 0)
    warning("W_NO_SERIES_READ",
            "script performs many math ops but never reads market data; flagged for moderation review on public "
            "publish");
  if (!has_output && w.plot_count == 0)
    error("E_NO_RESULT", "script must contain at least one `plot(...)` or `output ...` statement");
  if (w.output_count > 1)
    error("E_MULTIPLE_OUTPUT",
          fmt::format("scripts must have at most one `output` statement (got {})", w.output_count));
  return out;
}

}  // namespace korvane::scripts
