#include "korvane-script/src/eval/streaming.h"

#include <fmt/format.h>
#include <cmath>
#include <limits>
#include <utility>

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

// A program of arithmetic statements as straight-line code over doubles: literals and price
// fields are loaded into registers, each operator and call writes one register, and a let is
// the register of its value. It gives the same values as the tree walk's arithmetic path
// (the same operations in the same types) and is used only where that path would be taken
// for every statement; anything else goes back to the tree.
struct StreamCode {
  enum class Op : std::uint8_t { Plus, Minus, Star, Slash, Percent, Caret, Neg, Call };
  struct Ins {
    Op op;
    std::uint8_t nargs = 0;
    std::uint16_t dst = 0, a = 0, b = 0;  // Call: `a` is the first of `nargs` entries of call_args
    const BuiltinSpec* fn = nullptr;
    Span span;
  };
  struct Result {
    StmtKind kind;
    std::uint16_t reg;
  };
  static constexpr std::uint32_t kMaxRegs = 256;

  std::vector<std::pair<std::uint16_t, double>> consts;
  std::vector<std::pair<std::uint16_t, SeriesRef>> fields;
  std::vector<std::uint16_t> call_args;
  std::vector<Ins> code;
  std::vector<Result> results;  // plots and outputs, in statement order
  std::size_t stmt_count = 0;
  std::size_t plot_count = 0;
  std::uint64_t steps = 0;         // a tick's steps: each statement's own and its nodes'
  std::uint32_t call_nesting = 0;  // the deepest nesting of calls
};

namespace {

class StreamCompiler {
 public:
  explicit StreamCompiler(StreamCode& out) : out_(out) {}

  bool statement(const Stmt& stmt) {
    const Expr& e = stmt.value;
    if (!stmt.resolved || stmt.rebinds || e.numeric_nodes == 0 || e.height > kMaxNestingDepth) return false;
    auto reg = expr(e, 0);
    if (!reg) return false;
    out_.steps += 1 + e.numeric_nodes;
    if (stmt.kind == StmtKind::Let) lets_.push_back(*reg);
    if (stmt.kind == StmtKind::Plot || stmt.kind == StmtKind::Output) out_.results.push_back({stmt.kind, *reg});
    if (stmt.kind == StmtKind::Plot) ++out_.plot_count;
    return true;
  }

 private:
  std::optional<std::uint16_t> expr(const Expr& e, std::uint32_t calls) {
    if (!e.resolved || e.numeric_nodes == 0) return std::nullopt;
    switch (e.kind) {
      case ExprKind::Number: {
        auto r = reg();
        if (r) out_.consts.emplace_back(*r, e.number);
        return r;
      }
      case ExprKind::Ident: {
        if (e.series_ref != SeriesRef::None) {
          for (const auto& [r, ref] : out_.fields)
            if (ref == e.series_ref) return r;
          auto r = reg();
          if (r) out_.fields.emplace_back(*r, e.series_ref);
          return r;
        }
        if (e.binding == kNoBinding || e.binding >= lets_.size()) return std::nullopt;
        return lets_[e.binding];
      }
      case ExprKind::Unary: {
        auto a = expr(e.operand(), calls);
        auto r = a ? reg() : std::nullopt;
        if (r) out_.code.push_back({StreamCode::Op::Neg, 0, *r, *a, 0, nullptr, e.span});
        return r;
      }
      case ExprKind::Binary: {
        if (e.binary_op > BinaryOp::Caret) return std::nullopt;
        auto a = expr(e.lhs(), calls);
        auto b = a ? expr(e.rhs(), calls) : std::nullopt;
        auto r = b ? reg() : std::nullopt;
        if (r) out_.code.push_back({static_cast<StreamCode::Op>(e.binary_op), 0, *r, *a, *b, nullptr, e.span});
        return r;
      }
      case ExprKind::Call: {
        if (e.builtin == nullptr || e.builtin->whole == nullptr || e.args.size() > BuiltinSpec::kMaxParams)
          return std::nullopt;
        out_.call_nesting = std::max(out_.call_nesting, calls + 1);
        std::vector<std::uint16_t> args;
        for (const auto& arg : e.args) {
          auto a = expr(*arg, calls + 1);
          if (!a) return std::nullopt;
          args.push_back(*a);
        }
        auto r = reg();
        if (!r) return std::nullopt;
        auto first = static_cast<std::uint16_t>(out_.call_args.size());
        out_.call_args.insert(out_.call_args.end(), args.begin(), args.end());
        out_.code.push_back(
            {StreamCode::Op::Call, static_cast<std::uint8_t>(args.size()), *r, first, 0, e.builtin, e.span});
        return r;
      }
      default:
        return std::nullopt;
    }
  }
  std::optional<std::uint16_t> reg() {
    if (regs_ >= StreamCode::kMaxRegs) return std::nullopt;
    return static_cast<std::uint16_t>(regs_++);
  }

