// Volatility and channels: atr, bbands, keltner, donchian, hist_vol.
#include "korvane-script/builtins/volatility_builtins.h"

#include <fmt/format.h>

#include "korvane-script/builtins/average_builtins.h"
#include "korvane-script/builtins/builtins.h"

namespace korvane::script {

using namespace builtins;

// Measures volatility and builds price channels around it. atr_step advances one bar at a time,
// averaging the first `period` ranges and smoothing from there on; both atr forms and keltner call
// it, and since it remembers the last close, bars must come in order. Bollinger bands come from
// running sums, in bands_step for streaming and inline for batch. The donchian and hist_vol
// builtins work from windows over the source instead. Bars that have no full window or seed yet
// give NaN.
double atr_step(AtrState& st, double high, double low, double close) {
  double tr = high - low;
  // The first bar has no earlier close to compare with, so its range is just high minus low.
  if (st.has_prev_close)
    tr = true_range(high, low, st.prev_close);
  else
    st.has_prev_close = true;
  // Stored only after the range is computed; any earlier and the bar would be measured against its
  // own close.
  st.prev_close = close;
  const double p = static_cast<double>(st.period);
  if (st.seeded) {
    // The old average keeps a weight of p - 1 parts out of p: with p = 14, an average of 2 and a
    // range of 16 give (16 + 26) / 14 = 3.
    st.atr = (tr + (p - 1.0) * st.atr) / p;
    return st.atr;
  }
  st.seed.push_back(tr);
  if (st.seed.size() < st.period) return kNaN64;
  // Negative zero is the exact identity of floating-point addition, so even a seed made up of
  // negative zeros keeps its sign.
  double sum = -0.0;
  for (double v : st.seed) sum = sum + v;
  st.atr = sum / p;
  st.seeded = true;
  st.seed.clear();
  // The seed is not needed again, and clear alone would keep its capacity for as long as the state
  // lives.
  st.seed.shrink_to_fit();
  return st.atr;
}

namespace {

// The two sums must always describe exactly what the window holds, so they change only together
// with a push.
struct BbandsState final : BuiltinStateData {
  BbandsState(std::uint64_t period, double multiplier) : window(period), period(period), multiplier(multiplier) {}
  Ring<double> window;
  double sum = 0.0, sum_sq = 0.0;
  std::uint64_t period;
  double multiplier;
};

// One bar into the window and its sums: upper, middle, lower, NaN until the window is full.
std::array<double, 3> bands_step(Ring<double>& window, double& sum, double& sum_sq, std::uint64_t period, double m,
                                 double x) {
  sum += x;
  sum_sq += x * x;
  // Once the window is full, push hands back the value it displaced, which has to leave both sums.
  if (auto y = window.push(x)) {
    sum -= *y;
    sum_sq -= *y * *y;
  }
  if (!window.full()) return {kNaN64, kNaN64, kNaN64};
  const double p = static_cast<double>(period);
  const double mean = sum / p;
  // Mean of squares minus square of the mean, divided by p and not p - 1. A window of 1 and 3 has
  // sums 4 and 10, so the mean is 2 and the variance 1; a multiplier of 2 gives bands at 4 and 0.
  const double var = sum_sq / p - mean * mean;
  const double sd = std::sqrt(std::fmax(var, 0.0)) * m;  // a NaN variance counts as 0
  return {mean + sd, mean, mean - sd};
}

}  // namespace

BuiltinResult builtin_atr(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_arg(args[3], span);
  if (!p) return Unexpected(std::move(p.error()));
  if (auto e = series_checks(args, 3, "atr: HLC length mismatch", span)) return Unexpected(std::move(*e));
  // Written over the high column; the previous close is kept in the state.
  SeriesData& hi = args[0].as_series();
  const SeriesData &lo = args[1].as_series(), &cl = args[2].as_series();
  if (auto stop = charge_work(counter, hi.size())) return Unexpected(stop_error(*stop, span));
  AtrState st(*p);
  // Each high is read before its slot is overwritten, and later bars do not look back at it.
  for (std::size_t i = 0; i < hi.size(); ++i) hi[i] = static_cast<float>(atr_step(st, hi[i], lo[i], cl[i]));
  return std::move(args[0]);
}

BuiltinResult builtin_atr_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span, EvalCounter&) {
  for (std::size_t i = 0; i < 3; ++i)
    if (auto e = need_number(args[i], span)) return Unexpected(std::move(*e));
  auto p = period_arg(args[3], span);
  if (!p) return Unexpected(std::move(p.error()));
  auto st = streaming_state<AtrState>(table, key, BuiltinStateKind::Atr, span, [&] { return AtrState(*p); });
  if (!st) return Unexpected(std::move(st.error()));
  return Value::number(atr_step(**st, args[0].as_number(), args[1].as_number(), args[2].as_number()));
}

