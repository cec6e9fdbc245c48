#include "korvane-script/src/eval/streaming.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "korvane-script/src/parser/parser.h"

namespace korvane::script {
namespace {

using Unexpected = std::unexpected<RuntimeError>;

// A series identifier's value on this bar.
double bar_value(SeriesRef ref, const StreamBar& b) {
    switch (ref) {
        case SeriesRef::Open: return b.open;
        case SeriesRef::High: return b.high;
        case SeriesRef::Low: return b.low;
        case SeriesRef::Close: return b.close;
        case SeriesRef::Volume: return b.volume;
        case SeriesRef::Time: return static_cast<double>(static_cast<float>(b.time));
        case SeriesRef::Hl2: return (b.high + b.low) * 0.5f;
        case SeriesRef::Hlc3: return ((b.high + b.low) + b.close) / 3.0f;
        case SeriesRef::Ohlc4: return (((b.open + b.high) + b.low) + b.close) * 0.25f;
        default: return std::numeric_limits<double>::quiet_NaN();  // bar_index
    }
}

// Error paths kept out of line, so the hot evaluation frame stays small.
[[gnu::cold, gnu::noinline]] EvalResult stopped(StopReason reason, const Span& span) {
    return Unexpected(stop_error(reason, span));
}
[[gnu::cold, gnu::noinline]] EvalResult failed(std::string message, const Span& span) {
    return Unexpected(RuntimeError{std::move(message), span});
}
[[gnu::cold, gnu::noinline]] EvalResult unknown_identifier(const Expr& e) {
    return failed(fmt::format("unknown identifier '{}'", e.text), e.span);
}
[[gnu::cold, gnu::noinline]] EvalResult bad_condition(const Value& cond, const Span& span) {
    if (cond.is(ValueKind::BoolSeries))
        return failed("BoolSeries ternary condition is undefined in streaming mode (one tick produces one value)", span);
    return failed(fmt::format("ternary condition must be Bool (got {})", value_type_name(cond)), span);
}

class StreamEvaluator {
public:
    // `hand_over` as in whole-series evaluation: the last read of a binding may take it.
    StreamEvaluator(const StreamBar& bar, Env& env, BuiltinStateTable& state, EvalCounter& counter,
                    bool hand_over = false)
        : bar_(bar), env_(env), state_(state), counter_(counter), hand_over_(hand_over) {}

    EvalResult eval(const Expr& e, std::uint32_t depth) {
        if (auto stop = check_step(counter_)) return stopped(*stop, e.span);
        if (depth > kMaxNestingDepth) return stopped(StopReason::CallDepth, e.span);
        switch (e.kind) {
            case ExprKind::Number: return Value::number(e.number);
            case ExprKind::Bool: return Value::boolean(e.boolean);
            case ExprKind::Str: return Value::string(e.text);
            case ExprKind::Ident: {
                SeriesRef ref = e.resolved ? e.series_ref : series_ref_of(e.text);
                if (ref != SeriesRef::None) return Value::number(bar_value(ref, bar_));
                Value* bound = env_.find(e.text);
                if (bound == nullptr) return unknown_identifier(e);
                if (hand_over_ && e.last_read) return std::move(*bound);
                return *bound;
            }
            case ExprKind::Binary: return binary(e, depth);
            case ExprKind::Unary: {
                auto v = eval(e.operand(), depth + 1);
                if (!v) return v;
                return apply_unary(e.unary_op, std::move(*v), e.span);
            }
            case ExprKind::Call: return call(e, depth);
            case ExprKind::Lookback:
                return failed(
                    "lookback indexing in streaming mode requires per-series rolling buffers (lands with todo #17 "
                    "\xE2\x80\x94 symbol/timeframe state lifecycle)",
                    e.span);
            case ExprKind::Field: {
                auto target = eval(e.target(), depth + 1);
                if (!target) return target;
                return get_field(std::move(*target), e.text, e.span);
            }
            case ExprKind::Ternary: {
                auto cond = eval(e.cond(), depth + 1);
                if (!cond) return cond;
                if (cond->is(ValueKind::Bool))
                    return eval(cond->as_bool() ? e.then_branch() : e.else_branch(), depth + 1);
                return bad_condition(*cond, e.span);
            }
        }
        return failed("internal: unknown node", e.span);
    }

private:
    // A left-leaning chain in a loop, as in whole-series evaluation.
    EvalResult binary(const Expr& top, std::uint32_t depth) {
        LeftChain chain(top);
        for (std::size_t i = 1; i < chain.size(); ++i)
            if (auto stop = check_step(counter_)) return stopped(*stop, chain.node(i).span);
        auto acc = eval(chain.first_operand(), depth + 1);
        for (std::size_t i = chain.size(); acc && i-- > 0;) {
            const Expr& e = chain.node(i);
            auto rhs = eval(e.rhs(), depth + 1);
            if (!rhs) return rhs;
            acc = apply_infix(e.binary_op, std::move(*acc), std::move(*rhs), e.span);
        }
        return acc;
    }

