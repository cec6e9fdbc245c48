/*
 * Computes moving sums, averages, deviations, extremes and weighted or exponential averages for
 * scripts. The whole-series forms take over the source series, charge their work to the evaluation
 * counter and return NaN where a value is not ready. The streaming forms take one number per call
 * and keep their progress in a state table under the call site's key. Both forms check their
 * arguments first and, for the exponential and weighted averages, step the same state types, so a
 * change to such a type affects both. The source is argument 0 and the period argument 1.
 */
#include "korvane-script/builtins/average_builtins.h"

#include "korvane-script/builtins/builtins.h"
#include "korvane-script/builtins/rolling_window.h"

namespace korvane::script {

using namespace builtins;

namespace {

// Source Series and period, checked in the given order.
std::expected<std::uint64_t, RuntimeError> source_and_period(const Args& args, const Span& span, bool period_first) {
  // The order matters only when both arguments are bad: it decides which error the script sees.
  // The ema, wma and hma families check the period first, the window statistics the series.
  if (!period_first)
    if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  auto p = period_arg(args[1], span);
  if (!p) return p;
  if (period_first)
    if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  return p;
}

// The running-sum statistics over a whole series: the window step of RollingWindow written
// out over a flat ring, for speed. The streaming form runs RollingWindow itself and the
// tests hold the two to the same bits.
template <typename Stat>
BuiltinResult sums_whole(SeriesData& s, std::uint64_t period, EvalCounter& counter, const Span& span, bool skip_leading,
                         Stat stat) {
  const std::size_t n = s.size();
  // The work is charged before the first write, so a stop here leaves the series untouched.
  if (auto stop = charge_work(counter, n)) return Unexpected(stop_error(*stop, span));
  // No window would ever fill, so the answer is all NaN. Returning here also keeps a huge period
  // from sizing the ring below, and makes the cast to size_t lossless.
  if (period > n) {
    std::fill(s.begin(), s.end(), kNaN32);
    return Value::series(std::move(s));
  }
  const std::size_t p = static_cast<std::size_t>(period);
  std::vector<double> ring(p);
  std::size_t head = 0, held = 0, i = 0;
  double sum = 0.0, sum_sq = 0.0;
  // Only the leading run is passed over, and it does not count towards the window. After the first
  // finite value, each element goes through the sums.
  if (skip_leading)
    for (; i < n && !std::isfinite(s[i]); ++i) s[i] = kNaN32;
  for (; i < n; ++i) {
    // s[i] is overwritten at the end of the step, so the value must be copied out first; the ring
    // holds the copies needed later.
    const double x = static_cast<double>(s[i]);
    sum = sum + x;
    sum_sq = sum_sq + x * x;
    // While the ring fills, values are only added. Once it is full, head points at the oldest one:
    // with period 3 and input 1, 2, 3, 4 the sum is 6 at the third bar, then 6 + 4 - 1 = 9.
    if (held < p) {
      ring[held++] = x;
    } else {
      const double o = ring[head];
      ring[head] = x;
      if (++head == p) head = 0;
      // The new value is added before the old one is taken off. Swapping the two can change the
      // rounding and so break the bit-for-bit match with RollingWindow.
      sum = sum - o;
      sum_sq = sum_sq - o * o;
    }
    // The first value appears on the bar that fills the window, the period-th one counted.
    s[i] = held == p ? static_cast<float>(stat(sum, sum_sq, static_cast<double>(period))) : kNaN32;
  }
  return Value::series(std::move(s));
}

template <typename Stat>
BuiltinResult window_whole(Args& args, const Span& span, EvalCounter& counter, bool skip_leading, Stat stat) {
  // Series first, in the same order as the checks in window_stream.
  auto p = source_and_period(args, span, false);
  if (!p) return Unexpected(std::move(p.error()));
  return sums_whole(args[0].as_series(), *p, counter, span, skip_leading, stat);
}

template <typename Stat>
BuiltinResult window_stream(Args& args, BuiltinStateTable& table, CallSiteKey key, const Span& span, bool skip_leading,
                            Stat stat) {
  // Both arguments are checked on each call, before the state is looked up, so a bad argument does
  // not advance the window.
  if (auto e = need_number(args[0], span)) return Unexpected(std::move(*e));
  auto p = period_arg(args[1], span);
  if (!p) return Unexpected(std::move(p.error()));
  // The lambda builds the starting state from this call's period; the kind passed along has to
  // match the type in the template argument.
  auto st = streaming_state<RollingWindow>(table, key, BuiltinStateKind::RollingWindow, span,
                                           [&] { return RollingWindow(*p, skip_leading); });
  if (!st) return Unexpected(std::move(st.error()));
  RollingWindow& w = **st;
  // step() must run before stat reads the window, and the conditional guarantees that order. It
  // returns false while there is no value to give.
  return Value::number(w.step(args[0].as_number()) ? stat(w) : kNaN64);
}

// Each running-sum statistic has a form over (sum, sum of squares, period) for the whole
// series and one over the window for the streaming form; both call the same arithmetic.
template <typename F>
struct SumStat {
  F sums;  // a lambda type, so the per-bar call inlines
  // The call picks the form: three doubles from sums_whole, a window from window_stream.
  double operator()(double s, double q, double p) const { return sums(s, q, p); }
  double operator()(const RollingWindow& w) const { return sums(w.sum, w.sum_sq, w.p()); }
};
constexpr SumStat kSum{[](double s, double, double) { return s; }};
constexpr SumStat kAverage{[](double s, double, double p) { return s / p; }};
constexpr SumStat kVariance{[](double s, double q, double p) { return RollingWindow::variance_of(s, q, p); }};
constexpr SumStat kStddev{[](double s, double q, double p) { return RollingWindow::stddev_of(s, q, p); }};
// The extremes need the window itself and not its sums, so they have no three-number form; whole
// series go through extreme_whole.
constexpr auto kHighest = [](const RollingWindow& w) { return w.highest(); };
constexpr auto kLowest = [](const RollingWindow& w) { return w.lowest(); };

}  // namespace

// Defines the whole-series and the streaming function together from one stat and one skip flag, so
// the two cannot drift apart.
#define KORVANE_WINDOW(name, stat, skip)                                                                        \
  BuiltinResult builtin_##name(Args args, const Span& span, EvalCounter& counter) {                             \
    return window_whole(args, span, counter, skip, stat);                                                       \
  }                                                                                                             \
  BuiltinResult builtin_##name##_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span, \
                                        EvalCounter&) {                                                         \
    return window_stream(args, table, key, span, skip, stat);                                                   \
  }

