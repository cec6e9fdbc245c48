// Volume: vwap, obv, cmf, rvol, ad_line.
#include <fmt/format.h>

#include "korvane-script/builtins/builtin_support.h"
#include "korvane-script/builtins/builtins.h"

namespace korvane::script {

using namespace builtins;

namespace {

// Sums run from the first bar and are never reset. Typical prices 10 and 13 on volumes 100 and 200
// give (1000 + 2600) / 300 = 12.
struct VwapState final : BuiltinStateData {
  double cum_pv = 0.0;
  double cum_volume = 0.0;

  double step(double high, double low, double close, double volume) {
    const double typical = ((high + low) + close) / 3.0;
    cum_pv += typical * volume;
    cum_volume += volume;
    // Until some volume has been added there is nothing to divide by, so the bar reads NaN.
    return cum_volume == 0.0 ? kNaN64 : cum_pv / cum_volume;
  }
};

// Closes 10, 11, 11, 9 on volumes 5, 3, 4, 2 give totals 0, 3, 3, 1: the first bar has nothing to
// compare with, and an equal close adds nothing.
struct ObvState final : BuiltinStateData {
  double prev_close = kNaN64;
  double total = 0.0;
  bool has_prev_close = false;

  double step(double close, double volume) {
    if (has_prev_close) {
      if (close > prev_close)
        total += volume;
      else if (close < prev_close)
        total -= volume;
    }
    // Set after the comparison, or the close would be compared with itself. A NaN close fails both
    // tests, so neither its own bar nor the next one moves the total.
    has_prev_close = true;
    prev_close = close;
    return total;
  }
};

// The bar's money-flow volume; 0 when the bar has no positive range.
double money_flow_volume(float high, float low, float close, float volume) {
  const float range = high - low;
  // Negated so that a NaN range is caught along with a zero or negative one.
  if (!(range > 0.0f)) return 0.0;
  // Runs from -1 for a close at the low to 1 at the high. High 12, low 8, close 11 gives (3 - 1) /
  // 4 = 0.5, so a volume of 200 counts as 100.
  const float mult = ((close - low) - (high - close)) / range;
  return static_cast<double>(volume) * static_cast<double>(mult);
}

// The caller must already hold at least `count` arguments, as indexing Args checks no bounds.
std::optional<RuntimeError> number_checks(const Args& args, std::size_t count, const Span& span) {
  for (std::size_t i = 0; i < count; ++i)
    if (auto e = need_number(args[i], span)) return e;
  return std::nullopt;
}

}  // namespace

BuiltinResult builtin_vwap(Args args, const Span& span, EvalCounter& counter) {
  // Has to pass before the loop, which indexes all four columns by the length of the first.
  if (auto e = series_checks(args, 4, "vwap: HLCV length mismatch", span)) return Unexpected(std::move(*e));
  // Written over the high column, which is owned and read only at the bar being written.
  SeriesData& hi = args[0].as_series();
  const SeriesData &lo = args[1].as_series(), &cl = args[2].as_series(), &vol = args[3].as_series();
  if (auto stop = charge_work(counter, hi.size())) return Unexpected(stop_error(*stop, span));
  VwapState st;
  for (std::size_t i = 0; i < hi.size(); ++i) hi[i] = static_cast<float>(st.step(hi[i], lo[i], cl[i], vol[i]));
  // The element is no local variable, so without the move the return would copy the whole series.
  return std::move(args[0]);
}

BuiltinResult builtin_vwap_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                  EvalCounter&) {
  // Checked before the state is touched, so a refused tick leaves the sums as they were.
  if (auto e = number_checks(args, 4, span)) return Unexpected(std::move(*e));
  auto st = streaming_state<VwapState>(table, key, BuiltinStateKind::Vwap, span, [] { return VwapState{}; });
  if (!st) return Unexpected(std::move(st.error()));
  return Value::number((*st)->step(args[0].as_number(), args[1].as_number(), args[2].as_number(), args[3].as_number()));
}

BuiltinResult builtin_obv(Args args, const Span& span, EvalCounter& counter) {
  if (auto e = series_checks(args, 2, "obv: close/volume length mismatch", span)) return Unexpected(std::move(*e));
  // Written over the close column: the previous close is kept in the state.
  SeriesData& cl = args[0].as_series();
  const SeriesData& vol = args[1].as_series();
  if (auto stop = charge_work(counter, cl.size())) return Unexpected(stop_error(*stop, span));
  ObvState st;
  // The total builds up in double and only the stored copy is narrowed. Floats cannot hold every
  // whole number above 16777216, so a float total would lose small volumes.
  for (std::size_t i = 0; i < cl.size(); ++i) cl[i] = static_cast<float>(st.step(cl[i], vol[i]));
  return std::move(args[0]);
}

