/*
 * Resolves a built-in by name, checks its argument count against its table row and runs the body
 * the row points to. The overloads that take a name only add the lookup and then hand over to the
 * ones that take a row. Whole-series and streaming calls share the count check, so a wrong count
 * reads the same in both and is reported ahead of a missing body. Argument kinds are not compared
 * with the row here, so a body has to test the kinds it receives. State between bars lives in the
 * caller's table, not in this code.
 */
#include "korvane-script/src/runtime/registry.h"

#include <fmt/format.h>
#include <cmath>

#include "korvane-script/builtins/builtins.h"
#include "korvane-script/src/lexer/lexer.h"

namespace korvane::script {
namespace {

// One- and two-letter aliases keep each registry row on a single line. A return kind of NS means
// the result follows the arguments: abs of a Number is a Number, abs of a Series is a Series.
constexpr ParamKind N = ParamKind::Number;
constexpr ParamKind S = ParamKind::Series;
constexpr ParamKind B = ParamKind::BoolSeries;
constexpr ParamKind NS = ParamKind::NumberOrSeries;
constexpr ParamKind R = ParamKind::Record;
// A kOwn row needs a second, stateful body; a kFwd row reuses its whole-series body on streaming
// calls; a kNone row has no streaming form even when its whole-series body exists, as with dema.
constexpr StreamingForm kNone = StreamingForm::None;
constexpr StreamingForm kOwn = StreamingForm::Own;
constexpr StreamingForm kFwd = StreamingForm::Forwarded;

// Element-wise unary math computed by the dispatcher itself.
template <typename F>
BuiltinResult unary_math(Args& args, const Span& span, EvalCounter& counter, F f) {
  // Index 0 exists because the dispatcher has already compared the count with the row's single
  // parameter.
  Value& x = args[0];
  // A Number is computed as a double and charges no work.
  if (x.is(ValueKind::Number)) return Value::number(f(x.as_number()));
  if (!x.is(ValueKind::Series))
    return std::unexpected(RuntimeError{fmt::format("expected Number or Series, got {}", value_type_name(x)), span});
  SeriesData& s = x.as_series();
  // The charge is one unit per bar and comes before the loop, so a run that is out of budget stops
  // with the series still unmodified.
  if (auto stop = charge_work(counter, s.size())) return std::unexpected(stop_error(*stop, span));
  // Results overwrite the input, so no second buffer is needed. The generic lambda sees a float
  // here and picks the 32-bit overload.
  for (float& v : s) v = f(v);
  // x is a reference into args, so without the move the return would copy the whole Value.
  return std::move(x);
}

// The list is taken by value, which gives unary_math a list of its own to overwrite.
BuiltinResult dispatch_abs(Args args, const Span& span, EvalCounter& counter) {
  return unary_math(args, span, counter, [](auto v) { return std::fabs(v); });
}
BuiltinResult dispatch_floor(Args args, const Span& span, EvalCounter& counter) {
  return unary_math(args, span, counter, [](auto v) { return std::floor(v); });
}
BuiltinResult dispatch_ceil(Args args, const Span& span, EvalCounter& counter) {
  return unary_math(args, span, counter, [](auto v) { return std::ceil(v); });
}

// Builds a row from positional arguments. Fields not named here keep the defaults of BuiltinSpec:
// no optional parameters, Stable, flag 0 and no record kind.
constexpr BuiltinSpec row(std::string_view name, std::initializer_list<ParamKind> params, ParamKind returns,
                          StreamingForm streaming, WholeSeriesBody whole = nullptr, StreamingBody stream = nullptr) {
  BuiltinSpec spec;
  spec.name = name;
  // param_count serves as the write index and ends as the length. A list may hold at most
  // kMaxParams kinds, which ichimoku reaches with six.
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
  // The return kind is fixed to Record here, so a row with a record kind cannot declare another
  // return.
  BuiltinSpec spec = row(name, params, R, streaming, whole, stream);
  spec.record_kind = kind;
  return spec;
}

// Wraps a finished row and makes its last parameters optional. For change, two parameters with one
// optional accept one or two arguments; the body receives the short list as it is, since no
// default is filled in on the way.
constexpr BuiltinSpec with_optional(BuiltinSpec spec, std::uint8_t optional) {
  spec.optional_params = optional;
  return spec;
}

// Wraps a row the same way; in this table ichimoku alone carries the flag.
constexpr BuiltinSpec with_flag(BuiltinSpec spec) {
  spec.flag = 1;
  return spec;
}

// Gives a plain yes or no without building any text. It must use the same bounds as
// check_builtin_arity, because the dispatchers dereference that function's optional as soon as
// this one returns false.
bool arity_ok(const BuiltinSpec& spec, std::size_t count) {
  return count >= spec.min_args() && count <= spec.max_args();
}

// Also answers a streaming call of a row that has only a whole-series body.
RuntimeError not_yet_error(std::string_view name, const Span& span) {
  return RuntimeError{
      fmt::format("'{}' is in the registry but not yet in spec_v1; will land in a later spec version", name), span};
}

}  // namespace

// Rows without a body are null: the dispatchers answer those with the not-yet message.
const std::array<BuiltinSpec, kBuiltinCount> BUILTIN_REGISTRY = {
    row("abs", {NS}, NS, kFwd, dispatch_abs),
    row("min", {NS, NS}, NS, kFwd, builtin_min),
    row("max", {NS, NS}, NS, kFwd, builtin_max),
    row("floor", {NS}, NS, kFwd, dispatch_floor),
    row("ceil", {NS}, NS, kFwd, dispatch_ceil),
    row("round", {NS}, NS, kFwd, builtin_round),
    row("log", {NS}, NS, kFwd, builtin_log),
    row("log10", {NS}, NS, kFwd, builtin_log10),
    row("exp", {NS}, NS, kFwd, builtin_exp),
    row("sqrt", {NS}, NS, kFwd, builtin_sqrt),
    row("pow", {NS, NS}, NS, kFwd, builtin_pow),
    row("sign", {NS}, NS, kFwd, builtin_sign),
    row("try_or", {NS, NS}, NS, kFwd, builtin_try_or),
    row("sum", {S, N}, S, kOwn, builtin_sum, builtin_sum_stream),
    row("average", {S, N}, S, kOwn, builtin_average, builtin_average_stream),
    row("stddev", {S, N}, S, kOwn, builtin_stddev, builtin_stddev_stream),
    row("variance", {S, N}, S, kOwn, builtin_variance, builtin_variance_stream),
    row("highest", {S, N}, S, kOwn, builtin_highest, builtin_highest_stream),
    row("lowest", {S, N}, S, kOwn, builtin_lowest, builtin_lowest_stream),
    with_optional(row("change", {S, N}, S, kOwn, builtin_change, builtin_change_stream), 1),
    row("sma", {S, N}, S, kOwn, builtin_sma, builtin_sma_stream),
    row("ema", {S, N}, S, kOwn, builtin_ema, builtin_ema_stream),
    row("wma", {S, N}, S, kOwn, builtin_wma, builtin_wma_stream),
    row("dema", {S, N}, S, kNone, builtin_dema),
    row("tema", {S, N}, S, kNone, builtin_tema),
    row("hma", {S, N}, S, kNone, builtin_hma),
    row("parabolic_sar", {S, S, N, N}, S, kNone),
    record_row("super_trend", {S, S, S, N, N}, RecordKind::SuperTrend, kNone),
    with_flag(record_row("ichimoku", {S, S, S, N, N, N}, RecordKind::Ichimoku, kNone)),
    row("rsi", {S, N}, S, kOwn, builtin_rsi, builtin_rsi_stream),
    row("cci", {S, N}, S, kNone, builtin_cci),
    row("williams_r", {S, S, S, N}, S, kNone, builtin_williams_r),
    row("roc", {S, N}, S, kNone, builtin_roc),
    row("mfi", {S, S, S, S, N}, S, kNone, builtin_mfi),
    row("cmo", {S, N}, S, kNone, builtin_cmo),
    record_row("stoch", {S, S, S, N, N, N}, RecordKind::Stoch, kNone, builtin_stoch),
    record_row("stoch_rsi", {S, N, N, N, N}, RecordKind::StochRsi, kNone, builtin_stoch_rsi),
    row("atr", {S, S, S, N}, S, kOwn, builtin_atr, builtin_atr_stream),
    record_row("bbands", {S, N, N}, RecordKind::Bbands, kOwn, builtin_bbands, builtin_bbands_stream),
    record_row("keltner", {S, S, S, N, N, N}, RecordKind::Keltner, kNone, builtin_keltner),
    record_row("donchian", {S, S, N}, RecordKind::Donchian, kNone, builtin_donchian),
    row("hist_vol", {S, N}, S, kNone, builtin_hist_vol),
    row("vwap", {S, S, S, S}, S, kOwn, builtin_vwap, builtin_vwap_stream),
    row("obv", {S, S}, S, kOwn, builtin_obv, builtin_obv_stream),
    row("cmf", {S, S, S, S, N}, S, kNone, builtin_cmf),
    row("rvol", {S, N}, S, kNone, builtin_rvol),
    row("ad_line", {S, S, S, S}, S, kNone, builtin_ad_line),
    record_row("adx", {S, S, S, N}, RecordKind::Adx, kNone, builtin_adx),
    record_row("aroon", {S, S, N}, RecordKind::Aroon, kNone, builtin_aroon),
    record_row("dmi", {S, S, S, N}, RecordKind::Dmi, kNone, builtin_dmi),
    record_row("macd", {S, N, N, N}, RecordKind::Macd, kOwn, builtin_macd, builtin_macd_stream),
    record_row("ppo", {S, N, N, N}, RecordKind::Ppo, kNone, builtin_ppo),
    row("crossover", {NS, NS}, B, kOwn, builtin_crossover, builtin_crossover_stream),
    row("crossunder", {NS, NS}, B, kOwn, builtin_crossunder, builtin_crossunder_stream),
    row("barssince", {B}, S, kOwn, builtin_barssince, builtin_barssince_stream),
    row("valuewhen", {B, S, N}, S, kNone),
    row("since", {B, NS}, S, kOwn, builtin_since, builtin_since_stream),
};

// Scans the table in order and returns a pointer into it, which stays valid for the program's life
// because the table is constant. An unknown or empty name gives nullptr; of two rows with one
// name, the first would win.
const BuiltinSpec* find_builtin(std::string_view name) {
  // Length, then first letter, then the bytes: the streaming evaluator looks up every call on every bar.
  for (const BuiltinSpec& spec : BUILTIN_REGISTRY)
    if (spec.name.size() == name.size() && !name.empty() && spec.name[0] == name[0] && spec.name == name) return &spec;
  return nullptr;
}

// False for an unknown name as well as for a row without a body: valuewhen gives false, dema gives
// true.
bool has_whole_series_body(std::string_view name) {
  const BuiltinSpec* spec = find_builtin(name);
  return spec != nullptr && spec->whole != nullptr;
}

// Returns nothing when the count fits. Otherwise a fixed count prints as one number and a variable
// one as a range: three arguments to change read "'change' expects 1..=2 arg(s), got 3".
std::optional<RuntimeError> check_builtin_arity(const BuiltinSpec& spec, std::size_t count, const Span& span) {
  std::size_t lo = spec.min_args(), hi = spec.max_args();
  if (count >= lo && count <= hi) return std::nullopt;
  std::string expected = lo == hi ? fmt::format("{}", hi) : fmt::format("{}..={}", lo, hi);
  return RuntimeError{fmt::format("'{}' expects {} arg(s), got {}", spec.name, expected, count), span};
}

BuiltinResult dispatch_builtin(std::string_view name, Args args, const Span& span, EvalCounter& counter) {
  const BuiltinSpec* spec = find_builtin(name);
  if (spec == nullptr) return std::unexpected(RuntimeError{fmt::format("unknown function '{}'", name), span});
  return dispatch_builtin(*spec, std::move(args), span, counter);
}

BuiltinResult dispatch_builtin(const BuiltinSpec& spec, Args args, const Span& span, EvalCounter& counter) {
  if (!arity_ok(spec, args.size())) [[unlikely]]
    return std::unexpected(std::move(*check_builtin_arity(spec, args.size(), span)));
  // Tested after the count, so valuewhen with two arguments reports the count and with three
  // reports the not-yet message.
  if (spec.whole == nullptr) return std::unexpected(not_yet_error(spec.name, span));
  return spec.whole(std::move(args), span, counter);
}

// The list travels by rvalue reference and is moved only when a body's by-value parameter is
// built, so a failed lookup or count leaves the caller's list intact.
BuiltinResult dispatch_builtin_streaming(std::string_view name, Args&& args, BuiltinStateTable& table, CallSiteKey key,
                                         const Span& span, EvalCounter& counter) {
  const BuiltinSpec* spec = find_builtin(name);
  if (spec == nullptr) return std::unexpected(RuntimeError{fmt::format("unknown function '{}'", name), span});
  return dispatch_builtin_streaming(*spec, std::move(args), table, key, span, counter);
}

BuiltinResult dispatch_builtin_streaming(const BuiltinSpec& spec, Args&& args, BuiltinStateTable& table,
                                         CallSiteKey key, const Span& span, EvalCounter& counter) {
  if (!arity_ok(spec, args.size())) [[unlikely]]
    return std::unexpected(std::move(*check_builtin_arity(spec, args.size(), span)));
  // The body finds its state in the table under key, so a call site must pass the same key on
  // every bar. Forwarded bodies get neither table nor key and cannot remember earlier bars.
  if (spec.streaming == StreamingForm::Own && spec.stream != nullptr)
    return spec.stream(std::move(args), table, key, span, counter);
  // Straight to the whole-series body: its own dispatch would find the same row and count.
  if (spec.streaming == StreamingForm::Forwarded && spec.whole != nullptr)
    return spec.whole(std::move(args), span, counter);
  // Reached by rows marked None and by rows whose marked form has no body.
  return std::unexpected(not_yet_error(spec.name, span));
}

RuntimeError expected_kind_error(std::string_view expected, const Value& got, const Span& span) {
  return RuntimeError{fmt::format("expected {}, got {}", expected, value_type_name(got)), span};
}

// Turns an argument into a count of bars. 14 passes; 0, -3, 2.5, NaN and infinity are refused with
// the value in the message.
std::expected<std::uint64_t, RuntimeError> period_arg(const Value& value, const Span& span) {
  if (!value.is(ValueKind::Number)) return std::unexpected(expected_kind_error("Number", value, span));
  double x = value.as_number();
  // The finite test is needed because infinity equals its own truncation and would pass the other
  // two.
  if (!std::isfinite(x) || x != std::trunc(x) || x < 1.0)
    return std::unexpected(RuntimeError{fmt::format("expected positive integer, got {}", plain_number_text(x)), span});
  // The bound is 2^64, one above the largest result. Casting a double that large is undefined, so
  // 1e20 becomes the maximum instead, while 1e18 converts normally below.
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

}  // namespace korvane::script