// All of these skip leading non-finite values. average and sma share one statistic and give equal
// results.
KORVANE_WINDOW(sum, kSum, true)
KORVANE_WINDOW(average, kAverage, true)
KORVANE_WINDOW(sma, kAverage, true)
KORVANE_WINDOW(variance, kVariance, true)
KORVANE_WINDOW(stddev, kStddev, true)
#undef KORVANE_WINDOW

namespace {

// The whole-series extremes scan in O(n): widening is exact and keeps the order, so the
// 32-bit fold gives the value the 64-bit window would.
BuiltinResult extreme_whole(Args& args, const Span& span, EvalCounter& counter, bool highest) {
  auto p = source_and_period(args, span, false);
  if (!p) return Unexpected(std::move(p.error()));
  SeriesData& s = args[0].as_series();
  if (auto stop = charge_work(counter, 3 * s.size())) return Unexpected(stop_error(*stop, span));
  // The bound is the size plus one, not the size, so that a period longer than the series still
  // counts as longer after the cast.
  const std::size_t per = static_cast<std::size_t>(bounded(*p, s.size() + 1));
  return Value::series(highest ? window_highest(s, per) : window_lowest(s, per));
}

}  // namespace

BuiltinResult builtin_highest(Args args, const Span& span, EvalCounter& counter) {
  return extreme_whole(args, span, counter, true);
}
BuiltinResult builtin_lowest(Args args, const Span& span, EvalCounter& counter) {
  return extreme_whole(args, span, counter, false);
}
// Unlike the sums, the extremes do not skip leading non-finite values.
BuiltinResult builtin_highest_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                     EvalCounter&) {
  return window_stream(args, table, key, span, false, kHighest);
}
BuiltinResult builtin_lowest_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                    EvalCounter&) {
  return window_stream(args, table, key, span, false, kLowest);
}

BuiltinResult builtin_ema(Args args, const Span& span, EvalCounter& counter) {
  auto p = source_and_period(args, span, true);
  if (!p) return Unexpected(std::move(p.error()));
  SeriesData& s = args[0].as_series();
  if (auto stop = charge_work(counter, s.size())) return Unexpected(stop_error(*stop, span));
  EmaState st(*p);
  // The state works in doubles and only the stored result is narrowed, so the rounding to 32 bits
  // is not fed back into the average.
  for (float& v : s) v = static_cast<float>(st.step(static_cast<double>(v)));
  // s refers into args[0], so moving the argument out returns the series just rewritten, without a
  // copy.
  return std::move(args[0]);
}

BuiltinResult builtin_ema_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span, EvalCounter&) {
  if (auto e = need_number(args[0], span)) return Unexpected(std::move(*e));
  auto p = period_arg(args[1], span);
  if (!p) return Unexpected(std::move(p.error()));
  auto st = streaming_state<EmaState>(table, key, BuiltinStateKind::Ema, span, [&] { return EmaState(*p); });
  if (!st) return Unexpected(std::move(st.error()));
  return Value::number((*st)->step(args[0].as_number()));
}

