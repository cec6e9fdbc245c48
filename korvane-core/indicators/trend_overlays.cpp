#include "korvane-core/indicators/trend_overlays.h"

#include <cmath>
#include <utility>

#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/volatility.h"

namespace korvane::indicators {

namespace {

// The Donchian middle line; a period of 0 gives 0 at every bar.
Line midpoint_line(const market::CandleSeries& s, std::uint64_t period) {
  if (period == 0) return Line(s.size(), 0.0f);
  return std::move(compute_donchian(s, period).middle);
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
  float sar = std::fmin(l[0] + step * (h[0] - l[0]), l[0]);
  if (sar > l[1]) {
    is_long = false;
    out[1] = ep;
    ep = l[1];
    af = step;
  } else {
    out[1] = sar;
    if (h[1] > h[0]) {
      ep = h[1];
      af = std::fmin(2.0f * step, max_step);
    }
  }
  for (std::size_t i = 2; i < n; ++i) {
    const float prev = out[i - 1];
    sar = prev + af * (ep - prev);
    if (is_long) {
      sar = std::fmin(std::fmin(sar, l[i - 1]), l[i - 2]);
      if (sar > l[i]) {
        is_long = false;
        out[i] = ep;
        ep = l[i];
        af = step;
      } else {
        out[i] = sar;
        if (h[i] > ep) {
          ep = h[i];
          af = std::fmin(af + step, max_step);
        }
      }
    } else {
      sar = std::fmax(std::fmax(sar, h[i - 1]), h[i - 2]);
      if (h[i] > sar) {
        is_long = true;
        out[i] = ep;
        ep = h[i];
        af = step;
      } else {
        out[i] = sar;
        if (l[i] < ep) {
          ep = l[i];
          af = std::fmin(af + step, max_step);
        }
      }
    }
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
