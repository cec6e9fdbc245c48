#include "korvane-core/indicators/trend_overlays.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "korvane-core/indicators/lanes.h"
#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/volatility.h"

namespace korvane::indicators {

namespace {

// The Donchian middle line; a period of 0 gives 0 at every bar.
Line midpoint_line(const market::CandleSeries& s, std::uint64_t period) {
  if (period == 0) return Line(s.size(), 0.0f);
  return std::move(compute_donchian(s, period).middle);
}

// std::fmin / std::fmax with the ordered case inline: libm is called only for a NaN operand
// (the other one wins) or a tie of zeros (libm decides the sign), so the results are libm's.
inline float min_of(float x, float y) {
  if (x < y) return x;
  if (y < x || (x == y && x != 0.0f)) return y;
  return std::fmin(x, y);
}
inline float max_of(float x, float y) {
  if (x > y) return x;
  if (y > x || (x == y && x != 0.0f)) return y;
  return std::fmax(x, y);
}

// Where y is neither NaN nor zero, fmin(x, y) is x < y ? x : y (a NaN x gives y) and there is
// no tie for libm to settle: a single min / max instruction, no call in the loop.
template <bool Exact>
inline float sar_min(float x, float y) {
  if constexpr (Exact) return min_of(x, y);
  return x < y ? x : y;
}
template <bool Exact>
inline float sar_max(float x, float y) {
  if constexpr (Exact) return max_of(x, y);
  return x > y ? x : y;
}

struct SarState {
  bool is_long;
  float ep, af, prev;
};

// Bars from..to of the SAR. The state is copied into locals so that it stays in registers.
// Where no bar holds a NaN or a zero, the clamp to the last two bars' extremes regroups exactly
// (no tie of zeros to settle; a NaN stop gives way in either order), so their extreme is formed
// off the chain that carries the stop from bar to bar.
template <bool Exact>
void sar_run(const float* h, const float* l, float* out, std::size_t from, std::size_t to, float step, float max_step,
             SarState& st) {
  bool is_long = st.is_long;
  float ep = st.ep, af = st.af, prev = st.prev;
  for (std::size_t i = from; i < to; ++i) {
    float sar = prev + af * (ep - prev);
    // Both outcomes of a new extreme are formed, so the choice is a select, not a branch.
    const float af_up = sar_min<Exact>(af + step, max_step);
    if (is_long) {
      if constexpr (Exact)
        sar = min_of(min_of(sar, l[i - 1]), l[i - 2]);
      else
        sar = sar_min<false>(sar, sar_min<false>(l[i - 1], l[i - 2]));
      if (sar > l[i]) {
        is_long = false;
        prev = ep;
        ep = l[i];
        af = step;
      } else {
        prev = sar;
        const bool ext = h[i] > ep;
        ep = ext ? h[i] : ep;
        af = ext ? af_up : af;
      }
    } else {
      if constexpr (Exact)
        sar = max_of(max_of(sar, h[i - 1]), h[i - 2]);
      else
        sar = sar_max<false>(sar, sar_max<false>(h[i - 1], h[i - 2]));
      if (h[i] > sar) {
        is_long = true;
        prev = ep;
        ep = h[i];
        af = step;
      } else {
        prev = sar;
        const bool ext = l[i] < ep;
        ep = ext ? l[i] : ep;
        af = ext ? af_up : af;
      }
    }
    out[i] = prev;
  }
  st = {is_long, ep, af, prev};
}

// Whether a column holds a NaN or a zero (either sign).
KORVANE_LANES_KERNEL
bool any_nan_or_zero(const float* v, std::size_t len) {
  lanes::I32 any{};
  std::size_t i = 0;
  for (; i + lanes::kWidth <= len; i += lanes::kWidth) {
    const lanes::F32 x = lanes::load(v + i);
    any |= (x != x) | (x == 0.0f);
  }
  bool found = false;
  for (std::size_t k = 0; k < lanes::kWidth; ++k) found |= any[k] != 0;
  for (; i < len; ++i) found |= !(v[i] < 0.0f || v[i] > 0.0f);
  return found;
}

}  // namespace

IndicatorOutput::Ichimoku compute_ichimoku(const market::CandleSeries& series, std::uint64_t tenkan,
                                           std::uint64_t kijun, std::uint64_t senkou_b) {
  const std::size_t n = series.size();
  IndicatorOutput::Ichimoku out;
  out.tenkan = midpoint_line(series, tenkan);
  out.kijun = midpoint_line(series, kijun);
  out.senkou_a = nan_line(n);
  out.senkou_b = nan_line(n);
  out.chikou = nan_line(n);
  if (kijun >= n) return out;  // every shifted value would fall past the last bar
  const std::size_t shift = kijun;
  const Line span_b = midpoint_line(series, senkou_b);
  for (std::size_t i = 0; i + shift < n; ++i) {
    const float t = out.tenkan[i], k = out.kijun[i];
    if (!std::isnan(t) && !std::isnan(k)) out.senkou_a[i + shift] = (t + k) * 0.5f;
    out.senkou_b[i + shift] = span_b[i];
    out.chikou[i + shift] = series.close[i];
  }
  return out;
}

Line compute_parabolic_sar(const market::CandleSeries& series, float step, float max_step) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (n < 2) return out;
  const auto& h = series.high;
  const auto& l = series.low;
  // fmin/fmax ignore a NaN operand, which gives the NaN-SAR fallbacks for free.
  bool is_long = true;
  float ep = h[0];
  float af = step;
  float sar = min_of(l[0] + step * (h[0] - l[0]), l[0]);
  if (sar > l[1]) {
    is_long = false;
    out[1] = ep;
    ep = l[1];
    af = step;
  } else {
    out[1] = sar;
    if (h[1] > h[0]) {
      ep = h[1];
      af = min_of(2.0f * step, max_step);
    }
  }
  // Blocks whose highs and lows hold no NaN and no zero (with a step cap that is neither) run
  // the loop without libm: every fmin / fmax there has such a second operand.
  constexpr std::size_t kBlock = 1024;
  const bool cap_plain = max_step < 0.0f || max_step > 0.0f;
  SarState st{is_long, ep, af, out[1]};
  for (std::size_t b = 2; b < n; b += kBlock) {
    const std::size_t e = std::min(n, b + kBlock);
    if (cap_plain && !any_nan_or_zero(h.data() + b - 2, e - b + 2) && !any_nan_or_zero(l.data() + b - 2, e - b + 2))
      sar_run<false>(h.data(), l.data(), out.data(), b, e, step, max_step, st);
    else
      sar_run<true>(h.data(), l.data(), out.data(), b, e, step, max_step, st);
  }
  return out;
}