  StreamCode& out_;
  std::vector<std::uint16_t> lets_;  // each let's register, in statement order
  std::uint32_t regs_ = 0;
};

// One operator per case, so the operator's own switch folds away.
template <BinaryOp op>
[[gnu::always_inline]] inline void arith(const StreamCode::Ins& i, double* r) {
  r[i.dst] = apply_arith(op, r[i.a], r[i.b]);
}

// Runs the code on one bar. False: a body refused its arguments or gave no Number, and the
// tree walk must decide what happens (nothing has been counted or kept).
bool run_code(const StreamCode& sc, const StreamBar& bar, EvalCounter& counter, double* r) {
  for (const auto& [reg, value] : sc.consts) r[reg] = value;
  for (const auto& [reg, ref] : sc.fields) r[reg] = bar_value(ref, bar);
  for (const StreamCode::Ins& i : sc.code) {
    switch (i.op) {
      case StreamCode::Op::Plus:
        arith<BinaryOp::Plus>(i, r);
        break;
      case StreamCode::Op::Minus:
        arith<BinaryOp::Minus>(i, r);
        break;
      case StreamCode::Op::Star:
        arith<BinaryOp::Star>(i, r);
        break;
      case StreamCode::Op::Slash:
        arith<BinaryOp::Slash>(i, r);
        break;
      case StreamCode::Op::Percent:
        arith<BinaryOp::Percent>(i, r);
        break;
      case StreamCode::Op::Caret:
        arith<BinaryOp::Caret>(i, r);
        break;
      case StreamCode::Op::Neg:
        r[i.dst] = -r[i.a];
        break;
      case StreamCode::Op::Call: {
        Args args;
        for (std::uint32_t k = 0; k < i.nargs; ++k) args.push_back(Value::number(r[sc.call_args[i.a + k]]));
        BuiltinResult res = i.fn->whole(std::move(args), i.span, counter);
        if (!res || !res->is(ValueKind::Number)) [[unlikely]]
          return false;
        r[i.dst] = res->as_number();
        break;
      }
    }
  }
  return true;
}

enum class CodeRun { Done, TreeWalk, TreeWalkFirstStepTaken };

// A tick by the program's code where the step budget lets every node pass unchecked, as the
// tree walk's arithmetic path would. The first step of a tick is the one that reads the
// clock; it is taken here exactly as the tree walk takes it.
CodeRun run_stream_code(const StreamCode& sc, const StreamBar& bar, EvalCounter& counter,
                        std::expected<StreamOutput, RuntimeError>& result) {
  if (counter.cancel && counter.cancel->load()) return CodeRun::TreeWalk;
  const std::uint64_t n = counter.steps.load(std::memory_order_relaxed);
  if (n >= counter.limits.max_loop_iters) return CodeRun::TreeWalk;
  if (counter.active_calls.load(std::memory_order_relaxed) + sc.call_nesting > counter.limits.max_recursion_depth)
    return CodeRun::TreeWalk;
  std::uint64_t steps = sc.steps;
  bool first_taken = false;
  if ((n & clock_step_mask(counter)) == 0) {
    if (auto stop = check_step(counter)) {
      result = Unexpected(stop_error(*stop, Span{}));
      return CodeRun::Done;
    }
    first_taken = true;
    --steps;
  }
  const CodeRun fallback = first_taken ? CodeRun::TreeWalkFirstStepTaken : CodeRun::TreeWalk;
  if (!steps_clear(counter, steps)) return fallback;
  double regs[StreamCode::kMaxRegs];
  if (!run_code(sc, bar, counter, regs)) return fallback;
  count_steps(counter, steps);
  StreamOutput& out = *result;
  if (sc.plot_count > 0) out.plots.reserve(sc.plot_count);
  for (const StreamCode::Result& res : sc.results) {
    if (res.kind == StmtKind::Plot)
      out.plots.push_back(Value::number(regs[res.reg]));
    else
      out.output = Value::number(regs[res.reg]);
  }
  return CodeRun::Done;
}

}  // namespace

std::shared_ptr<const StreamCode> compile_stream_code(const Program& program) {
  auto sc = std::make_shared<StreamCode>();
  StreamCompiler compiler(*sc);
  for (const Stmt& stmt : program.stmts)
    if (!compiler.statement(stmt)) return nullptr;
  sc->stmt_count = program.stmts.size();
  return sc;
}

CallSiteKey call_site_key(const Span& span) {
  return (static_cast<std::uint64_t>(span.line) << 32) | (static_cast<std::uint64_t>(span.col) << 16) |
         static_cast<std::uint64_t>(span.len);
}

std::expected<StreamOutput, RuntimeError> run_script_streaming(const Program& program, BuiltinStateTable& state,
                                                               const StreamBar& bar, EvalCounter& counter) {
  // Built in place and returned as it is: every path returns this one object.
  std::expected<StreamOutput, RuntimeError> result;
  try {
    bool first_step_taken = false;
    if (const StreamCode* sc = program.stream_code.get(); sc != nullptr && sc->stmt_count == program.stmts.size()) {
      CodeRun run = run_stream_code(*sc, bar, counter, result);
      if (run == CodeRun::Done) return result;
      first_step_taken = run == CodeRun::TreeWalkFirstStepTaken;
    }
    Env env;
    StreamOutput& out = *result;
    StreamEvaluator ev(bar, env, state, counter, /*own_env=*/true);
    for (const Stmt& stmt : program.stmts) {
      Value value;
      // The code's run took the first statement's own step before it gave up.
      const bool step_taken = std::exchange(first_step_taken, false);
      if (step_taken || !ev.numeric_statement(stmt, value)) {
        if (auto stop = step_taken ? std::optional<StopReason>{} : check_step(counter)) {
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
