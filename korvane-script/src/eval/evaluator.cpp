/*
 * Runs a parsed script over whole price columns, statement by statement. A single Evaluator walks
 * each expression tree, passing operators, lookbacks and built-ins to helpers and charging the
 * series they return. Let values are kept in an Env, where later expressions find them by name
 * after the price identifiers have been tried. The same EvalCounter goes through the whole walk,
 * so a limit can end the run at a node, a call or a series. Failures travel back as RuntimeError
 * values, and a full run turns exceptions into that form too.
 */
#include "korvane-script/src/eval/evaluator.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "korvane-script/src/parser/parser.h"
#include "korvane-script/src/runtime/registry.h"

namespace korvane::script {
namespace {

using Unexpected = std::unexpected<RuntimeError>;

std::size_t min_len(std::initializer_list<std::size_t> lens) { return std::min(lens); }

// A node not resolved beforehand still works, at the cost of a lookup by name.
SeriesRef ref_of(const Expr& e) { return e.resolved ? e.series_ref : series_ref_of(e.text); }

// The price column a series identifier names, when it is one column as it stands.
std::optional<std::span<const float>> column_of(SeriesRef ref, const ScriptInputs& in) {
    switch (ref) {
        case SeriesRef::Open: return in.open;
        case SeriesRef::High: return in.high;
        case SeriesRef::Low: return in.low;
        case SeriesRef::Close: return in.close;
        case SeriesRef::Volume: return in.volume;
        // Derived series have to be computed, and times are 64-bit integers that cannot be lent as
        // floats.
        default: return std::nullopt;
    }
}

// Length of a price identifier's series, known before it is built.
std::size_t series_ref_len(SeriesRef ref, const ScriptInputs& in) {
    if (auto col = column_of(ref, in)) return col->size();
    switch (ref) {
        case SeriesRef::Time: return in.time.size();
        // Derived series stop at the shortest column they read: 100 highs and 98 lows give 98
        // values.
        case SeriesRef::Hl2: return min_len({in.high.size(), in.low.size()});
        case SeriesRef::Hlc3: return min_len({in.high.size(), in.low.size(), in.close.size()});
        case SeriesRef::Ohlc4: return min_len({in.open.size(), in.high.size(), in.low.size(), in.close.size()});
        default: return in.close.size();  // bar_index
    }
}

// `n` must come from series_ref_len for the same `ref`, since the loops index the columns
// unchecked. Plain columns and times use their own length instead.
SeriesData build_series_ref(SeriesRef ref, const ScriptInputs& in, std::size_t n) {
    if (auto col = column_of(ref, in)) return SeriesData(col->begin(), col->end());
    if (ref == SeriesRef::Time) return series_from_times(in.time);
    SeriesData out(n);
    if (ref == SeriesRef::Hl2) {
        for (std::size_t i = 0; i < n; ++i) out[i] = (in.high[i] + in.low[i]) * 0.5f;
    } else if (ref == SeriesRef::Hlc3) {
        for (std::size_t i = 0; i < n; ++i) out[i] = ((in.high[i] + in.low[i]) + in.close[i]) / 3.0f;
    } else if (ref == SeriesRef::Ohlc4) {
        for (std::size_t i = 0; i < n; ++i) out[i] = (((in.open[i] + in.high[i]) + in.low[i]) + in.close[i]) * 0.25f;
    } else {  // bar_index
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(i);
    }
    return out;
}

// Deep series size of a value, records included, to bound a copy before it is made.
std::uint64_t deep_bytes(const Value& v) {
    // Records may nest, so fields are added recursively: two fields of 400 series bytes each make
    // 800.
    if (!v.is(ValueKind::Record)) return v.series_bytes();
    std::uint64_t total = 0;
    for (const auto& f : v.as_record().fields) total += deep_bytes(f.value);
    return total;
}

// Keeps references to the inputs, bindings and counter, which must all outlive it. Depth is passed
// down as an argument, so nothing has to be restored when an error returns early.
class Evaluator {
public:
    // `hand_over` lets the last read of a binding take its value instead of copying it; only
    // a run that owns its Env may allow that.
    Evaluator(const ScriptInputs& in, Env& env, EvalCounter& counter, bool hand_over = false)
        : in_(in), env_(env), counter_(counter), hand_over_(hand_over) {}