IndicatorOutput::SuperTrend compute_supertrend(const market::CandleSeries& series, std::uint64_t period,
                                               float multiplier) {
  const std::size_t n = series.size();
  IndicatorOutput::SuperTrend out{nan_line(n), Line(n, 0.0f)};
  const Line a = compute_atr(series, period);
  Line upper(n, 0.0f), lower(n, 0.0f);
  const auto& c = series.close;
  for (std::size_t i = 1; i < n; ++i) {
    if (std::isnan(a[i])) continue;
    const float m = a[i] * multiplier;
    const float mid = (series.high[i] + series.low[i]) * 0.5f;
    const float basic_upper = mid + m;
    const float basic_lower = mid - m;
    upper[i] = upper[i - 1] > basic_upper || c[i - 1] > upper[i - 1] ? basic_upper : upper[i - 1];
    lower[i] = basic_lower > lower[i - 1] || c[i - 1] < lower[i - 1] ? basic_lower : lower[i - 1];
    const bool up = out.direction[i - 1] <= 0.0f ? !(upper[i] >= c[i]) : lower[i] <= c[i];
    out.direction[i] = up ? 1.0f : -1.0f;
    out.line[i] = up ? lower[i] : upper[i];
  }
  return out;
}

IndicatorOutput::Pivots compute_pivot_points(const market::CandleSeries& series, PivotType pivot_type) {
  IndicatorOutput::Pivots p;
  if (series.empty()) return p;
  const std::size_t last = series.size() - 1;
  const float H = series.high[last], L = series.low[last], C = series.close[last], O = series.open[last];
  const float d = H - L;
  switch (pivot_type) {
    case PivotType::Standard:
      p.pp = (H + L + C) / 3.0f;
      p.r1 = 2.0f * p.pp - L;
      p.r2 = p.pp + d;
      p.r3 = H + 2.0f * (p.pp - L);
      p.s1 = 2.0f * p.pp - H;
      p.s2 = p.pp - d;
      p.s3 = L - 2.0f * (H - p.pp);
      break;
    case PivotType::Fibonacci:
      p.pp = (H + L + C) / 3.0f;
      p.r1 = p.pp + 0.382f * d;
      p.r2 = p.pp + 0.618f * d;
      p.r3 = p.pp + d;
      p.s1 = p.pp - 0.382f * d;
      p.s2 = p.pp - 0.618f * d;
      p.s3 = p.pp - d;
      break;
    case PivotType::Woodie:
      p.pp = (H + L + 2.0f * C) * 0.25f;
      p.r1 = 2.0f * p.pp - L;
      p.r2 = p.pp + d;
      p.r3 = p.pp + 2.0f * d;
      p.s1 = 2.0f * p.pp - H;
      p.s2 = p.pp - d;
      p.s3 = p.pp - 2.0f * d;
      break;
    case PivotType::Camarilla: {
      p.pp = (H + L + C) / 3.0f;
      const float r = 1.1f * d;
      p.r1 = C + r / 12.0f;
      p.r2 = C + r / 6.0f;
      p.r3 = C + r / 4.0f;
      p.s1 = C - r / 12.0f;
      p.s2 = C - r / 6.0f;
      p.s3 = C - r / 4.0f;
      break;
    }
    case PivotType::DeMark: {
      const float x = C < O ? H + 2.0f * L + C : (C > O ? 2.0f * H + L + C : H + L + 2.0f * C);
      p.pp = x / 4.0f;
      p.r1 = x / 2.0f - L;
      p.s1 = x / 2.0f - H;
      break;
    }
  }
  return p;
}

}  // namespace korvane::indicators
