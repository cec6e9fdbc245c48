// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-core/indicators/volatility.h"

#include <algorithm>
#include <cmath>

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
  const float pf = static_cast<float>(period);
  const double pd = static_cast<double>(period);
  const auto& c = series.close;
  // The middle line: the carried 32-bit sum, as it has always been drawn.
  float s = 0.0f;
  for (std::size_t i = 0; i < p; ++i) s += c[i];
  // The width: Q/p - mean^2 over whole-series float sums cancels catastrophically on long
  // series near a high price. Here the sums are doubles of the distances from a centre inside
  // the window, summed afresh from the window every p bars so rounding never builds up.
  double centre = 0, sd = 0, qd = 0;
  auto resum = [&](std::size_t last) {
    centre = std::isfinite(c[last]) ? static_cast<double>(c[last]) : 0.0;
    sd = qd = 0;
    for (std::size_t j = last + 1 - p; j <= last; ++j) {
      const double d = static_cast<double>(c[j]) - centre;
      sd += d;
      qd += d * d;
    }
  };
  auto emit = [&](std::size_t i) {
    const float mean = s / pf;
    const double m = sd / pd;
    const double var = qd / pd - m * m;
    // Rounding can still leave the variance a hair below zero.
    const float w = static_cast<float>(std::sqrt(var > 0.0 ? var : 0.0) * static_cast<double>(std_dev));
    out.middle[i] = mean;
    out.upper[i] = mean + w;
    out.lower[i] = mean - w;
  };
  resum(p - 1);
  emit(p - 1);
  for (std::size_t i = p; i < n; ++i) {
    const float nw = c[i], old = c[i - p];
    s += nw - old;
    if ((i + 1) % p == 0) {
      resum(i);
    } else {
      const double dn = static_cast<double>(nw) - centre, dold = static_cast<double>(old) - centre;
      sd += dn - dold;
      qd += dn * dn - dold * dold;
    }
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
