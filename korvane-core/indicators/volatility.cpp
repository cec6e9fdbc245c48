// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-core/indicators/volatility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "korvane-core/indicators/lanes.h"
#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/window_extremes.h"

namespace korvane::indicators {

namespace {

constexpr float kTiny = 1e-10f;
constexpr float kSqrt252 = 15.874508f;
constexpr std::size_t kAdxBlock = 256;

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

// The average true range at bar p (the mean of bars 1..p), and one carried step after it.
float atr_seed(const market::CandleSeries& s, std::size_t p, float pf) {
  float sum = 0.0f;
  for (std::size_t i = 1; i <= p; ++i) sum += true_range(s, i);
  return sum / pf;
}

inline float atr_step(float a, float tr, float keep, float pf) { return (a * keep + tr) / pf; }

// The directional indicators and DX of a bar from its carried +DM, -DM and ATR.
struct Directional {
  float pdi, mdi, dx;
};

inline Directional directional(float pl, float mi, float a, float pf) {
  const float pdi = pl / (a * pf) * 100.0f;
  const float mdi = mi / (a * pf) * 100.0f;
  const float sum = pdi + mdi;
  return {pdi, mdi, sum > 0.0f ? std::fabs(pdi - mdi) / sum * 100.0f : 0.0f};
}

// directional() over len bars in lanes; bars whose mask is 0 get NaN indicators.
KORVANE_LANES_KERNEL
void directional_range(const float* pl, const float* mi, const float* a, const std::int32_t* valid, float* pdi_out,
                       float* mdi_out, float* dx_out, std::size_t len, float pf) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  const F32 nan = splat(kNaN);
  std::size_t k = 0;
  for (; k + W <= len; k += W) {
    I32 ok;
    std::memcpy(&ok, valid + k, sizeof ok);
    const F32 av = load(a + k);
    const F32 pdi = load(pl + k) / (av * pf) * 100.0f;
    const F32 mdi = load(mi + k) / (av * pf) * 100.0f;
    const F32 sum = pdi + mdi;
    store(pdi_out + k, select(ok, pdi, nan));
    store(mdi_out + k, select(ok, mdi, nan));
    store(dx_out + k, select(sum > 0.0f, lanes::fabs(pdi - mdi) / sum * 100.0f, F32{}));
  }
  for (; k < len; ++k) {
    const Directional d = directional(pl[k], mi[k], a[k], pf);
    pdi_out[k] = valid[k] ? d.pdi : kNaN;
    mdi_out[k] = valid[k] ? d.mdi : kNaN;
    dx_out[k] = d.dx;
  }
}

// +DM and -DM of bar i (i >= 1): the larger move of the high up or the low down, if positive.
inline float plus_dm(const float* h, const float* l, std::size_t i) {
  const float up = h[i] - h[i - 1];
  const float down = l[i - 1] - l[i];
  return up > down && up > 0.0f ? up : 0.0f;
}
inline float minus_dm(const float* h, const float* l, std::size_t i) {
  const float up = h[i] - h[i - 1];
  const float down = l[i - 1] - l[i];
  return down > up && down > 0.0f ? down : 0.0f;
}

// True range, +DM and -DM of bars start .. start + len - 1 (start >= 1) in lanes, off the chains.
KORVANE_LANES_KERNEL
void adx_moves(const market::CandleSeries& s, std::size_t start, std::size_t len, float* tr, float* pdm, float* mdm) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  const float* h = s.high.data();
  const float* l = s.low.data();
  const float* c = s.close.data();
  std::size_t k = 0;
  for (; k + W <= len; k += W) {
    const std::size_t i = start + k;
    const F32 hi = load(h + i), lo = load(l + i), prev = load(c + i - 1);
    F32 r = hi - lo;
    const F32 c1 = lanes::fabs(hi - prev), c2 = lanes::fabs(lo - prev);
    r = select((r != r) | (c1 > r), c1, r);
    r = select((r != r) | (c2 > r), c2, r);
    store(tr + k, r);
    const F32 up = hi - load(h + i - 1);
    const F32 down = load(l + i - 1) - lo;
    store(pdm + k, select((up > down) & (up > 0.0f), up, F32{}));
    store(mdm + k, select((down > up) & (down > 0.0f), down, F32{}));
  }
  for (; k < len; ++k) {
    tr[k] = true_range(s, start + k);
    pdm[k] = plus_dm(h, l, start + k);
    mdm[k] = minus_dm(h, l, start + k);
  }
}

// Bollinger bands. The middle line is the carried 32-bit sum, as it has always been drawn. The
// width: Q/p - mean^2 over whole-series float sums cancels catastrophically on long series near a
// high price, so the sums are doubles of the distances from a centre inside the window, summed
// afresh from the window every p bars so rounding never builds up. Each run of p bars from a
// re-sum depends on nothing before it, so four runs share the vector instructions, each lane
// doing exactly the scalar steps of its own run (the same bits); the divisions and the square
// root, which bound a bar-by-bar loop, then serve four bars at a time.
inline float bollinger_width(double sd, double qd, double pd, double k) {
  const double m = sd / pd;
  const double var = qd / pd - m * m;
  // Rounding can still leave the variance a hair below zero.
  return static_cast<float>(std::sqrt(var > 0.0 ? var : 0.0) * k);
}

