#include "korvane-script/src/runtime/registry.h"

#include <cmath>
#include <fmt/format.h>

#include "korvane-script/src/lexer/lexer.h"

namespace korvane::script {
namespace {

constexpr ParamKind N = ParamKind::Number;
constexpr ParamKind S = ParamKind::Series;
constexpr ParamKind B = ParamKind::BoolSeries;
constexpr ParamKind NS = ParamKind::NumberOrSeries;
constexpr ParamKind R = ParamKind::Record;
constexpr StreamingForm kNone = StreamingForm::None;
constexpr StreamingForm kOwn = StreamingForm::Own;
constexpr StreamingForm kFwd = StreamingForm::Forwarded;

// Element-wise unary math computed by the dispatcher itself.
template <typename F>
BuiltinResult unary_math(Args args, const Span& span, EvalCounter& counter, F f) {
    Value& x = args[0];
    if (x.is(ValueKind::Number)) return Value::number(f(x.as_number()));
    if (!x.is(ValueKind::Series))
        return std::unexpected(RuntimeError{fmt::format("expected Number or Series, got {}", value_type_name(x)), span});
    SeriesData& s = x.as_series();
    if (auto stop = charge_work(counter, s.size())) return std::unexpected(stop_error(*stop, span));
    for (float& v : s) v = f(v);
    return std::move(x);
}

BuiltinResult dispatch_abs(Args args, const Span& span, EvalCounter& counter) {
    return unary_math(std::move(args), span, counter, [](auto v) { return std::fabs(v); });
}
BuiltinResult dispatch_floor(Args args, const Span& span, EvalCounter& counter) {
    return unary_math(std::move(args), span, counter, [](auto v) { return std::floor(v); });
}
BuiltinResult dispatch_ceil(Args args, const Span& span, EvalCounter& counter) {
    return unary_math(std::move(args), span, counter, [](auto v) { return std::ceil(v); });
}

constexpr BuiltinSpec row(std::string_view name, std::initializer_list<ParamKind> params, ParamKind returns,
                          StreamingForm streaming, WholeSeriesBody whole = nullptr, StreamingBody stream = nullptr) {
    BuiltinSpec spec;
    spec.name = name;
    for (ParamKind p : params) spec.param_kinds[spec.param_count++] = p;
    spec.returns = returns;
    spec.streaming = streaming;
    spec.whole = whole;
    spec.stream = stream;
    return spec;
}

constexpr BuiltinSpec record_row(std::string_view name, std::initializer_list<ParamKind> params, RecordKind kind,
                                 StreamingForm streaming, WholeSeriesBody whole = nullptr,
                                 StreamingBody stream = nullptr) {
    BuiltinSpec spec = row(name, params, R, streaming, whole, stream);
    spec.record_kind = kind;
    return spec;
}

constexpr BuiltinSpec with_optional(BuiltinSpec spec, std::uint8_t optional) {
    spec.optional_params = optional;
    return spec;
}

constexpr BuiltinSpec with_flag(BuiltinSpec spec) {
    spec.flag = 1;
    return spec;
}

RuntimeError not_yet_error(std::string_view name, const Span& span) {
    return RuntimeError{
        fmt::format("'{}' is in the registry but not yet in spec_v1; will land in a later spec version", name), span};
}

}  // namespace

// Bodies not yet written are null: the dispatchers answer those with the not-yet message.
const std::array<BuiltinSpec, kBuiltinCount> BUILTIN_REGISTRY = {
    row("abs", {NS}, NS, kFwd, dispatch_abs),
    row("min", {NS, NS}, NS, kFwd),
    row("max", {NS, NS}, NS, kFwd),
    row("floor", {NS}, NS, kFwd, dispatch_floor),
    row("ceil", {NS}, NS, kFwd, dispatch_ceil),
    row("round", {NS}, NS, kFwd),
    row("log", {NS}, NS, kFwd),
    row("log10", {NS}, NS, kFwd),
    row("exp", {NS}, NS, kFwd),
    row("sqrt", {NS}, NS, kFwd),
    row("pow", {NS, NS}, NS, kFwd),
    row("sign", {NS}, NS, kFwd),
    row("try_or", {NS, NS}, NS, kFwd),
    row("sum", {S, N}, S, kOwn),
    row("average", {S, N}, S, kOwn),
    row("stddev", {S, N}, S, kOwn),
    row("variance", {S, N}, S, kOwn),
    row("highest", {S, N}, S, kOwn),
    row("lowest", {S, N}, S, kOwn),
    with_optional(row("change", {S, N}, S, kOwn), 1),
    row("sma", {S, N}, S, kOwn),
    row("ema", {S, N}, S, kOwn),
    row("wma", {S, N}, S, kOwn),
    row("dema", {S, N}, S, kNone),
    row("tema", {S, N}, S, kNone),
    row("hma", {S, N}, S, kNone),
    row("parabolic_sar", {S, S, N, N}, S, kNone),
    record_row("super_trend", {S, S, S, N, N}, RecordKind::SuperTrend, kNone),
    with_flag(record_row("ichimoku", {S, S, S, N, N, N}, RecordKind::Ichimoku, kNone)),
    row("rsi", {S, N}, S, kOwn),
    row("cci", {S, N}, S, kNone),
    row("williams_r", {S, S, S, N}, S, kNone),
    row("roc", {S, N}, S, kNone),
    row("mfi", {S, S, S, S, N}, S, kNone),
    row("cmo", {S, N}, S, kNone),
    record_row("stoch", {S, S, S, N, N, N}, RecordKind::Stoch, kNone),
    record_row("stoch_rsi", {S, N, N, N, N}, RecordKind::StochRsi, kNone),
    row("atr", {S, S, S, N}, S, kOwn),
    record_row("bbands", {S, N, N}, RecordKind::Bbands, kOwn),
    record_row("keltner", {S, S, S, N, N, N}, RecordKind::Keltner, kNone),
    record_row("donchian", {S, S, N}, RecordKind::Donchian, kNone),
    row("hist_vol", {S, N}, S, kNone),
    row("vwap", {S, S, S, S}, S, kOwn),
    row("obv", {S, S}, S, kOwn),
    row("cmf", {S, S, S, S, N}, S, kNone),
    row("rvol", {S, N}, S, kNone),
    row("ad_line", {S, S, S, S}, S, kNone),
    record_row("adx", {S, S, S, N}, RecordKind::Adx, kNone),
    record_row("aroon", {S, S, N}, RecordKind::Aroon, kNone),
    record_row("dmi", {S, S, S, N}, RecordKind::Dmi, kNone),
    record_row("macd", {S, N, N, N}, RecordKind::Macd, kOwn),
    record_row("ppo", {S, N, N, N}, RecordKind::Ppo, kNone),
    row("crossover", {NS, NS}, B, kOwn),
    row("crossunder", {NS, NS}, B, kOwn),
    row("barssince", {B}, S, kOwn),
    row("valuewhen", {B, S, N}, S, kNone),
    row("since", {B, NS}, S, kOwn),
};

const BuiltinSpec* find_builtin(std::string_view name) {
    for (const BuiltinSpec& spec : BUILTIN_REGISTRY)
        if (spec.name.size() == name.size() && spec.name == name) return &spec;
    return nullptr;
}

bool has_whole_series_body(std::string_view name) {
    const BuiltinSpec* spec = find_builtin(name);
    return spec != nullptr && spec->whole != nullptr;
}

std::optional<RuntimeError> check_builtin_arity(const BuiltinSpec& spec, std::size_t count, const Span& span) {
    std::size_t lo = spec.min_args(), hi = spec.max_args();
    if (count >= lo && count <= hi) return std::nullopt;
    std::string expected = lo == hi ? fmt::format("{}", hi) : fmt::format("{}..={}", lo, hi);
    return RuntimeError{fmt::format("'{}' expects {} arg(s), got {}", spec.name, expected, count), span};
}

BuiltinResult dispatch_builtin(std::string_view name, Args args, const Span& span, EvalCounter& counter) {
    const BuiltinSpec* spec = find_builtin(name);
    if (spec == nullptr) return std::unexpected(RuntimeError{fmt::format("unknown function '{}'", name), span});
    if (auto err = check_builtin_arity(*spec, args.size(), span)) return std::unexpected(std::move(*err));
    if (spec->whole == nullptr) return std::unexpected(not_yet_error(name, span));
    return spec->whole(std::move(args), span, counter);
}

BuiltinResult dispatch_builtin_streaming(std::string_view name, Args args, BuiltinStateTable& table,
                                         CallSiteKey key, const Span& span, EvalCounter& counter) {
    const BuiltinSpec* spec = find_builtin(name);
    if (spec == nullptr) return std::unexpected(RuntimeError{fmt::format("unknown function '{}'", name), span});
    if (auto err = check_builtin_arity(*spec, args.size(), span)) return std::unexpected(std::move(*err));
    if (spec->streaming == StreamingForm::Own && spec->stream != nullptr)
        return spec->stream(std::move(args), table, key, span, counter);
    if (spec->streaming == StreamingForm::Forwarded) return dispatch_builtin(name, std::move(args), span, counter);
    return std::unexpected(not_yet_error(name, span));
}

RuntimeError expected_kind_error(std::string_view expected, const Value& got, const Span& span) {
    return RuntimeError{fmt::format("expected {}, got {}", expected, value_type_name(got)), span};
}

std::expected<std::uint64_t, RuntimeError> period_arg(const Value& value, const Span& span) {
    if (!value.is(ValueKind::Number)) return std::unexpected(expected_kind_error("Number", value, span));
    double x = value.as_number();
    if (!std::isfinite(x) || x != std::trunc(x) || x < 1.0)
        return std::unexpected(RuntimeError{fmt::format("expected positive integer, got {}", plain_number_text(x)), span});
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

}  // namespace korvane::script