BuiltinResult builtin_wma(Args args, const Span& span, EvalCounter& counter) {
  auto p = source_and_period(args, span, true);
  if (!p) return Unexpected(std::move(p.error()));
  SeriesData& s = args[0].as_series();
  // Answered before the window is built and before any work is charged.
  if (*p > s.size()) {
    std::fill(s.begin(), s.end(), kNaN32);
    return std::move(args[0]);
  }
  // In place: the window keeps its own copies of the values it still needs.
  WmaState st(*p, bounded(*p, s.size()));
  // The cost per bar is the period, and it is charged bar by bar so that a long run can stop
  // midway. The half-written series is then dropped with args, and only the error gets out.
  WorkMeter meter(counter, *p, span);
  for (float& v : s) {
    v = static_cast<float>(st.step(static_cast<double>(v)));
    if (auto e = meter.tick()) return Unexpected(std::move(*e));
  }
  return std::move(args[0]);
}

BuiltinResult builtin_wma_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span, EvalCounter&) {
  if (auto e = need_number(args[0], span)) return Unexpected(std::move(*e));
  auto p = period_arg(args[1], span);
  if (!p) return Unexpected(std::move(p.error()));
  // There is no series length to bound the window by here, so the state is built from the period
  // alone.
  auto st = streaming_state<WmaState>(table, key, BuiltinStateKind::Wma, span, [&] { return WmaState(*p); });
  if (!st) return Unexpected(std::move(st.error()));
  return Value::number((*st)->step(args[0].as_number()));
}

BuiltinResult builtin_hma(Args args, const Span& span, EvalCounter& counter) {
  auto p = source_and_period(args, span, true);
  if (!p) return Unexpected(std::move(p.error()));
  SeriesData& s = args[0].as_series();
  const std::uint64_t n = *p;
  // Period 9 gives half 4 and root 3. The lower limit of 1 matters for period 1, where n / 2 is 0.
  const std::uint64_t half = std::max<std::uint64_t>(n / 2, 1);
  const auto root =
      std::max<std::uint64_t>(static_cast<std::uint64_t>(std::round(std::sqrt(static_cast<double>(n)))), 1);
  // Checking n is enough, since half and root do not exceed it for periods of 1 and up.
  if (n > s.size()) {
    std::fill(s.begin(), s.end(), kNaN32);
    return std::move(args[0]);
  }
  // The three weighted passes run side by side, bar by bar, each on its own window.
  WmaState a(half, bounded(half, s.size())), b(n, bounded(n, s.size())), c(root, bounded(root, s.size()));
  // One bar steps all three windows, so it costs the sum of their periods: 4 + 9 + 3 = 16 for
  // period 9.
  WorkMeter meter(counter, half + n + root, span);
  for (float& v : s) {
    const double x = static_cast<double>(v);
    // Both averages must step on each bar, with the same x, to stay in line; their difference is
    // then the input of the third.
    const double diff = 2.0 * a.step(x) - b.step(x);
    v = static_cast<float>(c.step(diff));
    if (auto e = meter.tick()) return Unexpected(std::move(*e));
  }
  return std::move(args[0]);
}

namespace {

// Double and triple exponential averages. Each later average runs on the one before it;
// it passes over that one's warm-up, so it starts where the earlier one has values.
BuiltinResult multi_ema(Args& args, const Span& span, EvalCounter& counter, bool triple) {
  auto p = source_and_period(args, span, true);
  if (!p) return Unexpected(std::move(p.error()));
  SeriesData& s = args[0].as_series();
  // One unit per stage and bar: two stages for the double average, three for the triple.
  if (auto stop = charge_work(counter, s.size() * (triple ? 3 : 2))) return Unexpected(stop_error(*stop, span));
  // The stages run side by side: each one's output is the next one's input for the bar.
  EmaState e1(*p), e2(*p), e3(*p);
  for (float& v : s) {
    const double a = e1.step(static_cast<double>(v));
    const double b = e2.step(a);
    // On a level input of 10, once the stages have settled, both give 10: 3 * 10 - 3 * 10 + 10 and
    // 2 * 10 - 10. e3 is stepped for the triple form only.
    v = triple ? static_cast<float>((3.0 * a - 3.0 * b) + e3.step(b)) : static_cast<float>(2.0 * a - b);
  }
  return std::move(args[0]);
}

}  // namespace

BuiltinResult builtin_dema(Args args, const Span& span, EvalCounter& counter) {
  return multi_ema(args, span, counter, false);
}
BuiltinResult builtin_tema(Args args, const Span& span, EvalCounter& counter) {
  return multi_ema(args, span, counter, true);
}

}  // namespace korvane::script