// Half-widths of the bars [r, end) of the run that re-sums at bar r (end <= r + p).
void bollinger_run_widths(const float* c, float* w, std::size_t r, std::size_t end, std::size_t p, double pd,
                          double k) {
  const double centre = std::isfinite(c[r]) ? static_cast<double>(c[r]) : 0.0;
  double sd = 0, qd = 0;
  for (std::size_t j = r + 1 - p; j <= r; ++j) {
    const double d = static_cast<double>(c[j]) - centre;
    sd += d;
    qd += d * d;
  }
  w[r] = bollinger_width(sd, qd, pd, k);
  for (std::size_t i = r + 1; i < end; ++i) {
    const double dn = static_cast<double>(c[i]) - centre, dold = static_cast<double>(c[i - p]) - centre;
    sd += dn - dold;
    qd += dn * dn - dold * dold;
    w[i] = bollinger_width(sd, qd, pd, k);
  }
}

// The carried sum over [from, to) into `middle`.
inline void bollinger_sums(const float* c, float* middle, std::size_t from, std::size_t to, std::size_t p, float& s) {
  for (std::size_t i = from; i < to; ++i) {
    s += c[i] - c[i - p];
    middle[i] = s;
  }
}

// Mean and bands of [from, to), `middle` holding the carried sums and `upper` the half-widths.
[[gnu::always_inline]] inline void bollinger_finish(float* middle, float* upper, float* lower, std::size_t from,
                                                    std::size_t to, float pf) {
  using namespace lanes;
  std::size_t i = from;
  for (; i + kWidth <= to; i += kWidth) {
    const F32 mean = load(middle + i) / pf, w = load(upper + i);
    store(middle + i, mean);
    store(upper + i, mean + w);
    store(lower + i, mean - w);
  }
  for (; i < to; ++i) {
    const float mean = middle[i] / pf, w = upper[i];
    middle[i] = mean;
    upper[i] = mean + w;
    lower[i] = mean - w;
  }
}

KORVANE_LANES_KERNEL
void bollinger_bands(const float* c, float* middle, float* upper, float* lower, std::size_t n, std::size_t p, double k,
                     double* scratch) {
  using namespace lanes;
  using D4 = double __attribute__((vector_size(32)));
  using D2 = double __attribute__((vector_size(16)));
  using I4 = std::int64_t __attribute__((vector_size(32)));
  using F4 = float __attribute__((vector_size(16)));
  const float pf = static_cast<float>(p);
  const double pd = static_cast<double>(p);
  const D4 pdv = {pd, pd, pd, pd}, kv = {k, k, k, k};
  auto load4 = [scratch](std::size_t j) {
    D4 v;
    std::memcpy(&v, scratch + 4 * j, sizeof v);
    return v;
  };
  float s = 0.0f;
  for (std::size_t i = 0; i < p; ++i) s += c[i];
  middle[p - 1] = s;
  // Run b re-sums at bar (b + 1) p - 1 and covers p bars; four whole runs at a time.
  std::size_t b = 0;
  for (; (b + 5) * p - 1 <= n; b += 4) {
    const std::size_t base = b * p, first = base + p - 1, last = first + 4 * p;
    bollinger_sums(c, middle, first + (b == 0 ? 1 : 0), last, p, s);
    D4 centre;
    for (std::size_t l = 0; l < 4; ++l) {
      const float x = c[first + l * p];
      centre[l] = std::isfinite(x) ? static_cast<double>(x) : 0.0;
    }
    // Lane l holds the distances of bars base + l p + j from its centre, j < 2p - 1.
    for (std::size_t j = 0; j + 1 < 2 * p; ++j) {
      const F4 x = {c[base + j], c[base + p + j], c[base + 2 * p + j], c[base + 3 * p + j]};
      const D4 d = __builtin_convertvector(x, D4) - centre;
      std::memcpy(scratch + 4 * j, &d, sizeof d);
    }
    D4 sd{}, qd{};
    for (std::size_t j = 0; j < p; ++j) {
      const D4 d = load4(j);
      sd += d;
      qd += d * d;
    }
    for (std::size_t m = 0; m < p; ++m) {
      if (m > 0) {
        const D4 dn = load4(p - 1 + m), dold = load4(m - 1);
        sd += dn - dold;
        qd += dn * dn - dold * dold;
      }
      const D4 mean = sd / pdv;
      D4 var = qd / pdv - mean * mean;
      var = reinterpret_cast<D4>(reinterpret_cast<I4>(var) & (var > 0.0));
      const D2 lo = __builtin_ia32_sqrtpd(D2{var[0], var[1]}), hi = __builtin_ia32_sqrtpd(D2{var[2], var[3]});
      const F4 w = __builtin_convertvector(D4{lo[0], lo[1], hi[0], hi[1]} * kv, F4);
      for (std::size_t l = 0; l < 4; ++l) upper[first + l * p + m] = w[l];
    }
    bollinger_finish(middle, upper, lower, first, last, pf);
  }
  // The runs left, one by one; the last may end early.
  for (std::size_t r = (b + 1) * p - 1; r < n; r += p) {
    const std::size_t end = std::min(n, r + p);
    bollinger_sums(c, middle, r + (r == p - 1 ? 1 : 0), end, p, s);
    bollinger_run_widths(c, upper, r, end, p, pd, k);
    bollinger_finish(middle, upper, lower, r, end, pf);
  }
}

}  // namespace

