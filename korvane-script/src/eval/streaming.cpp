#include "korvane-script/src/eval/streaming.h"

#include <fmt/format.h>
#include <cmath>
#include <limits>

#include "korvane-script/src/parser/parser.h"

namespace korvane::script {
namespace {

using Unexpected = std::unexpected<RuntimeError>;

// A series identifier's value on this bar.
[[gnu::always_inline]] inline double bar_value(SeriesRef ref, const StreamBar& b) {
  // The five plain fields by a table of members: a load, not a jump through a table.
  static constexpr float StreamBar::*kFields[] = {&StreamBar::open, &StreamBar::high, &StreamBar::low,
                                                  &StreamBar::close, &StreamBar::volume};
  if (ref <= SeriesRef::Volume) return b.*kFields[static_cast<std::size_t>(ref)];
  switch (ref) {
    case SeriesRef::Time:
      return static_cast<double>(static_cast<float>(b.time));
    case SeriesRef::Hl2:
      return (b.high + b.low) * 0.5f;
    case SeriesRef::Hlc3:
      return ((b.high + b.low) + b.close) / 3.0f;
    case SeriesRef::Ohlc4:
      return (((b.open + b.high) + b.low) + b.close) * 0.25f;
    default:
      return std::numeric_limits<double>::quiet_NaN();  // bar_index
  }
}

// Leaves a built-in call that was entered, however the call ends.
struct CallScope {
  EvalCounter& counter;
  ~CallScope() { leave_call(counter); }
};

class StreamEvaluator {
 public:
  // `own_env`: the Env is this tick's own, filled only by the tick's lets in statement
  // order, so a resolved identifier finds its binding by place instead of by name. As in
  // whole-series evaluation, the last read of a binding may then take it.
  StreamEvaluator(const StreamBar& bar, Env& env, BuiltinStateTable& state, EvalCounter& counter, bool own_env = false)
      : bar_(bar), env_(env), state_(state), counter_(counter), own_env_(own_env) {}

  // Evaluates `e` into `out`. False: the evaluation failed and error() says why. Values are
  // written in place rather than returned, and the frame stays small: most nodes of a tick
  // are numbers and price identifiers.
  bool eval(const Expr& e, std::uint32_t depth, Value& out) {
    if (e.numeric_nodes > 1 && numeric(e, depth, out)) return true;
    if (auto stop = check_step(counter_)) [[unlikely]]
      return stopped(*stop, e.span);
    if (depth > kMaxNestingDepth) [[unlikely]]
      return stopped(StopReason::CallDepth, e.span);
    switch (e.kind) {
      case ExprKind::Number:
        out = Value::number(e.number);
        return true;
      case ExprKind::Ident:
        if (e.resolved && e.series_ref != SeriesRef::None) {
          out = Value::number(bar_value(e.series_ref, bar_));
          return true;
        }
        return ident(e, out);
      case ExprKind::Binary:
        return binary(e, depth, out);
      case ExprKind::Call:
        return call(e, depth, out);
      default:
        return other(e, depth, out);
    }
  }

  RuntimeError& error() { return *error_; }

 private:
  // Error paths kept out of line, so the hot evaluation frame stays small.
  [[gnu::cold, gnu::noinline]] bool failed(RuntimeError error) {
    error_ = std::move(error);
    return false;
  }
  [[gnu::cold, gnu::noinline]] bool stopped(StopReason reason, const Span& span) {
    return failed(stop_error(reason, span));
  }
  bool take(EvalResult r, Value& out) {
    if (!r) [[unlikely]]
      return failed(std::move(r.error()));
    out = std::move(*r);
    return true;
  }

  // A small arithmetic subtree on doubles, its steps taken as one. Where a step could stop
  // the run or read the clock, or a binding is not a Number (or not there), nothing is
  // counted and the subtree is evaluated node by node instead, which gives the same steps,
  // values and errors.
  // `lead_steps` more steps come first: a statement's own, taken with its value's.
  [[gnu::noinline]] bool numeric(const Expr& e, std::uint32_t depth, Value& out, std::uint32_t lead_steps = 0) {
    const std::uint32_t steps = lead_steps + e.numeric_nodes;
    if (depth + e.height > kMaxNestingDepth || !steps_clear(counter_, steps)) return false;
    double x;
    if (!number_of(e, x)) return false;
    count_steps(counter_, steps);
    out = Value::number(x);
    return true;
  }

 public:
  // A statement whose value is one arithmetic subtree, its own step included; false when
  // it must go node by node (which then takes the statement's step as well).
  bool numeric_statement(const Stmt& stmt, Value& out) {
    if (stmt.value.numeric_nodes <= 1 || !stmt.resolved || stmt.rebinds) return false;
    return numeric(stmt.value, 0, out, 1);
  }

