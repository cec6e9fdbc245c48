#include "korvane-core/indicators/moving_averages.h"

#include <cmath>

namespace korvane::indicators {

Line nan_to_zero(std::span<const float> x) {
  Line out(x.begin(), x.end());
  for (float& v : out)
    if (std::isnan(v)) v = 0.0f;
  return out;
}

namespace {

// Reads an element as it is, or with NaN read as 0: chained smoothing without a zeroed copy.
template <bool ZeroNaN>
float read(std::span<const float> v, std::size_t i) {
  const float x = v[i];
  if constexpr (ZeroNaN) return std::isnan(x) ? 0.0f : x;
  return x;
}

template <bool ZeroNaN>
Line sma(std::span<const float> values, std::uint64_t period) {
  const std::size_t n = values.size();
  Line out = nan_line(n);
  if (period == 0 || period > n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  float s = 0.0f;
  for (std::size_t i = 0; i < p; ++i) s += read<ZeroNaN>(values, i);
  out[p - 1] = s / pf;
  // Carried running sum: its rounding accumulates on purpose.
  for (std::size_t i = p; i < n; ++i) {
    s = (read<ZeroNaN>(values, i) - read<ZeroNaN>(values, i - p)) + s;
    out[i] = s / pf;
  }
  return out;
}

template <bool ZeroNaN>
Line ema(std::span<const float> values, std::uint64_t period) {
  const std::size_t m = values.size();
  Line out = nan_line(m);
  if (period == 0 || period > m) return out;
  const std::size_t p = period;
  float e = 0.0f;
  for (std::size_t i = 0; i < p; ++i) e += read<ZeroNaN>(values, i);
  e = e / static_cast<float>(period);
  out[p - 1] = e;
  const float alpha = 2.0f / static_cast<float>(period + 1);
  const float keep = 1.0f - alpha;
  for (std::size_t i = p; i < m; ++i) {
    e = e * keep + read<ZeroNaN>(values, i) * alpha;
    out[i] = e;
  }
  return out;
}

}  // namespace

Line compute_sma_values(std::span<const float> values, std::uint64_t period) { return sma<false>(values, period); }
Line compute_sma_of_nan_to_zero(std::span<const float> values, std::uint64_t period) {
  return sma<true>(values, period);
}

Line compute_sma(const market::CandleSeries& series, std::uint64_t period) {
  return compute_sma_values(series.close, period);
}

Line compute_ema(std::span<const float> values, std::uint64_t period) { return ema<false>(values, period); }
Line compute_ema_of_nan_to_zero(std::span<const float> values, std::uint64_t period) {
  return ema<true>(values, period);
}

Line compute_wma(std::span<const float> values, std::uint64_t period) {
  const std::size_t m = values.size();
  Line out = nan_line(m);
  if (period == 0 || period > m) return out;
  const std::size_t p = period;
  const float denom = static_cast<float>(period * (period + 1) / 2);
  for (std::size_t i = p - 1; i < m; ++i) {
    const float* w = values.data() + (i + 1 - p);
    float acc = 0.0f;
    for (std::size_t j = 1; j <= p; ++j) acc += static_cast<float>(j) * w[j - 1];
    out[i] = acc / denom;
  }
  return out;
}

Line compute_dema(const market::CandleSeries& series, std::uint64_t period) {
  const Line e1 = compute_ema(series.close, period);
  const Line e2 = compute_ema_of_nan_to_zero(e1, period);
  Line out = nan_line(e1.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = 2.0f * e1[i] - e2[i];
  return out;
}

Line compute_tema(const market::CandleSeries& series, std::uint64_t period) {
  const Line e1 = compute_ema(series.close, period);
  const Line e2 = compute_ema_of_nan_to_zero(e1, period);
  const Line e3 = compute_ema_of_nan_to_zero(e2, period);
  Line out = nan_line(e1.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (3.0f * e1[i] - 3.0f * e2[i]) + e3[i];
  return out;
}

Line compute_hma(const market::CandleSeries& series, std::uint64_t period) {
  const std::uint64_t half = period < 2 ? 1 : period / 2;
  const Line w1 = compute_wma(series.close, half);
  const Line w2 = compute_wma(series.close, period);
  Line d(w1.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = 2.0f * w1[i] - w2[i];
  const auto s = static_cast<std::uint64_t>(std::round(std::sqrt(static_cast<float>(period))));
  for (float& v : d)
    if (std::isnan(v)) v = 0.0f;  // nan_to_zero in place: d is not used otherwise
  return compute_wma(d, s);
}

}  // namespace korvane::indicators