    EvalResult call(const Expr& e, std::uint32_t depth) {
        if (auto stop = enter_call(counter_)) return stopped(*stop, e.span);
        struct Leave {
            EvalCounter& c;
            ~Leave() { leave_call(c); }
        } leave{counter_};
        Args args;
        args.reserve(e.args.size());
        for (const auto& arg : e.args) {
            auto v = eval(*arg, depth + 1);
            if (!v) return v;
            args.push_back(std::move(*v));
        }
        // No guard here: a failure inside a built-in ends the whole tick.
        if (e.builtin != nullptr)
            return dispatch_builtin_streaming(*e.builtin, std::move(args), state_, call_site_key(e.span), e.span,
                                              counter_);
        return dispatch_builtin_streaming(e.text, std::move(args), state_, call_site_key(e.span), e.span, counter_);
    }

    const StreamBar& bar_;
    Env& env_;
    BuiltinStateTable& state_;
    EvalCounter& counter_;
    bool hand_over_;
};

}  // namespace

CallSiteKey call_site_key(const Span& span) {
    return (static_cast<std::uint64_t>(span.line) << 32) | (static_cast<std::uint64_t>(span.col) << 16) |
           static_cast<std::uint64_t>(span.len);
}

EvalResult eval_expr_streaming(const Expr& expr, const StreamBar& bar, Env& env, BuiltinStateTable& state,
                               EvalCounter& counter) {
    return StreamEvaluator(bar, env, state, counter).eval(expr, 0);
}

std::expected<StreamOutput, RuntimeError> run_script_streaming(const Program& program, BuiltinStateTable& state,
                                                               const StreamBar& bar, EvalCounter& counter) {
    try {
        Env env;
        StreamOutput out;
        StreamEvaluator ev(bar, env, state, counter, /*hand_over=*/true);
        for (const Stmt& stmt : program.stmts) {
            if (auto stop = check_step(counter)) return Unexpected(stop_error(*stop, Span{}));
            if (stmt.kind == StmtKind::Let && env.contains(stmt.name))
                return Unexpected(RuntimeError{fmt::format("'{}' is already bound", stmt.name), stmt.span});
            auto value = ev.eval(stmt.value, 0);
            if (!value) return Unexpected(std::move(value.error()));
            switch (stmt.kind) {
                case StmtKind::Let: env.bind(stmt.name, std::move(*value)); break;
                case StmtKind::Plot: out.plots.push_back(std::move(*value)); break;
                case StmtKind::Output: out.output = std::move(*value); break;
                case StmtKind::ExprStmt: break;
            }
        }
        return out;
    } catch (...) {
        return Unexpected(RuntimeError{
            fmt::format("script panicked during eval: {}", panic_payload_text(std::current_exception())), Span{}});
    }
}

std::expected<StreamOutput, RuntimeError> run_script_streaming_relaxed(const Program& program,
                                                                       BuiltinStateTable& state,
                                                                       const StreamBar& bar,
                                                                       const SandboxLimits& limits) {
    EvalCounter counter = relaxed_counter(limits);
    return run_script_streaming(program, state, bar, counter);
}

}  // namespace korvane::script
