// Momentum oscillators: rsi, cmo, roc, cci, williams_r, mfi.
#include "korvane-script/builtins/oscillators.h"

#include <fmt/format.h>
#include <bit>

#include "korvane-script/builtins/builtins.h"

namespace korvane::script {

using namespace builtins;

namespace {

// With a gain of 2 and a loss of 1 this is 100 - 100 / 3, about 66.67. A zero loss would divide by
// zero, so it is split off: 100 with gains, 50 when nothing moved.
double rsi_of(double g, double l) {
  if (l != 0.0) return 100.0 - 100.0 / (1.0 + g / l);  // a NaN loss lands here too
  return g != 0.0 ? 100.0 : 50.0;
}

// Period first, then the series arguments at `series_at`.
template <std::size_t N>
std::expected<std::uint64_t, RuntimeError> period_then_series(const Args& args, std::size_t period_at,
                                                              const std::array<std::size_t, N>& series_at,
                                                              const Span& span) {
  // The period is checked before the series, so a call with both wrong reports the period.
  auto p = period_arg(args[period_at], span);
  if (!p) return p;
  for (std::size_t i : series_at)
    if (auto e = need_series(args[i], span)) return Unexpected(std::move(*e));
  return p;
}

}  // namespace

// Advances the state by one value for both the whole-series and the streaming form, so they follow
// the same arithmetic. The first value only sets the reference; the first result comes with value
// number period + 1.
double rsi_step(RsiState& st, double value) {
  if (!st.has_previous) {
    st.previous = value;
    st.has_previous = true;
    return kNaN64;
  }
  const double d = value - st.previous;
  st.previous = value;
  const double gain = std::fmax(d, 0.0), loss = std::fmax(-d, 0.0);  // a NaN change counts as neither
  const double p = static_cast<double>(st.period);
  if (!st.seeded) {
    // A NaN change still takes one of the period's places in the seed, adding zero to both sums.
    st.changes.push_back(d);
    if (st.changes.size() < st.period) return kNaN64;
    double g = 0.0, l = 0.0;
    // With period 2 and values 10, 12, 11 the changes are 2 and -1, so the averages start at 1 and
    // 0.5 and the result is about 66.67.
    for (double c : st.changes) {
      g += std::fmax(c, 0.0);
      l += std::fmax(-c, 0.0);
    }
    st.avg_gain = g / p;
    st.avg_loss = l / p;
    st.seeded = true;
    // The changes are not read again once seeded, so their memory is released for the rest of the
    // run.
    st.changes.clear();
    st.changes.shrink_to_fit();
    return rsi_of(st.avg_gain, st.avg_loss);
  }
  // Each average keeps (p - 1) / p of its old value. Continuing the example with 14, the gain
  // becomes (1 + 3) / 2 = 2 and the loss 0.5 / 2 = 0.25, giving about 88.89.
  st.avg_gain = ((p - 1.0) * st.avg_gain + gain) / p;
  st.avg_loss = ((p - 1.0) * st.avg_loss + loss) / p;
  return rsi_of(st.avg_gain, st.avg_loss);
}

BuiltinResult builtin_rsi(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_then_series(args, 1, std::array<std::size_t, 1>{0}, span);
  if (!p) return Unexpected(std::move(p.error()));
  SeriesData& s = args[0].as_series();
  if (auto stop = charge_work(counter, s.size())) return Unexpected(stop_error(*stop, span));
  RsiState st(*p);
  // Overwriting in place works because the state keeps the previous input, so no step reads back a
  // bar already replaced.
  for (float& v : s) v = static_cast<float>(rsi_step(st, static_cast<double>(v)));
  return std::move(args[0]);
}

BuiltinResult builtin_rsi_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span, EvalCounter&) {
  if (auto e = need_number(args[0], span)) return Unexpected(std::move(*e));
  auto p = period_arg(args[1], span);
  if (!p) return Unexpected(std::move(p.error()));
  // The state must outlive the call because each call brings just one value; the lambda builds a
  // fresh one from this call's period.
  auto st = streaming_state<RsiState>(table, key, BuiltinStateKind::Rsi, span, [&] { return RsiState(*p); });
  if (!st) return Unexpected(std::move(st.error()));
  return Value::number(rsi_step(**st, args[0].as_number()));
}

