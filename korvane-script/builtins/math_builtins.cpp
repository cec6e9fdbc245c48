// Element-wise math: one result per bar, no state.
#include <fmt/format.h>
#include <cmath>

#include "korvane-script/builtins/builtin_support.h"
#include "korvane-script/builtins/builtins.h"

namespace korvane::script {
namespace {

using builtins::fail;
using builtins::WorkMeter;

// `num` for a Number, `elem` per bar of a Series (in place: the argument is owned).
template <typename Num, typename Elem>
BuiltinResult unary(Args& args, const Span& span, EvalCounter& counter, Num num, Elem elem) {
  // x refers into the call's owned argument list, so the body can overwrite its series and hand it
  // back without allocating another.
  Value& x = args[0];
  if (x.is(ValueKind::Number)) return Value::number(num(x.as_number()));
  if (!x.is(ValueKind::Series)) return fail(fmt::format("expected Number or Series, got {}", value_type_name(x)), span);
  SeriesData& s = x.as_series();
  if (auto stop = charge_work(counter, s.size())) return fail(stop_error(*stop, span).message, span);
  for (float& v : s) v = elem(v);
  // x is a reference, so without the move the whole series would be copied into the result.
  return std::move(x);
}

// Widened to 64 bits, computed, narrowed.
template <typename F>
BuiltinResult unary_wide(Args& args, const Span& span, EvalCounter& counter, F f) {
  // A Number keeps f's full 64-bit result while Series values are narrowed, so the two can differ:
  // exp of 100 is about 2.7e43 as a Number but infinity in a Series.
  return unary(args, span, counter, f, [&](float v) { return static_cast<float>(f(static_cast<double>(v))); });
}

// NaN comes back as it is, and zero takes its sign bit: 0.0 gives 1 and -0.0 gives -1, never 0.
template <typename T>
T sign_of(T x) {
  if (std::isnan(x)) return x;
  return std::copysign(T(1), x);
}

// A NaN on one side yields the other side: a is tested for NaN, and a NaN b fails b < a. Ties keep
// a, and two NaNs give NaN.
template <typename T>
T min_rule(T a, T b) {
  return (std::isnan(a) || b < a) ? b : a;
}
// Treats NaN and ties as min_rule does, so the larger of NaN and 3 is 3 in either order.
template <typename T>
T max_rule(T a, T b) {
  return (std::isnan(a) || b > a) ? b : a;
}

// min, max and pow. `same32` computes two series bar by bar in 32 bits (min, max);
// otherwise both sides are widened and the result narrowed.
template <typename F>
BuiltinResult binary(Args& args, const Span& span, EvalCounter& counter, F f, bool same32) {
  Value& a = args[0];
  Value& b = args[1];
  auto ok = [](const Value& v) { return v.is(ValueKind::Number) || v.is(ValueKind::Series); };
  if (!ok(a) || !ok(b))
    return fail(
        fmt::format("binary math expects Number or Series, got {} and {}", value_type_name(a), value_type_name(b)),
        span);
  if (a.is(ValueKind::Number) && b.is(ValueKind::Number)) return Value::number(f(a.as_number(), b.as_number()));
  // f still gets its arguments in call order although the result lands in b's storage; pow of 2
  // and 3 is 8, but of 3 and 2 it is 9.
  if (a.is(ValueKind::Number)) {
    double x = a.as_number();
    SeriesData& s = b.as_series();
    if (auto stop = charge_work(counter, s.size())) return fail(stop_error(*stop, span).message, span);
    // A Number paired with a Series is computed in 64 bits whatever same32 says, so the Number is
    // not rounded before f sees it.
    for (float& v : s) v = static_cast<float>(f(x, static_cast<double>(v)));
    return std::move(b);
  }
  if (b.is(ValueKind::Number)) {
    double y = b.as_number();
    SeriesData& s = a.as_series();
    if (auto stop = charge_work(counter, s.size())) return fail(stop_error(*stop, span).message, span);
    for (float& v : s) v = static_cast<float>(f(static_cast<double>(v), y));
    return std::move(a);
  }
  SeriesData& sa = a.as_series();
  const SeriesData& sb = b.as_series();
  // The loop below indexes both series by the length of sa, so unequal lengths must be refused
  // first.
  if (sa.size() != sb.size()) return fail(fmt::format("series length mismatch: {} vs {}", sa.size(), sb.size()), span);
  if (auto stop = charge_work(counter, sa.size())) return fail(stop_error(*stop, span).message, span);
  for (std::size_t i = 0; i < sa.size(); ++i) {
    // same32 is a run-time value, so both calls are compiled for each f, which must therefore
    // accept floats as well as doubles.
    if (same32)
      sa[i] = f(sa[i], sb[i]);
    else
      sa[i] = static_cast<float>(f(static_cast<double>(sa[i]), static_cast<double>(sb[i])));
  }
  return std::move(a);
}

}  // namespace

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
BuiltinResult builtin_round(Args args, const Span& span, EvalCounter& counter) {
  return unary(
      args, span, counter, [](double v) { return std::round(v); }, [](float v) { return std::round(v); });
}
BuiltinResult builtin_sqrt(Args args, const Span& span, EvalCounter& counter) {
  return unary(
      args, span, counter, [](double v) { return std::sqrt(v); }, [](float v) { return std::sqrt(v); });
}
BuiltinResult builtin_sign(Args args, const Span& span, EvalCounter& counter) {
  return unary(args, span, counter, sign_of<double>, sign_of<float>);
}
BuiltinResult builtin_log(Args args, const Span& span, EvalCounter& counter) {
  return unary_wide(args, span, counter, [](double v) { return std::log(v); });
}
BuiltinResult builtin_log10(Args args, const Span& span, EvalCounter& counter) {
  return unary_wide(args, span, counter, [](double v) { return std::log10(v); });
}
BuiltinResult builtin_exp(Args args, const Span& span, EvalCounter& counter) {
  return unary_wide(args, span, counter, [](double v) { return std::exp(v); });
}

BuiltinResult builtin_min(Args args, const Span& span, EvalCounter& counter) {
  return binary(
      args, span, counter, [](auto a, auto b) { return min_rule(a, b); }, true);
}
BuiltinResult builtin_max(Args args, const Span& span, EvalCounter& counter) {
  return binary(
      args, span, counter, [](auto a, auto b) { return max_rule(a, b); }, true);
}
BuiltinResult builtin_pow(Args args, const Span& span, EvalCounter& counter) {
  return binary(
      args, span, counter, [](auto a, auto b) { return std::pow(static_cast<double>(a), static_cast<double>(b)); },
      false);
}

// The result is a Series when either argument is one, built in an argument's own storage. NaN and
// both infinities count as failures, and the fallback is used as given, even where it is not
// finite itself.
BuiltinResult builtin_try_or(Args args, const Span& span, EvalCounter& counter) {
  Value& x = args[0];
  Value& fb = args[1];
  auto ok = [](const Value& v) { return v.is(ValueKind::Number) || v.is(ValueKind::Series); };
  if (!ok(x) || !ok(fb))
    return fail(fmt::format("try_or expects Number/Series, got {} and {}", value_type_name(x), value_type_name(fb)),
                span);
  if (x.is(ValueKind::Number) && fb.is(ValueKind::Number))
    return Value::number(std::isfinite(x.as_number()) ? x.as_number() : fb.as_number());
  if (x.is(ValueKind::Number)) {
    // A finite Number beyond the 32-bit range narrows to an infinity and so gives the fallback.
    float v = static_cast<float>(x.as_number());
    SeriesData& s = fb.as_series();
    // A failed Number hands back the fallback series untouched; a finite one overwrites each of
    // its bars, so the length comes from the fallback either way.
    if (!std::isfinite(v)) return std::move(fb);
    if (auto stop = charge_work(counter, s.size())) return fail(stop_error(*stop, span).message, span);
    std::fill(s.begin(), s.end(), v);
    return std::move(fb);
  }
  SeriesData& s = x.as_series();
  if (fb.is(ValueKind::Number)) {
    float f = static_cast<float>(fb.as_number());
    if (auto stop = charge_work(counter, s.size())) return fail(stop_error(*stop, span).message, span);
    for (float& v : s)
      if (!std::isfinite(v)) v = f;
    return std::move(x);
  }
  const SeriesData& f = fb.as_series();
  if (s.size() != f.size()) return fail("try_or: series length mismatch", span);
  if (auto stop = charge_work(counter, s.size())) return fail(stop_error(*stop, span).message, span);
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!std::isfinite(s[i])) s[i] = f[i];
  return std::move(x);
}

}  // namespace korvane::script
