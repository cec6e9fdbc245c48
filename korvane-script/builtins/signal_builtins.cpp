// Signals: change, crossings, bars since a condition, value held since a condition.
#include <fmt/format.h>
#include <cmath>

#include "korvane-script/builtins/builtin_support.h"
#include "korvane-script/builtins/builtins.h"

namespace korvane::script {

using namespace builtins;

namespace {

// Each signal comes in two forms: a batch function that walks whole series in one pass, and a
// _stream function that takes one bar per call and keeps what it needs in a state object fetched
// by call site. Both forms of crossing end in crosses, so they share one rule for what counts as a
// cross. Batch functions check their arguments and charge the work before they touch or allocate
// output. Stream functions compare with the stored bar first and overwrite it afterwards, so bars
// have to arrive in order.
struct ChangeState final : BuiltinStateData {
  // A difference over `length` bars needs both ends, so a length of 3 holds 4 values. At the
  // largest 64-bit length the + 1 would wrap to 0, so the size stays at the maximum there.
  explicit ChangeState(std::uint64_t length)
      : window(length == std::numeric_limits<std::uint64_t>::max() ? length : length + 1), length(length) {}
  Ring<double> window;  // at most length + 1 values, grown as they arrive
  std::uint64_t length;
};

struct CrossState final : BuiltinStateData {
  double prev_a = kNaN64;
  double prev_b = kNaN64;
  bool has_prev = false;
};

struct BarsSinceState final : BuiltinStateData {
  // NaN means the condition has not been true yet, which keeps that case apart from 0, the count
  // on a bar where it is true.
  double count = kNaN64;
};

struct SinceState final : BuiltinStateData {
  double held = kNaN64;
  bool seen = false;
};

// Equality on the previous bar counts as the starting side, but the current bar must be strictly
// past. With over set, going from 2 against 2 to 3 against 2 is a cross, while 1 against 2 to 2
// against 2 is not yet one.
template <typename T>
bool crosses(T pa, T pb, T a, T b, bool over) {
  // Every comparison with a NaN is false, so a NaN among the four gives false.
  return over ? (pa <= pb && a > b) : (pa >= pb && a < b);
}

}  // namespace

// Overwrites the argument's own series and hands it back, so no second buffer is needed. With n =
// 2, the values 1, 4, 9, 16 become NaN, NaN, 8, 12.
BuiltinResult builtin_change(Args args, const Span& span, EvalCounter& counter) {
  std::uint64_t n = 1;
  if (args.size() > 1) {
    auto p = period_arg(args[1], span);
    if (!p) return Unexpected(std::move(p.error()));
    n = *p;
  }
  if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  SeriesData& s = args[0].as_series();
  if (auto stop = charge_work(counter, s.size())) return Unexpected(stop_error(*stop, span));
  // In place, newest first, so every bar still reads its unchanged value n bars back.
  const std::size_t first = n < s.size() ? static_cast<std::size_t>(n) : s.size();
  // If n reaches the series length, `first` equals that length, the loop does nothing and the fill
  // below turns the whole series into NaN. Keeping i one past the written index lets the unsigned
  // counter stop at 0 without wrapping.
  for (std::size_t i = s.size(); i > first; --i) s[i - 1] = s[i - 1] - s[i - 1 - first];
  std::fill(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(first), kNaN32);
  return std::move(args[0]);
}

BuiltinResult builtin_change_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                    EvalCounter&) {
  if (auto e = need_number(args[0], span)) return Unexpected(std::move(*e));
  std::uint64_t n = 1;
  if (args.size() > 1) {
    auto p = period_arg(args[1], span);
    if (!p) return Unexpected(std::move(p.error()));
    n = *p;
  }
  auto st = streaming_state<ChangeState>(table, key, BuiltinStateKind::Change, span, [&] { return ChangeState(n); });
  if (!st) return Unexpected(std::move(st.error()));
  ChangeState& c = **st;
  double x = args[0].as_number();
  // The push comes before the test so that the current bar counts as one of the length + 1 values.
  // With length 1, a first bar of 10 gives NaN, and a second bar of 13 finds 10 as the oldest and
  // gives 3.
  c.window.push(x);
  // Full means length + 1 values: the current one and the one `length` bars back.
  if (c.length == std::numeric_limits<std::uint64_t>::max() || !c.window.full()) return Value::number(kNaN64);
  return Value::number(x - c.window.oldest());
}

BuiltinResult builtin_cross(Args args, const Span& span, EvalCounter& counter, bool over) {
  Value& a = args[0];
  Value& b = args[1];
  const bool as = a.is(ValueKind::Series), bs = b.is(ValueKind::Series);
  const bool an = a.is(ValueKind::Number), bn = b.is(ValueKind::Number);
  // At least one side has to be a series, because the line below takes the bar count from
  // whichever side is one.
  if (!((as && bs) || (as && bn) || (an && bs))) return fail("crossover/under expects Series + Series/Number", span);
  std::size_t n = as ? a.as_series().size() : b.as_series().size();
  if (as && bs && a.as_series().size() != b.as_series().size()) return fail("crossover/under: length mismatch", span);
  if (auto stop = charge_work(counter, n)) return Unexpected(stop_error(*stop, span));
  // A plain number acts as a constant line. It is narrowed to float to match the series elements:
  // the double 0.1 is slightly below 0.1f, so without the cast a series resting on that level
  // would appear to be above it.
  auto at = [](const Value& v, std::size_t i) {
    return v.is(ValueKind::Series) ? v.as_series()[i] : static_cast<float>(v.as_number());
  };
  BoolSeriesData out(n, 0);
  // Bar 0 has no predecessor and keeps the 0 it was created with, which matches the false that the
  // stream form returns on its first call.
  for (std::size_t i = 1; i < n; ++i) out[i] = crosses(at(a, i - 1), at(b, i - 1), at(a, i), at(b, i), over);
  return Value::bool_series(std::move(out));
}