    // Children are evaluated one level deeper, and the first error is returned unchanged.
    // Identifiers, operators, calls and ternaries do their own charging; the other cases that can
    // yield a series charge here.
    EvalResult eval(const Expr& e, std::uint32_t depth) {
        if (auto err = enter_node(e, depth)) return Unexpected(std::move(*err));
        switch (e.kind) {
            case ExprKind::Number: return Value::number(e.number);
            case ExprKind::Bool: return Value::boolean(e.boolean);
            case ExprKind::Str: return Value::string(e.text);
            case ExprKind::Ident: return ident(e);
            case ExprKind::Binary: return binary(e, depth);
            case ExprKind::Unary: {
                auto v = eval(e.operand(), depth + 1);
                if (!v) return v;
                return charged(apply_unary(e.unary_op, std::move(*v), e.span), e.span);
            }
            case ExprKind::Call: return call(e, depth);
            case ExprKind::Lookback: {
                auto target = eval(e.target(), depth + 1);
                if (!target) return target;
                auto index = eval(e.index(), depth + 1);
                if (!index) return index;
                return charged(apply_lookback(std::move(*target), std::move(*index), e.span), e.span);
            }
            case ExprKind::Field: {
                auto target = eval(e.target(), depth + 1);
                if (!target) return target;
                return charged(get_field(std::move(*target), e.text, e.span), e.span);
            }
            case ExprKind::Ternary: return ternary(e, depth);
        }
        return Unexpected(RuntimeError{"internal: unknown node", e.span});
    }

private:
    // The step taken before every node.
    std::optional<RuntimeError> enter_node(const Expr& e, std::uint32_t depth) {
        // Tested before the depth, so a node that breaks both limits reports the one from the
        // counter.
        if (auto stop = check_step(counter_)) return stop_error(*stop, e.span);
        // Parsed trees are height-bounded; this keeps hand-built ones off the stack's end.
        if (depth > kMaxNestingDepth) return stop_error(StopReason::CallDepth, e.span);
        return std::nullopt;
    }

    // Charges a result that already exists, unlike ident, which charges before building. An error
    // passes through uncharged.
    EvalResult charged(EvalResult r, const Span& span) {
        if (!r) return r;
        if (auto err = charge_series(*r, counter_, span)) return Unexpected(std::move(*err));
        return r;
    }

    // An operator's operand. A price column is read in place: charged as its copy would
    // be, but not copied.
    std::expected<InfixOperand, RuntimeError> operand(const Expr& e, std::uint32_t depth) {
        if (e.kind == ExprKind::Ident) {
            if (auto col = column_of(ref_of(e), in_)) {
                // This path skips eval, so the node's step and depth check must be made here to
                // keep the count the same.
                if (auto err = enter_node(e, depth)) return Unexpected(std::move(*err));
                if (auto err = charge_series_bytes(static_cast<std::uint64_t>(col->size()) * sizeof(float), counter_,
                                                   e.span))
                    return Unexpected(std::move(*err));
                return InfixOperand{Value{}, col};
            }
        }
        auto v = eval(e, depth);
        if (!v) return Unexpected(std::move(v.error()));
        return InfixOperand{std::move(*v), std::nullopt};
    }