Line compute_atr(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  float a = atr_seed(series, p, pf);
  out[p] = a;
  const float keep = static_cast<float>(period - 1);
  for (std::size_t i = p + 1; i < n; ++i) {
    a = atr_step(a, true_range(series, i), keep, pf);
    out[i] = a;
  }
  return out;
}

IndicatorOutput::Bands compute_bollinger(const market::CandleSeries& series, std::uint64_t period, float std_dev) {
  const std::size_t n = series.size();
  IndicatorOutput::Bands out{nan_line(n), nan_line(n), nan_line(n)};
  if (period == 0 || period > n) return out;
  const std::size_t p = period;
  std::vector<double> scratch(4 * (2 * p - 1));
  bollinger_bands(series.close.data(), out.middle.data(), out.upper.data(), out.lower.data(), n, p,
                  static_cast<double>(std_dev), scratch.data());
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
  for (std::size_t k = 0; k + 1 < n; ++k) r[k] = c[k] > 0.0f && c[k + 1] > 0.0f ? std::log(c[k + 1] / c[k]) : 0.0f;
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
  const float* h = series.high.data();
  const float* l = series.low.data();
  float pl = 0.0f, mi = 0.0f;
  for (std::size_t i = 1; i <= p; ++i) {
    pl += plus_dm(h, l, i);
    mi += minus_dm(h, l, i);
  }
  // The carried averages (true range, +DM, -DM, then the ADX itself) are sequential chains; the
  // moves feeding them and the indicators and DX between them are not. Bars go in blocks: a
  // block's moves are worked out in lanes, one loop runs the first three chains over the block
  // together with the ADX chain of the block before (so the chains overlap), and the block's
  // indicators and DX are done in lanes after it.
  struct Block {
    std::size_t start = 0, len = 0;
    float tr[kAdxBlock], pdm[kAdxBlock], mdm[kAdxBlock];
    float a[kAdxBlock], pl[kAdxBlock], mi[kAdxBlock], dx[kAdxBlock];
    std::int32_t valid[kAdxBlock];
  };
  Block blocks[2];
  Block* fresh = &blocks[0];
  Block* ready = nullptr;  // indicators and DX done, ADX not yet
  float a = atr_seed(series, p, pf);
  float last_adx = 0.0f;
  // Bars from..to of the fresh block's chains and/or the ready block's ADX; the carried values
  // live in locals here so that they stay in registers.
  const auto run = [&]<bool Chains, bool Adx>(std::size_t from, std::size_t to) {
    float a_ = a, pl_ = pl, mi_ = mi, adx_ = last_adx;
    for (std::size_t k = from; k < to; ++k) {
      if constexpr (Chains) {
        const std::size_t i = fresh->start + k;
        if (i != p) a_ = atr_step(a_, fresh->tr[k], keep, pf);
        const bool valid = !std::isnan(a_) && !(a_ < kTiny);
        if (valid) {
          // Runs at i = p too, adding bar p's movement a second time (it is already in the seed).
          pl_ = (pl_ - pl_ / pf) + fresh->pdm[k];
          mi_ = (mi_ - mi_ / pf) + fresh->mdm[k];
        }
        fresh->a[k] = a_;
        fresh->pl[k] = pl_;
        fresh->mi[k] = mi_;
        fresh->valid[k] = valid ? -1 : 0;
      }
      if constexpr (Adx) {
        if (ready->valid[k]) {
          const std::size_t i = ready->start + k;
          adx_ = i == p ? ready->dx[k] : (adx_ * keep + ready->dx[k]) / pf;
          out.adx[i] = adx_;
        }
      }
    }
    a = a_, pl = pl_, mi = mi_, last_adx = adx_;
  };
  for (std::size_t next = p; next < n || ready;) {
    const std::size_t len_a = next < n ? std::min(kAdxBlock, n - next) : 0;
    const std::size_t len_c = ready ? ready->len : 0;
    const std::size_t both = std::min(len_a, len_c);
    fresh->start = next;
    fresh->len = len_a;
    if (len_a) adx_moves(series, next, len_a, fresh->tr, fresh->pdm, fresh->mdm);
    run.operator()<true, true>(0, both);
    run.operator()<true, false>(both, len_a);
    run.operator()<false, true>(both, len_c);
    if (len_a == 0) break;
    directional_range(fresh->pl, fresh->mi, fresh->a, fresh->valid, out.plus_di.data() + next,
                      out.minus_di.data() + next, fresh->dx, len_a, pf);
    next += len_a;
    ready = fresh;
    fresh = fresh == &blocks[0] ? &blocks[1] : &blocks[0];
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