BuiltinResult builtin_cmo(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_then_series(args, 1, std::array<std::size_t, 1>{0}, span);
  if (!p) return Unexpected(std::move(p.error()));
  const SeriesData& s = args[0].as_series();
  const std::size_t n = s.size();
  SeriesData out(n, kNaN32);
  // A window of p changes needs p + 1 values. Past this check the period is below n, so narrowing
  // it to size_t loses nothing.
  if (n <= *p) return Value::series(std::move(out));
  const std::size_t per = static_cast<std::size_t>(*p);
  if (auto e = scratch(counter, n * sizeof(double), span)) return Unexpected(std::move(*e));
  F64s diff(n);
  // diff[0] stays zero and is never read, since the earliest window starts at index 1.
  for (std::size_t k = 1; k < n; ++k) diff[k] = static_cast<double>(s[k]) - static_cast<double>(s[k - 1]);
  WorkMeter meter(counter, per, span);
  // Each window is summed afresh, so a NaN change spoils only the windows that contain it. That
  // costs per steps a bar, which is what the meter is told.
  for (std::size_t j = per; j < n; ++j) {
    double up = 0.0, down = 0.0;
    // Adding a zero to the other sum changes nothing, so a mask picks the side without a
    // branch (rises and falls come in no predictable order).
    for (std::size_t k = j - per + 1; k <= j; ++k) {
      const double d = diff[k];
      // Zero minus one wraps to all ones, which keeps every bit of d; zero minus zero clears them
      // to 0.0.
      const std::uint64_t rise = std::uint64_t{0} - static_cast<std::uint64_t>(d > 0.0);
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
      up += std::bit_cast<double>(bits & rise);
      // Falls are negative, so subtracting them makes down positive. A NaN also lands here and
      // then fails the test below.
      down -= std::bit_cast<double>(bits & ~rise);
    }
    // Changes of 3 and -1 give (3 - 1) / 4 * 100 = 50. A window without movement stays NaN.
    if (up + down > 0.0) out[j] = static_cast<float>((up - down) / (up + down) * 100.0);
    if (auto e = meter.tick()) return Unexpected(std::move(*e));
  }
  return Value::series(std::move(out));
}

BuiltinResult builtin_roc(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_then_series(args, 1, std::array<std::size_t, 1>{0}, span);
  if (!p) return Unexpected(std::move(p.error()));
  const SeriesData& s = args[0].as_series();
  const std::size_t n = s.size();
  if (auto stop = charge_work(counter, n)) return Unexpected(stop_error(*stop, span));
  SeriesData out(n, kNaN32);
  if (*p < n) {
    const std::size_t per = static_cast<std::size_t>(*p);
    for (std::size_t j = per; j < n; ++j) {
      const float base = s[j - per];
      // A zero or non-finite base leaves NaN instead of dividing; from 100 to 110 gives 10.
      if (std::isfinite(base) && base != 0.0f) out[j] = (s[j] - base) / base * 100.0f;
    }
  }
  return Value::series(std::move(out));
}

BuiltinResult builtin_cci(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_then_series(args, 1, std::array<std::size_t, 1>{0}, span);
  if (!p) return Unexpected(std::move(p.error()));
  const SeriesData& s = args[0].as_series();
  const std::size_t n = s.size();
  SeriesData out(n, kNaN32);
  if (*p > n) return Value::series(std::move(out));
  const std::size_t per = static_cast<std::size_t>(*p);
  const double pd = static_cast<double>(per);
  WorkMeter meter(counter, per, span);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += static_cast<double>(s[i]);
    // Dropping the value that left keeps sum equal to the last per values, ending at i.
    if (i >= per) sum -= static_cast<double>(s[i - per]);
    if (i + 1 >= per) {
      const double mean = sum / pd;
      double dev = 0.0;
      // The mean moves with every bar, so the deviations cannot be carried over and the window is
      // scanned again.
      for (std::size_t j = i + 1 - per; j <= i; ++j) dev += std::fabs(static_cast<double>(s[j]) - mean);
      dev /= pd;
      // For 1, 2, 3 with period 3 the mean is 2 and dev is 2/3, so the last bar gives 1 / 0.01 =
      // 100. Equal values leave NaN.
      if (dev > 0.0) out[i] = static_cast<float>((static_cast<double>(s[i]) - mean) / (dev * 0.015));
      if (auto e = meter.tick()) return Unexpected(std::move(*e));
    }
  }
  return Value::series(std::move(out));
}

