// Operators, lookback, field access and masked ternaries on values. Each consumes its
// operands and reuses a series operand's storage for the result where it can.
#include <fmt/format.h>
#include <cmath>
#include <optional>

#include "korvane-script/src/eval/evaluator.h"

namespace korvane::script {
namespace {

using Unexpected = std::unexpected<RuntimeError>;

// Decides which evaluation path apply_infix takes and which word an error message uses.
enum class Category { Arithmetic, Comparison, Logic };

// The ranges rest on the declaration order of BinaryOp: arithmetic up to Caret, then comparisons
// up to Ge, then logic. An enumerator added in the wrong range would be sent down the wrong path
// without a compile error.
Category category_of(BinaryOp op) {
  if (op <= BinaryOp::Caret) return Category::Arithmetic;
  if (op <= BinaryOp::Ge) return Category::Comparison;
  return Category::Logic;
}

std::string_view category_word(Category c) {
  switch (c) {
    case Category::Arithmetic:
      return "arithmetic";
    case Category::Comparison:
      return "comparison";
    case Category::Logic:
      return "logic";
  }
  return "";
}

// Operands arrive as names, not Values, because an operand held as a column is named without
// looking at its value.
RuntimeError type_error(BinaryOp op, std::string_view l, std::string_view r, const Span& span) {
  return RuntimeError{
      fmt::format("{} '{}' not defined on {} and {}", category_word(category_of(op)), binary_op_text(op), l, r), span};
}

// The column is tested first: when it is set, it is the operand and `value` says nothing about the
// type.
std::string_view type_name(const InfixOperand& o) {
  return o.column ? value_kind_name(ValueKind::Series) : value_type_name(o.value);
}

// Names the category, not the operator: adding series of 5 and 3 elements reports "series length
// mismatch in arithmetic: 5 vs 3".
RuntimeError length_error(BinaryOp op, std::size_t l, std::size_t r, const Span& span) {
  return RuntimeError{fmt::format("series length mismatch in {}: {} vs {}", category_word(category_of(op)), l, r),
                      span};
}

// Each operator is a type of its own, so `each` is instantiated with the operation fixed inside
// its loop. The return type matters too: numeric builds a mask for functors returning bool and a
// series for those returning double.
struct Add {
  double operator()(double a, double b) const { return a + b; }
};
struct Sub {
  double operator()(double a, double b) const { return a - b; }
};
struct Mul {
  double operator()(double a, double b) const { return a * b; }
};
// Division by zero is no error: 1/0 gives infinity and 0/0 gives NaN, which flow on into the
// result.
struct Div {
  double operator()(double a, double b) const { return a / b; }
};
// The result takes the sign of the left operand: fmod(-7, 3) is -1, not 2.
struct Mod {
  double operator()(double a, double b) const { return std::fmod(a, b); }
};
struct Pow {
  double operator()(double a, double b) const { return std::pow(a, b); }
};
// NaN equals nothing, itself included, so bars that a lookback filled with NaN come out false here
// and true under Ne.
struct Eq {
  bool operator()(double a, double b) const { return a == b; }
};
struct Ne {
  bool operator()(double a, double b) const { return a != b; }
};
struct Lt {
  bool operator()(double a, double b) const { return a < b; }
};
struct Le {
  bool operator()(double a, double b) const { return a <= b; }
};
struct Gt {
  bool operator()(double a, double b) const { return a > b; }
};
struct Ge {
  bool operator()(double a, double b) const { return a >= b; }
};

// Calls `f` with the functor of an arithmetic or comparison operator.
template <typename F>
decltype(auto) with_numeric_op(BinaryOp op, F&& f) {
  switch (op) {
    case BinaryOp::Plus:
      return f(Add{});
    case BinaryOp::Minus:
      return f(Sub{});
    case BinaryOp::Star:
      return f(Mul{});
    case BinaryOp::Slash:
      return f(Div{});
    case BinaryOp::Percent:
      return f(Mod{});
    case BinaryOp::Caret:
      return f(Pow{});
    case BinaryOp::EqEq:
      return f(Eq{});
    case BinaryOp::BangEq:
      return f(Ne{});
    case BinaryOp::Lt:
      return f(Lt{});
    case BinaryOp::Le:
      return f(Le{});
    case BinaryOp::Gt:
      return f(Gt{});
    // Stands for Ge, but would also take a logic operator, so callers must have ruled those out;
    // apply_infix does so by category.
    default:
      return f(Ge{});
  }
}

// A numeric operand: a scalar, or series elements widened to 64 bits as they are read.
struct NumView {
  // Tells which members count: `data` and `size` when true, `scalar` when false.
  bool series = false;
  const float* data = nullptr;
  std::size_t size = 0;
  double scalar = 0;
};

// The view borrows the operand's buffer, so that buffer must stay alive and in place while the
// view is used. An empty result means the operand is neither a Number nor a series, which numeric
// turns into a type error.
std::optional<NumView> num_view(InfixOperand& o) {
  if (o.column) return NumView{true, o.column->data(), o.column->size(), 0};
  if (o.value.is(ValueKind::Series)) return NumView{true, o.value.as_series().data(), o.value.as_series().size(), 0};
  if (o.value.is(ValueKind::Number)) return NumView{false, nullptr, 0, o.value.as_number()};
  return std::nullopt;
}

// out[i] = f(a[i], b[i]) with the operands in source order; `out` may be one of the inputs.
template <typename Out, typename Op>
void each(const NumView& a, const NumView& b, Out* out, std::size_t n, Op f) {
  // Each element is read before its own slot is written and no other index is touched, which is
  // what lets `out` alias an input. The arithmetic runs in double and is narrowed once, on the
  // store.
  if (a.series && b.series) {
    for (std::size_t i = 0; i < n; ++i)
      out[i] = static_cast<Out>(f(static_cast<double>(a.data[i]), static_cast<double>(b.data[i])));
  } else if (a.series) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Out>(f(static_cast<double>(a.data[i]), b.scalar));
  } else {
    // Assumes `b` is the series. Two scalars would read a null `data` here, so numeric handles
    // that pair before calling.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Out>(f(a.scalar, static_cast<double>(b.data[i])));
  }
}

EvalResult numeric(BinaryOp op, InfixOperand& l, InfixOperand& r, const Span& span) {
  auto lv = num_view(l), rv = num_view(r);
  if (!lv || !rv) return Unexpected(type_error(op, type_name(l), type_name(r), span));
  // Two scalars give a scalar, for comparisons as well as arithmetic; from here on at least one
  // side is a series.
  if (!lv->series && !rv->series) return apply_scalar(op, lv->scalar, rv->scalar);
  // A scalar stretches to any length, so only a pair of series can mismatch. The check must
  // precede the loop, which indexes both buffers up to `n`.
  if (lv->series && rv->series && lv->size != rv->size) return Unexpected(length_error(op, lv->size, rv->size, span));
  const std::size_t n = lv->series ? lv->size : rv->size;
  return with_numeric_op(op, [&](auto f) -> EvalResult {
    // A comparison needs a fresh mask, as its elements are of another type than the operands'
    // floats and cannot overwrite them.
    if constexpr (std::is_same_v<decltype(f(0.0, 0.0)), bool>) {
      BoolSeriesData out(n);
      each(*lv, *rv, out.data(), n, f);
      return Value::bool_series(std::move(out));
    } else {
      // The result takes the storage of an owned series operand; moving a vector keeps
      // its buffer, so the views stay valid.
      Value result;
      // With two owned series the left one is reused. For `10 - s` the right buffer is taken, yet
      // the views keep source order, so each element is still 10 minus the old one. A column is
      // never taken over, only read.
      if (!l.column && l.value.is(ValueKind::Series))
        result = std::move(l.value);
      else if (!r.column && r.value.is(ValueKind::Series))
        result = std::move(r.value);
      else
        result = Value::series(SeriesData(n));
      each(*lv, *rv, result.as_series().data(), n, f);
      return result;
    }
  });
}

// Both operands are already evaluated, so nothing short-circuits. Accepts two Bools, two masks, or
// one of each; any other pairing, Numbers included, is a type error.
EvalResult logic(BinaryOp op, Value l, Value r, const Span& span) {
  const bool is_and = op == BinaryOp::And;
  auto f = [is_and](bool a, bool b) { return is_and ? (a && b) : (a || b); };
  const bool lb = l.is(ValueKind::Bool), rb = r.is(ValueKind::Bool);
  const bool lm = l.is(ValueKind::BoolSeries), rm = r.is(ValueKind::BoolSeries);
  if (lb && rb) return Value::boolean(f(l.as_bool(), r.as_bool()));
  if (lm && rm) {
    BoolSeriesData& a = l.as_bool_series();
    const BoolSeriesData& b = r.as_bool_series();
    if (a.size() != b.size()) return Unexpected(length_error(op, a.size(), b.size(), span));
    // Any nonzero element counts as true, and the result is written back as exactly 0 or 1.
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = f(a[i] != 0, b[i] != 0);
    return l;
  }
  // The Bool applies to every bar: mask [1, 0] `or` true gives [1, 1], and `and` false gives [0,
  // 0].
  if ((lm && rb) || (lb && rm)) {
    Value& series = lm ? l : r;
    const bool scalar = lm ? r.as_bool() : l.as_bool();
    for (auto& x : series.as_bool_series()) x = lm ? f(x != 0, scalar) : f(scalar, x != 0);
    // The move is explicit because `series` is a reference, which a plain return would copy from.
    return std::move(series);
  }
  return Unexpected(type_error(op, value_type_name(l), value_type_name(r), span));
}

}  // namespace

