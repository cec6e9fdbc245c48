// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-core/indicators/volatility.h"

#include <algorithm>
#include <cmath>

#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/window_extremes.h"

namespace korvane::indicators {

namespace {

constexpr float kTiny = 1e-10f;
constexpr float kSqrt252 = 15.874508f;

// Largest candidate, where a NaN candidate never replaces a number.
float true_range(const market::CandleSeries& s, std::size_t i) {
  float r = s.high[i] - s.low[i];
  if (i == 0) return r;
  const float prev = s.close[i - 1];
  for (float c : {std::fabs(s.high[i] - prev), std::fabs(s.low[i] - prev)}) {
    if (std::isnan(r) || c > r) r = c;
  }
  return r;
}

}  // namespace

Line compute_atr(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  float sum = 0.0f;
  for (std::size_t i = 1; i <= p; ++i) sum += true_range(series, i);
  float a = sum / pf;
  out[p] = a;
  const float keep = static_cast<float>(period - 1);
  for (std::size_t i = p + 1; i < n; ++i) {
    a = (a * keep + true_range(series, i)) / pf;
    out[i] = a;
  }
  return out;
}

IndicatorOutput::Bands compute_bollinger(const market::CandleSeries& series, std::uint64_t period, float std_dev) {
  const std::size_t n = series.size();
  IndicatorOutput::Bands out{nan_line(n), nan_line(n), nan_line(n)};
  if (period == 0 || period > n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  const auto& c = series.close;
  float s = 0.0f, q = 0.0f;
  for (std::size_t i = 0; i < p; ++i) {
    s += c[i];
    q += c[i] * c[i];
  }
  auto emit = [&](std::size_t i) {
    const float mean = s / pf;
    const float var = q / pf - mean * mean;
    // Rounding of the carried sums can make the variance slightly negative.
    const float w = std::sqrt(var > 0.0f ? var : 0.0f) * std_dev;
    out.middle[i] = mean;
    out.upper[i] = mean + w;
    out.lower[i] = mean - w;
  };
  emit(p - 1);
  for (std::size_t i = p; i < n; ++i) {
    const float nw = c[i], old = c[i - p];
    s += nw - old;
    q += nw * nw - old * old;
    emit(i);
  }
  return out;
}

IndicatorOutput::Bands compute_keltner(const market::CandleSeries& series, std::uint64_t period,
                                       std::uint64_t atr_period, float multiplier) {
  const std::size_t n = series.size();
  IndicatorOutput::Bands out{nan_line(n), compute_ema(series.close, period), nan_line(n)};
  const Line a = compute_atr(series, atr_period);
  for (std::size_t i = 0; i < n; ++i) {
    const float mid = out.middle[i];
    if (std::isnan(mid) || std::isnan(a[i])) continue;
    out.upper[i] = mid + a[i] * multiplier;
    out.lower[i] = mid - a[i] * multiplier;
  }
  return out;
}

IndicatorOutput::Bands compute_donchian(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  if (period == 0 || period > n) return {nan_line(n), nan_line(n), nan_line(n)};
  IndicatorOutput::Bands out{detail::rolling_highest(series.high, period), nan_line(n),
                             detail::rolling_lowest(series.low, period)};
  for (std::size_t i = period - 1; i < n; ++i) out.middle[i] = (out.upper[i] + out.lower[i]) * 0.5f;
  return out;
}

Line compute_hist_volatility(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  const auto& c = series.close;
  Line r(n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k)
    r[k] = c[k] > 0.0f && c[k + 1] > 0.0f ? std::log(c[k + 1] / c[k]) : 0.0f;
  for (std::size_t i = p; i < n; ++i) {
    const float* w = r.data() + (i - p);
    float sum = 0.0f;
    for (std::size_t j = 0; j < p; ++j) sum += w[j];
    const float m = sum / pf;
    float sq = 0.0f;
    for (std::size_t j = 0; j < p; ++j) {
      const float d = w[j] - m;
      sq += d * d;
    }
    out[i] = std::sqrt(sq / pf) * kSqrt252 * 100.0f;
  }
  return out;
}

IndicatorOutput::Adx compute_adx(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  IndicatorOutput::Adx out{nan_line(n), nan_line(n), nan_line(n)};
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  const float keep = static_cast<float>(period - 1);
  const Line a = compute_atr(series, period);
  auto plus_dm = [&](std::size_t i) {
    const float up = series.high[i] - series.high[i - 1];
    const float down = series.low[i - 1] - series.low[i];
    return up > down && up > 0.0f ? up : 0.0f;
  };
  auto minus_dm = [&](std::size_t i) {
    const float up = series.high[i] - series.high[i - 1];
    const float down = series.low[i - 1] - series.low[i];
    return down > up && down > 0.0f ? down : 0.0f;
  };
  float pl = 0.0f, mi = 0.0f;
  for (std::size_t i = 1; i <= p; ++i) {
    pl += plus_dm(i);
    mi += minus_dm(i);
  }
  float last_adx = 0.0f;
  for (std::size_t i = p; i < n; ++i) {
    if (std::isnan(a[i]) || a[i] < kTiny) continue;
    // Runs at i = p too, adding bar p's movement a second time (it is already in the seed).
    pl = (pl - pl / pf) + plus_dm(i);
    mi = (mi - mi / pf) + minus_dm(i);
    const float pdi = pl / (a[i] * pf) * 100.0f;
    const float mdi = mi / (a[i] * pf) * 100.0f;
    const float sum = pdi + mdi;
    const float dx = sum > 0.0f ? std::fabs(pdi - mdi) / sum * 100.0f : 0.0f;
    last_adx = i == p ? dx : (last_adx * keep + dx) / pf;
    out.plus_di[i] = pdi;
    out.minus_di[i] = mdi;
    out.adx[i] = last_adx;
  }
  return out;
}

IndicatorOutput::Pair compute_aroon(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  IndicatorOutput::Pair out{nan_line(n), nan_line(n)};
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  // Windows of p + 1 bars: equal highs go to the older bar, equal lows to the newer.
  detail::rolling_extreme_index<true, false>(series.high, p + 1, [&](std::size_t i, std::size_t best) {
    out.first[i] = static_cast<float>(p - (i - best)) * 100.0f / pf;
  });
  detail::rolling_extreme_index<false, true>(series.low, p + 1, [&](std::size_t i, std::size_t best) {
    out.second[i] = static_cast<float>(p - (i - best)) * 100.0f / pf;
  });
  return out;
}

}  // namespace korvane::indicators