    EvalResult ident(const Expr& e) {
        // Price names are tried before bindings, so a binding with such a name would not be
        // reached.
        SeriesRef ref = ref_of(e);
        if (ref != SeriesRef::None) {
            std::size_t n = series_ref_len(ref, in_);
            // Charged before it is built, so a refused series is never allocated.
            if (auto err = charge_series_bytes(static_cast<std::uint64_t>(n) * sizeof(float), counter_, e.span))
                return Unexpected(std::move(*err));
            return Value::series(build_series_ref(ref, in_, n));
        }
        Value* bound = env_.find(e.text);
        if (bound == nullptr)
            return Unexpected(RuntimeError{fmt::format("unknown identifier '{}'", e.text), e.span});
        // Paid on every read, including one that takes the value over without a copy.
        if (auto err = charge_series(*bound, counter_, e.span)) return Unexpected(std::move(*err));
        if (bound->is(ValueKind::Record)) {
            if (auto err = check_scratch_bytes(deep_bytes(*bound), counter_, e.span))
                return Unexpected(std::move(*err));
        }
        // The binding stays in the Env with a moved-from value. Its name is still found, so the
        // check against re-binding holds, but the value must not be read again.
        if (hand_over_ && e.last_read) return std::move(*bound);
        return *bound;
    }

    EvalResult call(const Expr& e, std::uint32_t depth) {
        if (auto stop = enter_call(counter_)) return Unexpected(stop_error(*stop, e.span));
        // Undoes enter_call on each way out, including a failed argument or an exception. It is
        // built only once enter_call has succeeded, so a refused call does not run leave_call.
        struct Leave {
            EvalCounter& c;
            ~Leave() { leave_call(c); }
        } leave{counter_};
        Args args;
        // One allocation at most, however many arguments the call has.
        args.reserve(e.args.size());
        for (const auto& arg : e.args) {
            auto v = eval(*arg, depth + 1);
            if (!v) return v;
            args.push_back(std::move(*v));
        }
        EvalResult result;
        // Caught here rather than left to the run's own handler, so that the error names the
        // built-in and points at its call.
        try {
            result = e.builtin != nullptr ? dispatch_builtin(*e.builtin, std::move(args), e.span, counter_)
                                          : dispatch_builtin(e.text, std::move(args), e.span, counter_);
        } catch (...) {
            return Unexpected(RuntimeError{
                fmt::format("built-in '{}' panicked: {}", e.text, panic_payload_text(std::current_exception())),
                e.span});
        }
        return charged(std::move(result), e.span);
    }

    // A left-leaning chain in a loop: the same steps, order and values as recursion would give.
    EvalResult binary(const Expr& top, std::uint32_t depth) {
        LeftChain chain(top);
        // Node 0 is the top, which eval has already entered, so counting starts at 1. The nodes
        // all use the top's depth, so a long sum does not use up the nesting limit.
        for (std::size_t i = 1; i < chain.size(); ++i)
            if (auto err = enter_node(chain.node(i), depth)) return Unexpected(std::move(*err));
        auto acc = operand(chain.first_operand(), depth + 1);
        if (!acc) return Unexpected(std::move(acc.error()));
        // Works from the innermost node outwards. For a + b + c, node 1 computes a + b, then node
        // 0 adds c and returns.
        for (std::size_t i = chain.size(); i-- > 0;) {
            const Expr& e = chain.node(i);
            // Evaluated whatever the left side holds, so `and` and `or` do not skip their right
            // side here.
            auto rhs = operand(e.rhs(), depth + 1);
            if (!rhs) return Unexpected(std::move(rhs.error()));
            auto r = charged(apply_infix(e.binary_op, std::move(*acc), std::move(*rhs), e.span), e.span);
            if (!r || i == 0) return r;
            acc = InfixOperand{std::move(*r), std::nullopt};
        }
        return Unexpected(RuntimeError{"internal: empty chain", top.span});
    }