EvalResult apply_infix(BinaryOp op, Value lhs, Value rhs, const Span& span) {
  // The common case of a streaming tick, without building operands.
  if (lhs.is(ValueKind::Number) && rhs.is(ValueKind::Number) && is_numeric_op(op))
    return apply_scalar(op, lhs.as_number(), rhs.as_number());
  // No column on either side; the operand overload then sorts out all remaining type pairs.
  return apply_infix(op, InfixOperand{std::move(lhs), std::nullopt}, InfixOperand{std::move(rhs), std::nullopt}, span);
}

EvalResult apply_infix(BinaryOp op, InfixOperand lhs, InfixOperand rhs, const Span& span) {
  switch (category_of(op)) {
    case Category::Logic:
      // A column is a Series, which logic never takes.
      if (lhs.column || rhs.column) return Unexpected(type_error(op, type_name(lhs), type_name(rhs), span));
      return logic(op, std::move(lhs.value), std::move(rhs.value), span);
    case Category::Comparison:
      // Bools can be tested for equality but have no order: `<` on two Bools falls through to
      // numeric, which finds no numeric view and reports a type error.
      if (!lhs.column && !rhs.column && lhs.value.is(ValueKind::Bool) && rhs.value.is(ValueKind::Bool) &&
          (op == BinaryOp::EqEq || op == BinaryOp::BangEq)) {
        bool eq = lhs.value.as_bool() == rhs.value.as_bool();
        return Value::boolean(op == BinaryOp::EqEq ? eq : !eq);
      }
      return numeric(op, lhs, rhs, span);
    case Category::Arithmetic:
      return numeric(op, lhs, rhs, span);
  }
  return Unexpected(type_error(op, type_name(lhs), type_name(rhs), span));
}

