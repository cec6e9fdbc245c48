// Multi-output oscillators: stoch, stoch_rsi, macd, ppo.
#include <fmt/format.h>

#include "korvane-script/builtins/builtins.h"
#include "korvane-script/builtins/oscillators.h"

namespace korvane::script {

using namespace builtins;

// Builds oscillators that return several lines, each from a single forward pass over the bars. The
// stochastic pair places a value within its window's range as a percentage and smooths it with two
// RestartingSma averages, the second fed by the first. The macd and ppo functions run a fast and a
// slow average and feed their difference, absolute or in percent, to a third. Bars without a value
// carry NaN from stage to stage, so each stage warms up after the one before it. Batch results are
// computed in double and narrowed to float when stored.
std::vector<double> restarting_sma_values(std::span<const double> values, std::uint64_t n) {
  std::vector<double> out(values.size());
  RestartingSma sma(n, bounded(n, values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = sma.step(values[i]);
  return out;
}

MacdValues macd_step(MacdState& st, double x) {
  // Both averages step on every bar, even while one of them still gives NaN, so that they stay
  // aligned on the same input.
  const double f = st.fast.step(x);
  const double s = st.slow.step(x);
  if (std::isnan(f) || std::isnan(s)) return {kNaN64, kNaN64, kNaN64};
  const double m = f - s;
  // Reached only once both averages have a value, so the signal's warm-up starts at the first real
  // difference and not at the first bar.
  const double sig = st.signal.step(m);
  return {m, sig, std::isnan(sig) ? kNaN64 : m - sig};
}

BuiltinResult builtin_stoch(Args args, const Span& span, EvalCounter& counter) {
  auto ps = periods_at<3>(args, {3, 4, 5}, span);
  if (!ps) return Unexpected(std::move(ps.error()));
  for (std::size_t i = 0; i < 3; ++i)
    if (auto e = need_series(args[i], span)) return Unexpected(std::move(*e));
  const SeriesData &hi = args[0].as_series(), &lo = args[1].as_series(), &cl = args[2].as_series();
  if (lo.size() != hi.size() || cl.size() != hi.size()) return fail("stoch: HLC length mismatch", span);
  // The periods arrive as window, D, K, so the smoothing of the k line comes last in the argument
  // list. builtin_stoch_rsi takes K before D.
  const auto [L, D, K] = *ps;
  const std::size_t n = hi.size();
  // Raw %K, %K and %D run side by side, bar by bar.
  RestartingSma k_sma(K, bounded(K, n)), d_sma(D, bounded(D, n));
  SeriesData k(n), d(n);
  // 0 stands for a window longer than the series, which never fills; the per > 0 test in the loop
  // then leaves every raw value NaN.
  const std::size_t per = static_cast<std::size_t>(L <= n ? L : 0);
  // Accounts for the two float columns hh and ll before they are allocated.
  if (auto e = scratch(counter, 2 * n * sizeof(float), span)) return Unexpected(std::move(*e));
  if (auto stop = charge_work(counter, 3 * n)) return Unexpected(stop_error(*stop, span));
  const SeriesData hh = window_highest(hi, per), ll = window_lowest(lo, per);
  for (std::size_t i = 0; i < n; ++i) {
    double raw = kNaN64;
    // Needs a full window and a range above zero, which also rules out a zero divisor and, since
    // comparisons with NaN are false, NaN extremes. A high of 12, a low of 8 and a close of 11
    // give 75.
    if (per > 0 && i + 1 >= per && hh[i] > ll[i])
      raw = (static_cast<double>(cl[i]) - static_cast<double>(ll[i])) /
            (static_cast<double>(hh[i]) - static_cast<double>(ll[i])) * 100.0;
    // A NaN raw value restarts k_sma, whose NaN then restarts d_sma. With K = 3 and D = 3, k is
    // back 3 bars after such a gap and d after 5.
    const double kv = k_sma.step(raw);
    k[i] = static_cast<float>(kv);
    d[i] = static_cast<float>(d_sma.step(kv));
  }
  return record_of<2>(RecordKind::Stoch, {"k", "d"}, {Value::series(std::move(k)), Value::series(std::move(d))});
}

BuiltinResult builtin_stoch_rsi(Args args, const Span& span, EvalCounter& counter) {
  auto ps = periods_at<4>(args, {1, 2, 3, 4}, span);
  if (!ps) return Unexpected(std::move(ps.error()));
  if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  const SeriesData& s = args[0].as_series();
  const auto [R, S, K, D] = *ps;
  const std::size_t n = s.size();
  // The RSI line in 64 bits, values that are not finite set to NaN so the window folds pass
  // them over; the O(n) folds give what a scan of each window of S values gives.
  if (auto e = scratch(counter, 3 * n * sizeof(double), span)) return Unexpected(std::move(*e));
  if (auto stop = charge_work(counter, 4 * n)) return Unexpected(stop_error(*stop, span));
  RsiState st(R);
  F64s rsi(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = rsi_step(st, static_cast<double>(s[i]));
    rsi[i] = std::isfinite(r) ? r : kNaN64;
  }
  const std::size_t per = static_cast<std::size_t>(bounded(S, n + 1));
  const F64s mx = indicators::detail::rolling_extreme<true, double>(rsi, per, -INFINITY);
  const F64s mn = indicators::detail::rolling_extreme<false, double>(rsi, per, INFINITY);
  RestartingSma k_sma(K, bounded(K, n)), d_sma(D, bounded(D, n));
  SeriesData k(n), d(n);
  for (std::size_t i = 0; i < n; ++i) {
    double raw = kNaN64;
    // An extreme that is not finite means the window had nothing to measure, and equal extremes
    // would divide by zero; both leave NaN. An RSI of 45 in a range of 30 to 50 gives 75.
    if (std::isfinite(mx[i]) && std::isfinite(mn[i]) && mx[i] > mn[i]) raw = (rsi[i] - mn[i]) / (mx[i] - mn[i]) * 100.0;
    const double kv = k_sma.step(raw);
    k[i] = static_cast<float>(kv);
    d[i] = static_cast<float>(d_sma.step(kv));
  }
  return record_of<2>(RecordKind::StochRsi, {"k", "d"}, {Value::series(std::move(k)), Value::series(std::move(d))});
}

BuiltinResult builtin_macd(Args args, const Span& span, EvalCounter& counter) {
  auto ps = periods_at<3>(args, {1, 2, 3}, span);
  if (!ps) return Unexpected(std::move(ps.error()));
  if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  const SeriesData& s = args[0].as_series();
  const std::size_t n = s.size();
  // Three units per bar, one for each of the three averages.
  if (auto stop = charge_work(counter, 3 * n)) return Unexpected(stop_error(*stop, span));
  MacdState st((*ps)[0], (*ps)[1], (*ps)[2]);
  SeriesData m(n), sig(n), hist(n);
  for (std::size_t i = 0; i < n; ++i) {
    MacdValues v = macd_step(st, static_cast<double>(s[i]));
    m[i] = static_cast<float>(v.macd);
    sig[i] = static_cast<float>(v.signal);
    hist[i] = static_cast<float>(v.hist);
  }
  return record_of<3>(RecordKind::Macd, {"macd", "signal", "hist"},
                      {Value::series(std::move(m)), Value::series(std::move(sig)), Value::series(std::move(hist))});
}

BuiltinResult builtin_macd_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                  EvalCounter&) {
  if (auto e = need_number(args[0], span)) return Unexpected(std::move(*e));
  auto ps = periods_at<3>(args, {1, 2, 3}, span);
  if (!ps) return Unexpected(std::move(ps.error()));
  auto st = streaming_state<MacdState>(table, key, BuiltinStateKind::Macd, span,
                                       [&] { return MacdState((*ps)[0], (*ps)[1], (*ps)[2]); });
  if (!st) return Unexpected(std::move(st.error()));
  // Runs the same step as the batch form, but returns the values in double where the batch columns
  // are narrowed to float.
  MacdValues v = macd_step(**st, args[0].as_number());
  return record_of<3>(RecordKind::Macd, {"macd", "signal", "hist"},
                      {Value::number(v.macd), Value::number(v.signal), Value::number(v.hist)});
}

// Like macd, but the gap is a percentage of the slow average, so a fast 102 over a slow 100 gives
// 2.
BuiltinResult builtin_ppo(Args args, const Span& span, EvalCounter& counter) {
  auto ps = periods_at<3>(args, {1, 2, 3}, span);
  if (!ps) return Unexpected(std::move(ps.error()));
  if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  const SeriesData& s = args[0].as_series();
  const std::size_t n = s.size();
  if (auto stop = charge_work(counter, 3 * n)) return Unexpected(stop_error(*stop, span));
  // The signal average passes over the line's leading NaN, so it starts at the first bar
  // the line has a value, as an average of the line from there on would.
  EmaState fast((*ps)[0]), slow((*ps)[1]), signal((*ps)[2]);
  SeriesData line(n), sig(n), hist(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(s[i]);
    const double f = fast.step(x), sl = slow.step(x);
    // A slow average of zero or one still warming up gives NaN instead of a division; a NaN fast
    // average comes through the formula as NaN too.
    const double l = std::isfinite(sl) && sl != 0.0 ? (f - sl) / sl * 100.0 : kNaN64;
    const double g = signal.step(l);
    line[i] = static_cast<float>(l);
    sig[i] = static_cast<float>(g);
    hist[i] = static_cast<float>(l - g);
  }
  return record_of<3>(RecordKind::Ppo, {"ppo", "signal", "hist"},
                      {Value::series(std::move(line)), Value::series(std::move(sig)), Value::series(std::move(hist))});
}

}  // namespace korvane::script