BuiltinResult builtin_bbands(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_arg(args[1], span);
  if (!p) return Unexpected(std::move(p.error()));
  if (auto e = need_number(args[2], span)) return Unexpected(std::move(*e));
  if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  const SeriesData& s = args[0].as_series();
  const std::size_t n = s.size();
  if (auto stop = charge_work(counter, n)) return Unexpected(stop_error(*stop, span));
  double sum = 0.0, sum_sq = 0.0;
  const double m = args[2].as_number();
  const double pd = static_cast<double>(*p);
  SeriesData up(n, kNaN32), mid(n, kNaN32), dn(n, kNaN32);
  // The step of bands_step, with the value that leaves the window read back from the source.
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(s[i]);
    sum += x;
    sum_sq += x * x;
    // With a period of 3, bar 3 is the first to drop a value, that of bar 0. The comparison is
    // made in 64 bits before the period is narrowed to an index.
    if (i >= *p) {
      const double y = static_cast<double>(s[i - static_cast<std::size_t>(*p)]);
      sum -= y;
      sum_sq -= y * y;
    }
    // Bars before period - 1 still feed the sums but keep the NaN they were filled with.
    if (i + 1 < *p) continue;
    const double mean = sum / pd;
    const double var = sum_sq / pd - mean * mean;
    // Rounding can push the variance of a flat window slightly below zero; lifting it to 0 keeps
    // the square root from giving NaN.
    const double sd = std::sqrt(std::fmax(var, 0.0)) * m;
    up[i] = static_cast<float>(mean + sd);
    mid[i] = static_cast<float>(mean);
    dn[i] = static_cast<float>(mean - sd);
  }
  return record_of<3>(RecordKind::Bbands, {"upper", "middle", "lower"},
                      {Value::series(std::move(up)), Value::series(std::move(mid)), Value::series(std::move(dn))});
}

BuiltinResult builtin_bbands_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                    EvalCounter&) {
  if (auto e = need_number(args[0], span)) return Unexpected(std::move(*e));
  auto p = period_arg(args[1], span);
  if (!p) return Unexpected(std::move(p.error()));
  if (auto e = need_number(args[2], span)) return Unexpected(std::move(*e));
  const double m = args[2].as_number();
  auto st =
      streaming_state<BbandsState>(table, key, BuiltinStateKind::Bbands, span, [&] { return BbandsState(*p, m); });
  if (!st) return Unexpected(std::move(st.error()));
  BbandsState& b = **st;
  // Period and multiplier come from the state, so they stay matched to the window and sums stored
  // beside them.
  auto v = bands_step(b.window, b.sum, b.sum_sq, b.period, b.multiplier, args[0].as_number());
  return record_of<3>(RecordKind::Bbands, {"upper", "middle", "lower"},
                      {Value::number(v[0]), Value::number(v[1]), Value::number(v[2])});
}

