#pragma once
// Whole-series evaluation of a parsed script over price columns.

#include <cmath>
#include <cstdint>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-script/src/eval/sandbox.h"
#include "korvane-script/src/eval/value.h"
#include "korvane-script/src/parser/ast.h"

namespace korvane::script {

// Columns borrowed from the caller, oldest bar first; lengths may differ.
struct ScriptInputs {
  std::span<const float> open, high, low, close, volume;
  std::span<const std::int64_t> time;  // bar open times, ms since the Unix epoch
};

// The `let` bindings of one run or tick. Scripts bind few names, so a short inline list
// beats a hash map that would allocate a node and a key per binding on every tick. Names
// point into the Program, which outlives the run.
class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  ~Env() {
    for (std::size_t i = 0; i < count_; ++i) slot(i).~Binding();
  }

  const Value* find(std::string_view name) const { return const_cast<Env*>(this)->find(name); }
  Value* find(std::string_view name) {
    for (std::size_t i = 0; i < count_; ++i)
      if (slot(i).first == name) return &slot(i).second;
    for (auto& [n, v] : more_)
      if (n == name) return &v;
    return nullptr;
  }
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // The i-th binding made, or null.
  Value* at(std::size_t i) {
    if (i < count_) return &slot(i).second;
    if (i - kInline < more_.size()) return &more_[i - kInline].second;
    return nullptr;
  }
  void bind(std::string_view name, Value value) {
    if (count_ < kInline) {
      new (storage_ + count_ * sizeof(Binding)) Binding(name, std::move(value));
      ++count_;
    } else {
      more_.emplace_back(name, std::move(value));
    }
  }

 private:
  using Binding = std::pair<std::string_view, Value>;
  static constexpr std::size_t kInline = 8;
  // Slots are built only as names are bound: a tick pays for the bindings it makes.
  Binding& slot(std::size_t i) { return *std::launder(reinterpret_cast<Binding*>(storage_ + i * sizeof(Binding))); }
  alignas(Binding) unsigned char storage_[kInline * sizeof(Binding)];
  std::size_t count_ = 0;
  std::vector<Binding> more_;
};

struct PlotOutput {
  std::vector<PlotOption> options;  // copied from the statement, never evaluated
  Value value;
};

struct RunOutput {
  std::vector<PlotOutput> plots;
  std::optional<Value> output;
};

using EvalResult = std::expected<Value, RuntimeError>;

std::expected<RunOutput, RuntimeError> run_script_program(const Program& program, const ScriptInputs& inputs,
                                                          EvalCounter& counter);
// A whole-series run under relaxed limits (see relaxed_limits); `cancel` stops it early.
std::expected<RunOutput, RuntimeError> run_script_program_relaxed(const Program& program, const ScriptInputs& inputs,
                                                                  const SandboxLimits& limits = relaxed_limits(),
                                                                  CancelFlag cancel = nullptr);

EvalResult eval_expr(const Expr& expr, const ScriptInputs& inputs, Env& env, EvalCounter& counter);

// The ten price identifiers that read the inputs instead of a binding.
bool is_series_ref(std::string_view name);

// Arithmetic and comparison operators, as opposed to `and` and `or`.
inline bool is_numeric_op(BinaryOp op) { return op <= BinaryOp::Ge; }
// A numeric operator on two Numbers: a Number, or a Bool for a comparison. Inline, as a
// streaming tick applies it at nearly every operator node.
// An arithmetic operator (+ - * / % ^) on two Numbers.
inline double apply_arith(BinaryOp op, double a, double b) {
  switch (op) {
    case BinaryOp::Plus:
      return a + b;
    case BinaryOp::Minus:
      return a - b;
    case BinaryOp::Star:
      return a * b;
    case BinaryOp::Slash:
      return a / b;
    case BinaryOp::Percent:
      return std::fmod(a, b);
    default:
      return std::pow(a, b);
  }
}
inline Value apply_scalar(BinaryOp op, double a, double b) {
  switch (op) {
    case BinaryOp::Plus:
    case BinaryOp::Minus:
    case BinaryOp::Star:
    case BinaryOp::Slash:
    case BinaryOp::Percent:
    case BinaryOp::Caret:
      return Value::number(apply_arith(op, a, b));
    case BinaryOp::EqEq:
      return Value::boolean(a == b);
    case BinaryOp::BangEq:
      return Value::boolean(a != b);
    case BinaryOp::Lt:
      return Value::boolean(a < b);
    case BinaryOp::Le:
      return Value::boolean(a <= b);
    case BinaryOp::Gt:
      return Value::boolean(a > b);
    default:
      return Value::boolean(a >= b);
  }
}

EvalResult apply_infix(BinaryOp op, Value lhs, Value rhs, const Span& span);
// An operand of an infix operator: a value, or a price column read in place, which
// spares a copy of the column when the result can be written elsewhere.
struct InfixOperand {
  Value value;
  std::optional<std::span<const float>> column;
};
EvalResult apply_infix(BinaryOp op, InfixOperand lhs, InfixOperand rhs, const Span& span);
EvalResult apply_unary(UnaryOp op, Value value, const Span& span);
EvalResult apply_lookback(Value target, Value index, const Span& span);
EvalResult get_field(Value value, std::string_view name, const Span& span);
EvalResult branch_to_series(Value branch, std::size_t mask_len, const Span& span);
Value ternary_mask_select(const BoolSeriesData& mask, Value then_value, Value else_value);
SeriesData series_from_times(std::span<const std::int64_t> times);

}  // namespace korvane::script