BuiltinResult builtin_williams_r(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_then_series(args, 3, std::array<std::size_t, 3>{0, 1, 2}, span);
  if (!p) return Unexpected(std::move(p.error()));
  const SeriesData &hi = args[0].as_series(), &lo = args[1].as_series(), &cl = args[2].as_series();
  if (lo.size() != hi.size() || cl.size() != hi.size()) return fail("williams_r: HLC length mismatch", span);
  const std::size_t n = hi.size();
  SeriesData out(n, kNaN32);
  if (*p > n) return Value::series(std::move(out));
  const std::size_t per = static_cast<std::size_t>(*p);
  if (auto e = scratch(counter, 2 * n * sizeof(float), span)) return Unexpected(std::move(*e));
  // The work is linear whatever the period, so one charge up front replaces a meter.
  if (auto stop = charge_work(counter, 3 * n)) return Unexpected(stop_error(*stop, span));
  // The window scans in O(n), value for value what a scan of each window gives.
  const SeriesData hh = window_highest(hi, per), ll = window_lowest(lo, per);
  // Starts at the first full window. A high of 12, low of 8 and close of 11 give -25; a flat or
  // NaN range fails the comparison and stays NaN.
  for (std::size_t i = per - 1; i < n; ++i)
    if (hh[i] > ll[i]) out[i] = (hh[i] - cl[i]) / (hh[i] - ll[i]) * -100.0f;
  return Value::series(std::move(out));
}

BuiltinResult builtin_mfi(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_then_series(args, 4, std::array<std::size_t, 4>{0, 1, 2, 3}, span);
  if (!p) return Unexpected(std::move(p.error()));
  const SeriesData &hi = args[0].as_series(), &lo = args[1].as_series(), &cl = args[2].as_series(),
                   &vol = args[3].as_series();
  const std::size_t n = hi.size();
  if (lo.size() != n || cl.size() != n || vol.size() != n) return fail("mfi: HLCV length mismatch", span);
  SeriesData out(n, kNaN32);
  if (n <= *p) return Value::series(std::move(out));
  // Typical prices are 32-bit by definition, so a float list holds them exactly.
  if (auto e = scratch(counter, n * sizeof(float), span)) return Unexpected(std::move(*e));
  std::vector<float> tp(n);
  for (std::size_t i = 0; i < n; ++i) tp[i] = indicators::detail::typical_price(hi[i], lo[i], cl[i]);
  const std::size_t per = static_cast<std::size_t>(*p);
  WorkMeter meter(counter, per, span);
  // Starting at per keeps tp[j - 1] in range, as the first window begins at index 1.
  for (std::size_t i = per; i < n; ++i) {
    double pos = 0.0, neg = 0.0;
    // Adding a zero leaves a sum's value, so masks pick the side without a branch.
    for (std::size_t j = i + 1 - per; j <= i; ++j) {
      const std::uint64_t mf = std::bit_cast<std::uint64_t>(static_cast<double>(tp[j]) * static_cast<double>(vol[j]));
      // Two masks are needed because an unchanged or NaN price must count on neither side.
      const std::uint64_t up = std::uint64_t{0} - static_cast<std::uint64_t>(tp[j] > tp[j - 1]);
      const std::uint64_t down = std::uint64_t{0} - static_cast<std::uint64_t>(tp[j] < tp[j - 1]);
      pos += std::bit_cast<double>(mf & up);
      neg += std::bit_cast<double>(mf & down);
    }
    // Flows of 300 up and 100 down give 100 - 100 / 4 = 75. With no flow on either side the bar
    // stays NaN, unlike rsi_of, which gives 50.
    if (neg > 0.0)
      out[i] = static_cast<float>(100.0 - 100.0 / (1.0 + pos / neg));
    else if (pos > 0.0)
      out[i] = 100.0f;
    if (auto e = meter.tick()) return Unexpected(std::move(*e));
  }
  return Value::series(std::move(out));
}

}  // namespace korvane::script
