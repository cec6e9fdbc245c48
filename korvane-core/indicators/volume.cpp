/*
 * Computes the volume-based lines, one output element per bar. VWAP, OBV and
 * accumulation/distribution carry running totals from bar to bar, so a change to one bar reaches
 * later ones. Chaikin money flow builds a flow per bar and leaves the windowing to the shared
 * ratio kernel, while relative volume slides its own sum. Bars before the first full window keep
 * what nan_line put there.
 */
#include "korvane-core/indicators/volume.h"

#include <bit>
#include <cstdint>

#include "korvane-core/indicators/lanes.h"
#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/window_extremes.h"
#include "korvane-core/indicators/window_sums.h"

namespace korvane::indicators {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

float money_flow_multiplier(const market::CandleSeries& s, std::size_t k) {
  const float range = s.high[k] - s.low[k];
  // A bar with practically no range has no position for its close, so it adds no flow and the
  // division below is avoided.
  if (range < 1e-10f) return 0.0f;
  // From -1 (close at the low) to +1 (close at the high): high 12, low 8, close 11 gives (3 - 1) /
  // 4 = 0.5.
  return ((s.close[k] - s.low[k]) - (s.high[k] - s.close[k])) / range;
}

// Each bar's OBV step (+v rising, -v falling, +0 otherwise) by lane masks: noisy closes make
// a branch here mispredict about half the time.
KORVANE_LANES_KERNEL
void obv_steps(const float* c, const float* v, float* out, std::size_t n) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  // Bar 0 has no earlier close to compare with, so out[0] is left for the caller to fill.
  std::size_t i = 1;
  for (; i + W <= n; i += W) {
    const F32 now = load(c + i), prev = load(c + i - 1), vol = load(v + i);
    store(out + i, select(now > prev, vol, select(now < prev, -vol, F32{})));
  }
  for (; i < n; ++i) {
    // 0 - 1 wraps to all ones and 0 - 0 stays zero, so each mask keeps or clears a whole float.
    const std::uint32_t up = 0u - static_cast<std::uint32_t>(c[i] > c[i - 1]);
    const std::uint32_t down = 0u - static_cast<std::uint32_t>(c[i] < c[i - 1]);
    out[i] =
        std::bit_cast<float>((std::bit_cast<std::uint32_t>(v[i]) & up) | (std::bit_cast<std::uint32_t>(-v[i]) & down));
  }
}

}  // namespace

Line compute_vwap(const market::CandleSeries& series) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  float v = 0.0f, pv = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    // Times are in milliseconds, so a changed quotient means a new UTC day.
    if (i > 0 && series.time[i] / kDayMs != series.time[i - 1] / kDayMs) {
      v = 0.0f;
      pv = 0.0f;
    }
    const float tp = detail::typical_price(series.high[i], series.low[i], series.close[i]);
    v += series.volume[i];
    pv += tp * series.volume[i];
    // Until the day has traded volume there is nothing to weigh by, and the typical price stands
    // in.
    out[i] = v > 0.0f ? pv / v : tp;
  }
  return out;
}

Line compute_obv(const market::CandleSeries& series) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (n == 0) return out;
  // a + (-v) rounds exactly like a - v, so the steps are summed as they are
  obv_steps(series.close.data(), series.volume.data(), out.data(), n);
  float acc = 0.0f;
  out[0] = acc;
  // Works in place: the step held in out[i] is read before the running total overwrites it.
  for (std::size_t i = 1; i < n; ++i) out[i] = acc += out[i];
  return out;
}

Line compute_ad_line(const market::CandleSeries& series) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  float acc = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float flow = money_flow_multiplier(series, i) * series.volume[i];
    acc = i == 0 ? flow : acc + flow;
    out[i] = acc;
  }
  return out;
}

Line compute_cmf(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (period == 0 || period > n) return out;
  const std::size_t p = period;
  Line flow(n);
  for (std::size_t i = 0; i < n; ++i) flow[i] = money_flow_multiplier(series, i) * series.volume[i];
  detail::pair_window_ratio(flow.data(), series.volume.data(), out.data(), p - 1, n, p, detail::PairRatio::ChaikinFlow);
  return out;
}

Line compute_rvol(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  // A period equal to n is refused too, because the first result needs period bars before it.
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  const auto& vol = series.volume;
  float s = 0.0f;
  for (std::size_t i = 0; i < p; ++i) s += vol[i];
  for (std::size_t i = p; i < n; ++i) {
    const float avg = s / pf;
    out[i] = avg > 0.0f ? vol[i] / avg : 1.0f;
    // The sum moves on only after use, so a bar is never part of its own average.
    s += vol[i] - vol[i - p];
  }
  return out;
}

}  // namespace korvane::indicators