BuiltinResult builtin_cross_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span, EvalCounter&,
                                   bool over) {
  if (auto e = need_number(args[0], span)) return Unexpected(std::move(*e));
  if (auto e = need_number(args[1], span)) return Unexpected(std::move(*e));
  auto st = streaming_state<CrossState>(table, key, BuiltinStateKind::Cross, span, [] { return CrossState{}; });
  if (!st) return Unexpected(std::move(st.error()));
  CrossState& c = **st;
  double a = args[0].as_number(), b = args[1].as_number();
  // This has to run before the three assignments below, or the bar would be compared with itself
  // and no cross could be found.
  bool result = c.has_prev && crosses(c.prev_a, c.prev_b, a, b, over);
  c.has_prev = true;
  c.prev_a = a;
  c.prev_b = b;
  return Value::boolean(result);
}

BuiltinResult builtin_crossover(Args args, const Span& span, EvalCounter& counter) {
  return builtin_cross(std::move(args), span, counter, true);
}
BuiltinResult builtin_crossunder(Args args, const Span& span, EvalCounter& counter) {
  return builtin_cross(std::move(args), span, counter, false);
}
BuiltinResult builtin_crossover_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                       EvalCounter& counter) {
  return builtin_cross_stream(std::move(args), table, key, span, counter, true);
}
BuiltinResult builtin_crossunder_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                        EvalCounter& counter) {
  return builtin_cross_stream(std::move(args), table, key, span, counter, false);
}

// Counts up from the latest true bar: false, true, false, false, true gives NaN, 0, 1, 2, 0.
BuiltinResult builtin_barssince(Args args, const Span& span, EvalCounter& counter) {
  if (!args[0].is(ValueKind::BoolSeries)) return Unexpected(expected_kind_error("BoolSeries", args[0], span));
  const BoolSeriesData& c = args[0].as_bool_series();
  if (auto stop = charge_work(counter, c.size())) return Unexpected(stop_error(*stop, span));
  SeriesData out(c.size());
  double count = kNaN64;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i])
      count = 0.0;
    else if (!std::isnan(count))
      count += 1.0;
    out[i] = static_cast<float>(count);
  }
  return Value::series(std::move(out));
}

BuiltinResult builtin_barssince_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                       EvalCounter&) {
  if (!args[0].is(ValueKind::Bool))
    return fail(fmt::format("barssince: expected Bool, got {}", value_type_name(args[0])), span);
  auto st =
      streaming_state<BarsSinceState>(table, key, BuiltinStateKind::BarsSince, span, [] { return BarsSinceState{}; });
  if (!st) return Unexpected(std::move(st.error()));
  // A reference into the stored state, so the updates below carry over to the next bar.
  double& count = (*st)->count;
  if (args[0].as_bool())
    count = 0.0;
  else if (!std::isnan(count))
    count += 1.0;
  return Value::number(count);
}

BuiltinResult builtin_since(Args args, const Span& span, EvalCounter& counter) {
  if (!args[0].is(ValueKind::BoolSeries)) return Unexpected(expected_kind_error("BoolSeries", args[0], span));
  // A series is turned away ahead of the general kind check so that it gets its own message.
  if (args[1].is(ValueKind::Series))
    return fail("since: default must be Number in spec_v1 (Series support arrives in spec_v2)", span);
  if (!args[1].is(ValueKind::Number))
    return fail(fmt::format("since: expected Number default, got {}", value_type_name(args[1])), span);
  const BoolSeriesData& c = args[0].as_bool_series();
  if (auto stop = charge_work(counter, c.size())) return Unexpected(stop_error(*stop, span));
  const double dflt = args[1].as_number();
  SeriesData out(c.size());
  double held = kNaN64;
  bool seen = false;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i]) {
      held = dflt;
      seen = true;
    }
    out[i] = static_cast<float>(seen ? held : dflt);
  }
  return Value::series(std::move(out));
}

// The second argument is sampled on bars where the condition is true and held in between; until
// the first such bar the current value passes straight through. Conditions false, true, false,
// true with values 5, 7, 8, 6 give 5, 7, 7, 6.
BuiltinResult builtin_since_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                   EvalCounter&) {
  if (!args[0].is(ValueKind::Bool))
    return fail(fmt::format("since: expected Bool cond, got {}", value_type_name(args[0])), span);
  if (auto e = need_number(args[1], span)) return Unexpected(std::move(*e));
  auto st = streaming_state<SinceState>(table, key, BuiltinStateKind::Since, span, [] { return SinceState{}; });
  if (!st) return Unexpected(std::move(st.error()));
  SinceState& s = **st;
  const double x = args[1].as_number();
  if (args[0].as_bool()) {
    s.held = x;
    s.seen = true;
  }
  return Value::number(s.seen ? s.held : x);
}

}  // namespace korvane::script