// Arguments 3 and 4 are the periods of the average and of the range, and 5 is the multiplier. A
// middle of 100, a range of 2 and a multiplier of 1.5 give 103 and 97.
BuiltinResult builtin_keltner(Args args, const Span& span, EvalCounter& counter) {
  auto ps = periods_at<2>(args, {3, 4}, span);
  if (!ps) return Unexpected(std::move(ps.error()));
  if (auto e = need_number(args[5], span)) return Unexpected(std::move(*e));
  if (auto e = series_checks(args, 3, "keltner: HLC length mismatch", span)) return Unexpected(std::move(*e));
  const SeriesData &hi = args[0].as_series(), &lo = args[1].as_series(), &cl = args[2].as_series();
  const std::size_t n = hi.size();
  if (auto stop = charge_work(counter, 2 * n)) return Unexpected(stop_error(*stop, span));
  const double m = args[5].as_number();
  EmaState ema((*ps)[0]);
  AtrState atr((*ps)[1]);
  SeriesData up(n), mid(n), dn(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The two averages warm up separately. While only the range is NaN, the middle line already
    // has values and the outer bands are NaN.
    const double middle = ema.step(static_cast<double>(cl[i]));
    const double a = atr_step(atr, hi[i], lo[i], cl[i]);
    up[i] = static_cast<float>(m * a + middle);
    mid[i] = static_cast<float>(middle);
    dn[i] = static_cast<float>(middle - m * a);
  }
  return record_of<3>(RecordKind::Keltner, {"upper", "middle", "lower"},
                      {Value::series(std::move(up)), Value::series(std::move(mid)), Value::series(std::move(dn))});
}

BuiltinResult builtin_donchian(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_arg(args[2], span);
  if (!p) return Unexpected(std::move(p.error()));
  if (auto e = series_checks(args, 2, "donchian: HL length mismatch", span)) return Unexpected(std::move(*e));
  const SeriesData &hi = args[0].as_series(), &lo = args[1].as_series();
  const std::size_t n = hi.size();
  SeriesData up(n, kNaN32), mid(n, kNaN32), dn(n, kNaN32);
  // A period longer than the series returns three NaN columns without charging any work.
  if (*p <= n) {
    const std::size_t per = static_cast<std::size_t>(*p);
    if (auto stop = charge_work(counter, 3 * n)) return Unexpected(stop_error(*stop, span));
    // NaN values are passed over; the O(n) scans give what a scan of each window gives.
    up = window_highest(hi, per);
    dn = window_lowest(lo, per);
    // Starts at the first full window, so earlier middle values stay NaN.
    for (std::size_t i = per - 1; i < n; ++i) mid[i] = (up[i] + dn[i]) * 0.5f;
  }
  return record_of<3>(RecordKind::Donchian, {"upper", "middle", "lower"},
                      {Value::series(std::move(up)), Value::series(std::move(mid)), Value::series(std::move(dn))});
}

BuiltinResult builtin_hist_vol(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_arg(args[1], span);
  if (!p) return Unexpected(std::move(p.error()));
  if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  const SeriesData& s = args[0].as_series();
  const std::size_t n = s.size();
  SeriesData out(n, kNaN32);
  // n prices give n - 1 returns. The empty case is tested first because n - 1 would wrap around
  // for it.
  if (n < 1 || *p > n - 1) return Value::series(std::move(out));
  // The last `per` log returns, oldest first; a return that is not finite is kept as NaN.
  const std::size_t per = static_cast<std::size_t>(*p);
  Ring<double> r(per, per);
  // Each full window is walked twice, once for the mean and once for the squares, hence 2 * per
  // for each tick.
  WorkMeter meter(counter, 2 * per, span);
  for (std::size_t j = 1; j < n; ++j) {
    const double a = s[j], b = s[j - 1];
    // A price of zero or below has no logarithm. Its NaN still takes a slot, so the window keeps
    // spanning `per` bars and does not reach further back.
    r.push(a > 0.0 && b > 0.0 ? std::log(a / b) : kNaN64);
    // Bar j has pushed j returns, so the window first fills at j == per.
    if (j < per) continue;
    std::size_t k = 0;
    double sum = 0.0;
    r.each([&](double x) {
      if (std::isfinite(x)) {
        sum += x;
        ++k;
      }
    });
    // The divisor k - 1 needs at least two finite returns; with fewer the bar stays NaN, so a
    // period of 1 never gives a value.
    if (k >= 2) {
      const double mean = sum / static_cast<double>(k);
      double sq = 0.0;
      r.each([&](double x) {
        if (std::isfinite(x)) sq += (x - mean) * (x - mean);
      });
      out[j] = static_cast<float>(std::sqrt(sq / static_cast<double>(k - 1)) * 15.874507866387544 * 100.0);
    }
    // Bars that skipped the window walk do not get here, so only the bars that did the work are
    // metered.
    if (auto e = meter.tick()) return Unexpected(std::move(*e));
  }
  return Value::series(std::move(out));
}

}  // namespace korvane::script
