#pragma once
// The built-in function registry and the two dispatchers through which the evaluators
// call built-ins. Adding a built-in is one row of BUILTIN_REGISTRY plus its body.

#include <array>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-script/src/eval/args.h"
#include "korvane-script/src/eval/sandbox.h"
#include "korvane-script/src/eval/value.h"

namespace korvane::script {

using BuiltinResult = std::expected<Value, RuntimeError>;

enum class ParamKind : std::uint8_t { Number, Series, BoolSeries, NumberOrSeries, Record };
enum class Stability : std::uint8_t { Stable, Experimental, Deprecated };
enum class StreamingForm : std::uint8_t { None, Own, Forwarded };

using CallSiteKey = std::uint64_t;

// Per-call-site state of streaming built-ins, one kind per family.
enum class BuiltinStateKind : std::uint8_t {
  RollingWindow,
  Ema,
  Rsi,
  Atr,
  Macd,
  Bbands,
  Vwap,
  Obv,
  Wma,
  Change,
  Cross,
  BarsSince,
  Since,
};
struct BuiltinStateData {
  virtual ~BuiltinStateData() = default;
};
struct BuiltinState {
  BuiltinStateKind kind = BuiltinStateKind::RollingWindow;
  std::unique_ptr<BuiltinStateData> data;
};
using BuiltinStateTable = std::unordered_map<CallSiteKey, BuiltinState>;

// Whole-series body: the argument list (owned), the call's span and the run's counter,
// which bodies charge with their work (charge_work) and check scratch memory against.
using WholeSeriesBody = BuiltinResult (*)(Args args, const Span& span, EvalCounter& counter);
using StreamingBody = BuiltinResult (*)(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                        EvalCounter& counter);

struct BuiltinSpec {
  static constexpr std::size_t kMaxParams = 6;

  std::string_view name;
  std::array<ParamKind, kMaxParams> param_kinds{};
  std::uint8_t param_count = 0;
  std::uint8_t optional_params = 0;
  ParamKind returns = ParamKind::Series;
  std::optional<RecordKind> record_kind;  // when `returns` is Record
  Stability stability = Stability::Stable;
  std::uint8_t flag = 0;  // carried for the static checks; the language reads nothing here
  WholeSeriesBody whole = nullptr;
  StreamingForm streaming = StreamingForm::None;
  StreamingBody stream = nullptr;

  std::span<const ParamKind> params() const { return {param_kinds.data(), param_count}; }
  std::size_t min_args() const { return param_count > optional_params ? param_count - optional_params : 0; }
  std::size_t max_args() const { return param_count; }
};

inline constexpr std::size_t kBuiltinCount = 57;
extern const std::array<BuiltinSpec, kBuiltinCount> BUILTIN_REGISTRY;

const BuiltinSpec* find_builtin(std::string_view name);
bool has_whole_series_body(std::string_view name);

std::optional<RuntimeError> check_builtin_arity(const BuiltinSpec& spec, std::size_t count, const Span& span);

BuiltinResult dispatch_builtin(std::string_view name, Args args, const Span& span, EvalCounter& counter);
BuiltinResult dispatch_builtin_streaming(std::string_view name, Args&& args, BuiltinStateTable& table, CallSiteKey key,
                                         const Span& span, EvalCounter& counter);
// The same for a row already found by name (the parser resolves each call once).
BuiltinResult dispatch_builtin(const BuiltinSpec& spec, Args args, const Span& span, EvalCounter& counter);
BuiltinResult dispatch_builtin_streaming(const BuiltinSpec& spec, Args&& args, BuiltinStateTable& table,
                                         CallSiteKey key, const Span& span, EvalCounter& counter);

// A length or period argument: a whole Number of at least 1.
std::expected<std::uint64_t, RuntimeError> period_arg(const Value& value, const Span& span);

// "expected {kind}, got {type}" with the call's span.
RuntimeError expected_kind_error(std::string_view expected, const Value& got, const Span& span);

// The state of a streaming call site, created by `make` on first use. A site that holds
// another kind is an internal error and leaves the table unchanged.
template <typename State, typename Make>
std::expected<State*, RuntimeError> streaming_state(BuiltinStateTable& table, CallSiteKey key, BuiltinStateKind kind,
                                                    const Span& span, Make&& make) {
  auto it = table.find(key);
  if (it == table.end()) {
    BuiltinState fresh{kind, std::make_unique<State>(make())};
    it = table.emplace(key, std::move(fresh)).first;
  } else if (it->second.kind != kind) {
    return std::unexpected(RuntimeError{"internal: state-kind mismatch", span});
  }
  return static_cast<State*>(it->second.data.get());
}

}  // namespace korvane::script