// Series and masks are changed in their own storage and handed back. Any operator other than Neg
// is treated as logical not, which takes only Bools and masks.
EvalResult apply_unary(UnaryOp op, Value value, const Span& span) {
  if (op == UnaryOp::Neg) {
    if (value.is(ValueKind::Number)) return Value::number(-value.as_number());
    if (value.is(ValueKind::Series)) {
      for (float& x : value.as_series()) x = -x;
      return value;
    }
  } else {
    if (value.is(ValueKind::Bool)) return Value::boolean(!value.as_bool());
    if (value.is(ValueKind::BoolSeries)) {
      for (auto& x : value.as_bool_series()) x = x ? 0 : 1;
      return value;
    }
  }
  return Unexpected(
      RuntimeError{fmt::format("unary '{}' not defined on {}", unary_op_text(op), value_type_name(value)), span});
}

// Moves the whole series `k` bars later, so each bar sees the value from `k` bars before: [1, 2,
// 3, 4] with index 1 becomes [NaN, 1, 2, 3].
EvalResult apply_lookback(Value target, Value index, const Span& span) {
  if (!index.is(ValueKind::Number))
    return Unexpected(
        RuntimeError{fmt::format("lookback index must be a Number (got {})", value_type_name(index)), span});
  const double k = index.as_number();
  // NaN and infinities fail the first test and fractions the second. A negative fraction such as
  // -1.5 is therefore reported here, and only whole negatives reach the next check.
  if (!std::isfinite(k) || k != std::trunc(k))
    return Unexpected(RuntimeError{
        fmt::format("lookback index must be a non-negative integer (got {})", plain_number_text(k)), span});
  if (k < 0)
    return Unexpected(
        RuntimeError{fmt::format("lookback index cannot be negative (got {})", plain_number_text(k)), span});
  auto shift = [k](auto& data, auto fill) {
    const std::size_t n = data.size();
    // Clamped while still a double, since converting a value too large for size_t is undefined. An
    // index of 1e30 on 5 bars gives 5, and every bar is filled.
    const std::size_t kk = k >= static_cast<double>(n) ? n : static_cast<std::size_t>(k);
    // Runs from the end so that each source is read before it is overwritten; going forwards with
    // a shift of 1 would spread the first element over the whole series. The last index handled is
    // `kk`, which receives element 0.
    for (std::size_t i = n; i-- > kk;) data[i] = data[i - kk];
    std::fill(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kk), fill);
  };
  if (target.is(ValueKind::Series)) {
    shift(target.as_series(), std::numeric_limits<float>::quiet_NaN());
    return target;
  }
  if (target.is(ValueKind::BoolSeries)) {
    // A mask has no way to say "missing", so bars before the start count as false.
    shift(target.as_bool_series(), std::uint8_t{0});
    return target;
  }
  return Unexpected(RuntimeError{fmt::format("lookback indexing not defined on {}", value_type_name(target)), span});
}

