#include "korvane-script/src/eval/streaming.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "korvane-script/src/parser/parser.h"

namespace korvane::script {
namespace {

using Unexpected = std::unexpected<RuntimeError>;

std::optional<double> bar_value(std::string_view name, const StreamBar& b) {
    if (name == "open") return b.open;
    if (name == "high") return b.high;
    if (name == "low") return b.low;
    if (name == "close") return b.close;
    if (name == "volume") return b.volume;
    if (name == "time") return static_cast<double>(static_cast<float>(b.time));
    if (name == "hl2") return (b.high + b.low) * 0.5f;
    if (name == "hlc3") return ((b.high + b.low) + b.close) / 3.0f;
    if (name == "ohlc4") return (((b.open + b.high) + b.low) + b.close) * 0.25f;
    if (name == "bar_index") return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

class StreamEvaluator {
public:
    StreamEvaluator(const StreamBar& bar, Env& env, BuiltinStateTable& state, EvalCounter& counter)
        : bar_(bar), env_(env), state_(state), counter_(counter) {}

    EvalResult eval(const Expr& e, std::uint32_t depth) {
        if (auto stop = check_step(counter_)) return Unexpected(stop_error(*stop, e.span));
        if (depth > kMaxNestingDepth) return Unexpected(stop_error(StopReason::CallDepth, e.span));
        switch (e.kind) {
            case ExprKind::Number: return Value::number(e.number);
            case ExprKind::Bool: return Value::boolean(e.boolean);
            case ExprKind::Str: return Value::string(e.text);
            case ExprKind::Ident: {
                if (auto v = bar_value(e.text, bar_)) return Value::number(*v);
                const Value* bound = env_.find(e.text);
                if (bound == nullptr)
                    return Unexpected(RuntimeError{fmt::format("unknown identifier '{}'", e.text), e.span});
                return *bound;
            }
            case ExprKind::Binary: {
                auto lhs = eval(e.lhs(), depth + 1);
                if (!lhs) return lhs;
                auto rhs = eval(e.rhs(), depth + 1);
                if (!rhs) return rhs;
                return apply_infix(e.binary_op, std::move(*lhs), std::move(*rhs), e.span);
            }
            case ExprKind::Unary: {
                auto v = eval(e.operand(), depth + 1);
                if (!v) return v;
                return apply_unary(e.unary_op, std::move(*v), e.span);
            }
            case ExprKind::Call: return call(e, depth);
            case ExprKind::Lookback:
                return Unexpected(RuntimeError{
                    "lookback indexing in streaming mode requires per-series rolling buffers (lands with todo #17 "
                    "\xE2\x80\x94 symbol/timeframe state lifecycle)",
                    e.span});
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
                if (cond->is(ValueKind::BoolSeries))
                    return Unexpected(RuntimeError{
                        "BoolSeries ternary condition is undefined in streaming mode (one tick produces one value)",
                        e.span});
                return Unexpected(RuntimeError{
                    fmt::format("ternary condition must be Bool (got {})", value_type_name(*cond)), e.span});
            }
        }
        return Unexpected(RuntimeError{"internal: unknown node", e.span});
    }

private:
    EvalResult call(const Expr& e, std::uint32_t depth) {
        if (auto stop = enter_call(counter_)) return Unexpected(stop_error(*stop, e.span));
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
        return dispatch_builtin_streaming(e.text, std::move(args), state_, call_site_key(e.span), e.span, counter_);
    }

    const StreamBar& bar_;
    Env& env_;
    BuiltinStateTable& state_;
    EvalCounter& counter_;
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
        StreamEvaluator ev(bar, env, state, counter);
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
                                                                       const StreamBar& bar) {
    EvalCounter counter = relaxed_counter();
    return run_script_streaming(program, state, bar, counter);
}

}  // namespace korvane::script