 private:
  bool number_of(const Expr& e, double& out) {
    if (e.numeric_nodes == 1) return leaf_number(e, out);
    if (e.kind == ExprKind::Call) return call_number(e, out);
    if (e.kind == ExprKind::Unary) {
      if (!number_of(e.operand(), out)) return false;
      out = -out;
      return true;
    }
    double a, b;
    // Leaves read in place: most subtrees are one operator between two leaves.
    if (!(e.lhs().numeric_nodes == 1 ? leaf_number(e.lhs(), a) : number_of(e.lhs(), a))) return false;
    if (!(e.rhs().numeric_nodes == 1 ? leaf_number(e.rhs(), b) : number_of(e.rhs(), b))) return false;
    out = apply_arith(e.binary_op, a, b);
    return true;
  }
  bool leaf_number(const Expr& e, double& out) {
    if (e.kind == ExprKind::Number) {
      out = e.number;
      return true;
    }
    if (e.series_ref != SeriesRef::None) {
      out = bar_value(e.series_ref, bar_);
      return true;
    }
    return bound_number(e, out);
  }
  // Straight to the body, as the streaming dispatcher would send the call: the parser has
  // checked the row and the count. The bodies keep nothing and, given Numbers, charge
  // nothing, so a result that is not a Number can be left to the node-by-node path.
  [[gnu::noinline]] bool call_number(const Expr& e, double& out) {
    if (enter_call(counter_)) return false;
    CallScope scope{counter_};
    Args args;
    for (const auto& arg : e.args) {
      double x;
      if (!number_of(*arg, x)) return false;
      args.push_back(Value::number(x));
    }
    BuiltinResult r = e.builtin->whole(std::move(args), e.span, counter_);
    if (!r || !r->is(ValueKind::Number)) return false;
    out = r->as_number();
    return true;
  }
  [[gnu::noinline]] bool bound_number(const Expr& e, double& out) {
    const Value* v = bound(e);
    if (v == nullptr || !v->is(ValueKind::Number)) return false;
    out = v->as_number();
    return true;
  }

  Value* bound(const Expr& e) {
    if (!own_env_ || !e.resolved) return env_.find(e.text);
    return e.binding == kNoBinding ? nullptr : env_.at(e.binding);
  }

  [[gnu::noinline]] bool ident(const Expr& e, Value& out) {
    SeriesRef ref = e.resolved ? e.series_ref : series_ref_of(e.text);
    if (ref != SeriesRef::None) {
      out = Value::number(bar_value(ref, bar_));
      return true;
    }
    Value* bound = this->bound(e);
    if (bound == nullptr) [[unlikely]]
      return failed(RuntimeError{fmt::format("unknown identifier '{}'", e.text), e.span});
    if (own_env_ && e.last_read)
      out = std::move(*bound);
    else
      out = *bound;
    return true;
  }

  // A left-leaning chain in a loop, as in whole-series evaluation.
  [[gnu::noinline]] bool binary(const Expr& top, std::uint32_t depth, Value& acc) {
    if (top.lhs().kind != ExprKind::Binary) {
      if (!eval(top.lhs(), depth + 1, acc)) return false;
      return apply(top, depth, acc);
    }
    LeftChain chain(top);
    for (std::size_t i = 1; i < chain.size(); ++i)
      if (auto stop = check_step(counter_)) return stopped(*stop, chain.node(i).span);
    if (!eval(chain.first_operand(), depth + 1, acc)) return false;
    for (std::size_t i = chain.size(); i-- > 0;)
      if (!apply(chain.node(i), depth, acc)) return false;
    return true;
  }
  // acc = acc (op) rhs for one binary node whose left operand is in `acc`.
  bool apply(const Expr& e, std::uint32_t depth, Value& acc) {
    Value rhs;
    if (!eval(e.rhs(), depth + 1, rhs)) return false;
    // Two Numbers, the usual case of a tick, without handing the values over.
    if (acc.is(ValueKind::Number) && rhs.is(ValueKind::Number) && is_numeric_op(e.binary_op)) {
      acc = apply_scalar(e.binary_op, acc.as_number(), rhs.as_number());
      return true;
    }
    return take(apply_infix(e.binary_op, std::move(acc), std::move(rhs), e.span), acc);
  }

  [[gnu::noinline]] bool call(const Expr& e, std::uint32_t depth, Value& out) {
    if (auto stop = enter_call(counter_)) return stopped(*stop, e.span);
    CallScope scope{counter_};
    Args args;
    for (const auto& arg : e.args)
      if (!eval(*arg, depth + 1, args.emplace_back())) return false;
    // No guard here: a failure inside a built-in ends the whole tick.
    const CallSiteKey key = call_site_key(e.span);
    if (e.builtin != nullptr)
      return take(dispatch_builtin_streaming(*e.builtin, std::move(args), state_, key, e.span, counter_), out);
    return take(dispatch_builtin_streaming(e.text, std::move(args), state_, key, e.span, counter_), out);
  }