// Takes the first field with a matching name and moves it out; the rest of the record goes away
// with `value`.
EvalResult get_field(Value value, std::string_view name, const Span& span) {
  if (!value.is(ValueKind::Record))
    return Unexpected(
        RuntimeError{fmt::format("field access not defined on {} (only on Records)", value_type_name(value)), span});
  Record& rec = value.as_record();
  for (auto& field : rec.fields)
    if (field.name == name) return std::move(field.value);
  return Unexpected(
      RuntimeError{fmt::format("record has no field '{}' (kind = {})", name, record_kind_name(rec.kind)), span});
}

// Brings a ternary branch to the mask's length, which ternary_mask_select relies on. A Number is
// narrowed to float and repeated for each bar; a series must already fit, so 3 elements against a
// mask of 5 is an error.
EvalResult branch_to_series(Value branch, std::size_t mask_len, const Span& span) {
  if (branch.is(ValueKind::Number)) return Value::series(SeriesData(mask_len, static_cast<float>(branch.as_number())));
  if (branch.is(ValueKind::Series)) {
    if (branch.as_series().size() != mask_len)
      return Unexpected(RuntimeError{
          fmt::format("ternary branch series length {} != mask length {}", branch.as_series().size(), mask_len), span});
    return branch;
  }
  return Unexpected(
      RuntimeError{fmt::format("ternary branch must be Number or Series (got {})", value_type_name(branch)), span});
}

// Both values must be Series as long as the mask, since nothing is checked here. The first one's
// storage becomes the result: mask [1, 0, 1] with [1, 2, 3] and [9, 8, 7] gives [1, 8, 3].
Value ternary_mask_select(const BoolSeriesData& mask, Value then_value, Value else_value) {
  SeriesData& out = then_value.as_series();
  const SeriesData& other = else_value.as_series();
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!mask[i]) out[i] = other[i];
  return then_value;
}

}  // namespace korvane::script
