#include "korvane-core/indicators/moving_averages.h"

#include <algorithm>
#include <cmath>

#include "korvane-core/indicators/lanes.h"

namespace korvane::indicators {

Line nan_line(std::size_t n) {
  // 2 KB a copy: from 4 KB on the C library copies with a string instruction whose speed
  // depends on how the two buffers fall against each other, and the line took from half again
  // to twice as long as with the vector loop used below that size.
  static constexpr std::size_t kBlock = 512;
  static const std::vector<float> block(kBlock, kNaN);
  Line out;
  out.reserve(n);
  while (out.size() < n) {
    const std::size_t k = std::min(kBlock, n - out.size());
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(k));
  }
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

// out[i] /= d over a block, in lanes (a division is exact, so lanes give the same bits).
KORVANE_LANES_KERNEL
void divide_in_place(float* out, std::size_t len, float d) {
  std::size_t i = 0;
  for (; i + lanes::kWidth <= len; i += lanes::kWidth) lanes::store(out + i, lanes::load(out + i) / d);
  for (; i < len; ++i) out[i] = out[i] / d;
}

// The sums of bars [i, e) into out, carried on from s. A call of its own: the caller keeps the
// sum in memory across its calls, and a load and store in each add would double the chain.
template <bool ZeroNaN>
[[gnu::noinline]] float running_sums(std::span<const float> values, std::size_t p, std::size_t i, std::size_t e,
                                     float s, float* out) {
  for (; i < e; ++i) {
    s = (read<ZeroNaN>(values, i) - read<ZeroNaN>(values, i - p)) + s;
    *out++ = s;
  }
  return s;
}

template <bool ZeroNaN>
Line sma(std::span<const float> values, std::uint64_t period) {
  const std::size_t n = values.size();
  if (period == 0 || period > n) return nan_line(n);
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  Line out;
  out.reserve(n);
  out.resize(p - 1, kNaN);
  float s = 0.0f;
  for (std::size_t i = 0; i < p; ++i) s += read<ZeroNaN>(values, i);
  // Carried running sum: its rounding accumulates on purpose. The chain of sums is sequential;
  // the divisions are not, so each block's sums go to a small buffer, are divided there in
  // lanes and appended: the line is written once. The block stays under the size from which
  // copies take the string instruction (see nan_line).
  constexpr std::size_t kBlock = 512;
  alignas(32) float block[kBlock];
  block[0] = s;
  std::size_t len = 1;
  for (std::size_t i = p;;) {
    const std::size_t e = std::min(n, i + (kBlock - len));
    s = running_sums<ZeroNaN>(values, p, i, e, s, block + len);
    len += e - i;
    i = e;
    divide_in_place(block, len, pf);
    out.insert(out.end(), block, block + len);
    if (i == n) return out;
    len = 0;
  }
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

// 1, 2, .., p as floats.
std::vector<float> wma_weights(std::size_t p) {
  std::vector<float> w(p);
  for (std::size_t j = 0; j < p; ++j) w[j] = static_cast<float>(j + 1);
  return w;
}

float wma_denom(std::uint64_t period) { return static_cast<float>(period * (period + 1) / 2); }

// One bar: weights 1..p from the oldest bar of the window w, summed oldest first.
inline float wma_at(const float* w, std::size_t p, float denom) {
  float acc = 0.0f;
  for (std::size_t j = 1; j <= p; ++j) acc += static_cast<float>(j) * w[j - 1];
  return acc / denom;
}

// out[i] for i in [first, end), the window of bar i starting at values[i + 1 - p]. Eight
// vectors of bars at a time keep eight independent chains of additions in flight.
// weight[j - 1] = j, read from memory rather than converted in the loop.
KORVANE_LANES_KERNEL
void wma_range(const float* values, float* out, std::size_t first, std::size_t end, std::size_t p, float denom,
               const float* weight) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  constexpr std::size_t B = 8;
  std::size_t i = first;
  for (; i + B * W <= end; i += B * W) {
    const float* w = values + (i + 1 - p);
    F32 a[B] = {};
    for (std::size_t j = 1; j <= p; ++j) {
      const float f = weight[j - 1];
      const float* x = w + (j - 1);
#pragma GCC unroll 8
      for (std::size_t b = 0; b < B; ++b) a[b] += f * load(x + b * W);
    }
#pragma GCC unroll 8
    for (std::size_t b = 0; b < B; ++b) store(out + i + b * W, a[b] / denom);
  }
  for (; i + W <= end; i += W) {
    const float* w = values + (i + 1 - p);
    F32 a{};
    for (std::size_t j = 1; j <= p; ++j) a += weight[j - 1] * load(w + (j - 1));
    store(out + i, a / denom);
  }
  for (; i < end; ++i) out[i] = wma_at(values + (i + 1 - p), p, denom);
}

// The Hull difference nan_to_zero(2 * wma(half) - wma(p)) of bars [first, end) into d[0 ..
// end - first): the half window is the newest `half` bars of the full one, so one pass over the
// window feeds both sums.
inline float hma_diff_at(const float* w, std::size_t p, std::size_t half, float den_p, float den_h) {
  const float full = wma_at(w, p, den_p);
  const float part = wma_at(w + (p - half), half, den_h);
  const float d = 2.0f * part - full;
  return std::isnan(d) ? 0.0f : d;
}

// weight[j - 1] = j, read from memory rather than converted in the loop.
KORVANE_LANES_KERNEL
void hma_diff_range(const float* values, float* d, std::size_t first, std::size_t end, std::size_t p, std::size_t half,
                    float den_p, float den_h, const float* weight) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  const std::size_t off = p - half;
  constexpr std::size_t B = 4;  // vectors of bars at a time: eight chains of additions
  std::size_t i = first;
  for (; i + B * W <= end; i += B * W) {
    const float* w = values + (i + 1 - p);
    F32 full[B] = {}, part[B] = {};
    for (std::size_t j = 1; j <= off; ++j) {
      const float f = weight[j - 1];
#pragma GCC unroll 4
      for (std::size_t b = 0; b < B; ++b) full[b] += f * load(w + (j - 1) + b * W);
    }
    for (std::size_t j = off + 1; j <= p; ++j) {
      const float f = weight[j - 1];
      const float g = weight[j - off - 1];
#pragma GCC unroll 4
      for (std::size_t b = 0; b < B; ++b) {
        const F32 x = load(w + (j - 1) + b * W);
        full[b] += f * x;
        part[b] += g * x;
      }
    }
#pragma GCC unroll 4
    for (std::size_t b = 0; b < B; ++b)
      store(d + (i - first) + b * W, zero_nan(2.0f * (part[b] / den_h) - full[b] / den_p));
  }
  for (; i < end; ++i) d[i - first] = hma_diff_at(values + (i + 1 - p), p, half, den_p, den_h);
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
  wma_range(values.data(), out.data(), period - 1, m, period, wma_denom(period), wma_weights(period).data());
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
  const std::size_t n = series.size();
  const auto s = static_cast<std::uint64_t>(std::round(std::sqrt(static_cast<float>(period))));
  Line out = nan_line(n);
  if (s == 0 || s > n) return out;
  // The weighted average of the difference line d, block by block: a block's d (with the s - 1
  // values before it carried over) stays in a small buffer instead of a line of its own. Where
  // either average has no value the difference is NaN, read as 0.
  const bool has_diff = period >= 1 && period <= n;
  const std::size_t first_diff = has_diff ? period - 1 : n;
  const float den_p = wma_denom(period), den_h = wma_denom(half), den_s = wma_denom(s);
  constexpr std::size_t kBlock = 2048;
  const std::size_t keep = s - 1;
  std::vector<float> buf(keep + kBlock);
  const std::vector<float> weight = wma_weights(has_diff ? period : s);  // s <= period
  // d[lo, hi) into dst.
  const auto fill = [&](std::size_t lo, std::size_t hi, float* dst) {
    const std::size_t z = std::min(hi, std::max(lo, first_diff));
    std::fill(dst, dst + (z - lo), 0.0f);
    if (z < hi) hma_diff_range(series.close.data(), dst + (z - lo), z, hi, period, half, den_p, den_h, weight.data());
  };
  fill(0, keep, buf.data());
  for (std::size_t b = keep; b < n; b += kBlock) {
    const std::size_t e = std::min(n, b + kBlock);
    fill(b, e, buf.data() + keep);
    // buf[t] holds d[b - keep + t]; out[i] for i in [b, e) reads d[i + 1 - s .. i].
    wma_range(buf.data(), out.data() + (b - keep), keep, keep + (e - b), s, den_s, weight.data());
    std::copy(buf.begin() + static_cast<std::ptrdiff_t>(e - b), buf.begin() + static_cast<std::ptrdiff_t>(e - b + keep),
              buf.begin());
  }
  return out;
}

}  // namespace korvane::indicators