  [[gnu::noinline]] bool other(const Expr& e, std::uint32_t depth, Value& out) {
    switch (e.kind) {
      case ExprKind::Bool:
        out = Value::boolean(e.boolean);
        return true;
      case ExprKind::Str:
        out = Value::string(e.text);
        return true;
      case ExprKind::Unary:
        if (!eval(e.operand(), depth + 1, out)) return false;
        if (out.is(ValueKind::Number) && e.unary_op == UnaryOp::Neg) {
          out = Value::number(-out.as_number());
          return true;
        }
        return take(apply_unary(e.unary_op, std::move(out), e.span), out);
      case ExprKind::Lookback:
        return failed(
            RuntimeError{"lookback indexing in streaming mode requires per-series rolling buffers (lands with todo #17 "
                         "\xE2\x80\x94 symbol/timeframe state lifecycle)",
                         e.span});
      case ExprKind::Field:
        if (!eval(e.target(), depth + 1, out)) return false;
        return take(get_field(std::move(out), e.text, e.span), out);
      case ExprKind::Ternary: {
        Value cond;
        if (!eval(e.cond(), depth + 1, cond)) return false;
        if (cond.is(ValueKind::Bool)) return eval(cond.as_bool() ? e.then_branch() : e.else_branch(), depth + 1, out);
        if (cond.is(ValueKind::BoolSeries))
          return failed(RuntimeError{
              "BoolSeries ternary condition is undefined in streaming mode (one tick produces one value)", e.span});
        return failed(
            RuntimeError{fmt::format("ternary condition must be Bool (got {})", value_type_name(cond)), e.span});
      }
      default:
        return failed(RuntimeError{"internal: unknown node", e.span});
    }
  }

  const StreamBar& bar_;
  Env& env_;
  BuiltinStateTable& state_;
  EvalCounter& counter_;
  bool own_env_;
  std::optional<RuntimeError> error_;  // set by a failure
};

}  // namespace

CallSiteKey call_site_key(const Span& span) {
  return (static_cast<std::uint64_t>(span.line) << 32) | (static_cast<std::uint64_t>(span.col) << 16) |
         static_cast<std::uint64_t>(span.len);
}

EvalResult eval_expr_streaming(const Expr& expr, const StreamBar& bar, Env& env, BuiltinStateTable& state,
                               EvalCounter& counter) {
  StreamEvaluator ev(bar, env, state, counter);
  Value value;
  if (!ev.eval(expr, 0, value)) return Unexpected(std::move(ev.error()));
  return value;
}

std::expected<StreamOutput, RuntimeError> run_script_streaming(const Program& program, BuiltinStateTable& state,
                                                               const StreamBar& bar, EvalCounter& counter) {
  // Built in place and returned as it is: every path returns this one object.
  std::expected<StreamOutput, RuntimeError> result;
  try {
    Env env;
    StreamOutput& out = *result;
    StreamEvaluator ev(bar, env, state, counter, /*own_env=*/true);
    for (const Stmt& stmt : program.stmts) {
      Value value;
      if (!ev.numeric_statement(stmt, value)) {
        if (auto stop = check_step(counter)) {
          result = Unexpected(stop_error(*stop, Span{}));
          return result;
        }
        if (stmt.kind == StmtKind::Let && (stmt.resolved ? stmt.rebinds : env.contains(stmt.name))) {
          result = Unexpected(RuntimeError{fmt::format("'{}' is already bound", stmt.name), stmt.span});
          return result;
        }
        if (!ev.eval(stmt.value, 0, value)) {
          result = Unexpected(std::move(ev.error()));
          return result;
        }
      }
      switch (stmt.kind) {
        case StmtKind::Let:
          env.bind(stmt.name, std::move(value));
          break;
        case StmtKind::Plot:
          out.plots.push_back(std::move(value));
          break;
        case StmtKind::Output:
          out.output = std::move(value);
          break;
        case StmtKind::ExprStmt:
          break;
      }
    }
  } catch (...) {
    result = Unexpected(RuntimeError{
        fmt::format("script panicked during eval: {}", panic_payload_text(std::current_exception())), Span{}});
  }
  return result;
}

std::expected<StreamOutput, RuntimeError> run_script_streaming_relaxed(const Program& program, BuiltinStateTable& state,
                                                                       const StreamBar& bar,
                                                                       const SandboxLimits& limits) {
  // No cancel flag: one that nobody else holds is never set.
  EvalCounter counter(limits, nullptr, nullptr);
  counter.first_step_now = true;
  return run_script_streaming(program, state, bar, counter);
}

}  // namespace korvane::script