    EvalResult ternary(const Expr& e, std::uint32_t depth) {
        auto cond = eval(e.cond(), depth + 1);
        if (!cond) return cond;
        if (cond->is(ValueKind::Bool)) {
            // Only the chosen branch is evaluated, so the other one can neither fail nor use up
            // any budget.
            const Expr& branch = cond->as_bool() ? e.then_branch() : e.else_branch();
            return charged(eval(branch, depth + 1), e.span);
        }
        if (!cond->is(ValueKind::BoolSeries))
            return Unexpected(RuntimeError{
                fmt::format("ternary condition must be Bool or BoolSeries (got {})", value_type_name(*cond)), e.span});
        // Borrowed from `cond`, which must therefore stay unmoved until the selection is done.
        const BoolSeriesData& mask = cond->as_bool_series();
        auto then_v = eval(e.then_branch(), depth + 1);
        if (!then_v) return then_v;
        // A mask may pick from either side, so both are evaluated. This happens before either is
        // converted, so an evaluation error in the else branch comes ahead of a conversion error
        // in the then branch.
        auto else_v = eval(e.else_branch(), depth + 1);
        if (!else_v) return else_v;
        auto then_s = branch_to_series(std::move(*then_v), mask.size(), e.span);
        if (!then_s) return then_s;
        auto else_s = branch_to_series(std::move(*else_v), mask.size(), e.span);
        if (!else_s) return else_s;
        return charged(ternary_mask_select(mask, std::move(*then_s), std::move(*else_s)), e.span);
    }

    const ScriptInputs& in_;
    Env& env_;
    EvalCounter& counter_;
    bool hand_over_;
};

}  // namespace

bool is_series_ref(std::string_view name) { return series_ref_of(name) != SeriesRef::None; }

SeriesData series_from_times(std::span<const std::int64_t> times) {
    SeriesData out(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) out[i] = static_cast<float>(times[i]);
    return out;
}

// The Env belongs to the caller, who may read it again, so bindings are copied and never handed
// over.
EvalResult eval_expr(const Expr& expr, const ScriptInputs& inputs, Env& env, EvalCounter& counter) {
    return Evaluator(inputs, env, counter).eval(expr, 0);
}

std::expected<RunOutput, RuntimeError> run_script_program(const Program& program, const ScriptInputs& inputs,
                                                          EvalCounter& counter) {
    try {
        Env env;
        RunOutput out;
        // The Env is local to this run and dropped with it, which is what makes handing values
        // over allowable.
        Evaluator ev(inputs, env, counter, /*hand_over=*/true);
        for (const Stmt& stmt : program.stmts) {
            // One step per statement, on top of those its expression takes.
            if (auto stop = check_step(counter)) return Unexpected(stop_error(*stop, Span{}));
            // Checked before evaluation, so a repeated name costs no work. Env::bind does not look
            // for duplicates itself.
            if (stmt.kind == StmtKind::Let && env.contains(stmt.name))
                return Unexpected(RuntimeError{
                    fmt::format("'{}' is already bound (re-binding is a compile error)", stmt.name), stmt.span});
            auto value = ev.eval(stmt.value, 0);
            // Plots gathered so far are dropped: a run returns its full output or an error.
            if (!value) return Unexpected(std::move(value.error()));
            switch (stmt.kind) {
                case StmtKind::Let: env.bind(stmt.name, std::move(*value)); break;
                case StmtKind::Plot: out.plots.push_back(PlotOutput{stmt.options, std::move(*value)}); break;
                // A later output statement replaces an earlier one, while plots are all kept in
                // script order.
                case StmtKind::Output: out.output = std::move(*value); break;
                // Evaluated only for its errors and its cost; the value is discarded.
                case StmtKind::ExprStmt: break;
            }
        }
        return out;
    } catch (...) {
        return Unexpected(RuntimeError{
            fmt::format("script panicked during eval: {}", panic_payload_text(std::current_exception())), Span{}});
    }
}

std::expected<RunOutput, RuntimeError> run_script_program_relaxed(const Program& program, const ScriptInputs& inputs,
                                                                  const SandboxLimits& limits, CancelFlag cancel) {
    // A new counter for each call, so runs do not share a budget.
    EvalCounter counter = relaxed_counter(limits, std::move(cancel));
    return run_script_program(program, inputs, counter);
}

}  // namespace korvane::script