BuiltinResult builtin_obv_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span, EvalCounter&) {
  if (auto e = number_checks(args, 2, span)) return Unexpected(std::move(*e));
  auto st = streaming_state<ObvState>(table, key, BuiltinStateKind::Obv, span, [] { return ObvState{}; });
  if (!st) return Unexpected(std::move(st.error()));
  return Value::number((*st)->step(args[0].as_number(), args[1].as_number()));
}

BuiltinResult builtin_cmf(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_arg(args[4], span);
  if (!p) return Unexpected(std::move(p.error()));
  if (auto e = series_checks(args, 4, "cmf: HLCV length mismatch", span)) return Unexpected(std::move(*e));
  const SeriesData &hi = args[0].as_series(), &lo = args[1].as_series(), &cl = args[2].as_series(),
                   &vol = args[3].as_series();
  const std::size_t count = hi.size();
  SeriesData out(count, kNaN32);
  // A period longer than the data gives all NaN, and leaving here keeps a huge period from sizing
  // the ring.
  if (*p > count) return Value::series(std::move(out));
  // The window's money-flow volumes, oldest first; both sums are taken afresh per bar.
  const std::size_t n = static_cast<std::size_t>(*p);
  Ring<double> mfv(n, n);
  WorkMeter meter(counter, n, span);
  for (std::size_t i = 0; i < count; ++i) {
    // Pushed during warm-up too, so the ring is full at the first result. With n = 3, bars 0 and 1
    // only fill it and bar 2 sums bars 0 to 2.
    mfv.push(money_flow_volume(hi[i], lo[i], cl[i], vol[i]));
    if (i + 1 < n) continue;
    double sum_v = 0.0, sum_mfv = 0.0;
    for (std::size_t j = i + 1 - n; j <= i; ++j) sum_v += static_cast<double>(vol[j]);
    mfv.each([&](double x) { sum_mfv += x; });
    // A window whose volume is zero or NaN keeps the NaN already in `out`.
    if (sum_v > 0.0) out[i] = static_cast<float>(sum_mfv / sum_v);
    if (auto e = meter.tick()) return Unexpected(std::move(*e));
  }
  return Value::series(std::move(out));
}

BuiltinResult builtin_rvol(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_arg(args[1], span);
  if (!p) return Unexpected(std::move(p.error()));
  if (auto e = need_series(args[0], span)) return Unexpected(std::move(*e));
  const SeriesData& vol = args[0].as_series();
  const std::size_t count = vol.size();
  if (auto stop = charge_work(counter, count)) return Unexpected(stop_error(*stop, span));
  // A separate series, because the loop still reads volumes from `*p` bars back.
  SeriesData out(count, kNaN32);
  const double nd = static_cast<double>(*p);
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    sum += static_cast<double>(vol[i]);
    // The window includes the current bar. With period 3 and volumes 10, 20, 30, 40, bar 2 gives
    // 30 / 20 = 1.5; bar 3 drops the 10 and gives 40 / 30.
    if (i >= *p) sum -= static_cast<double>(vol[i - static_cast<std::size_t>(*p)]);
    if (i + 1 >= *p) {
      const double avg = sum / nd;
      if (avg > 0.0) out[i] = static_cast<float>(static_cast<double>(vol[i]) / avg);
    }
  }
  return Value::series(std::move(out));
}

BuiltinResult builtin_ad_line(Args args, const Span& span, EvalCounter& counter) {
  if (auto e = series_checks(args, 4, "ad_line: HLCV length mismatch", span)) return Unexpected(std::move(*e));
  SeriesData& hi = args[0].as_series();
  const SeriesData &lo = args[1].as_series(), &cl = args[2].as_series(), &vol = args[3].as_series();
  if (auto stop = charge_work(counter, hi.size())) return Unexpected(stop_error(*stop, span));
  double total = 0.0;
  for (std::size_t i = 0; i < hi.size(); ++i) {
    // Reads the high before the next line overwrites it. A bar without range adds 0, so the line
    // carries on level.
    total += money_flow_volume(hi[i], lo[i], cl[i], vol[i]);
    hi[i] = static_cast<float>(total);
  }
  return std::move(args[0]);
}

}  // namespace korvane::script
