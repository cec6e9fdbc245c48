/*
 * Computes oscillators from candle columns into lines as long as the input, with NaN left on the
 * bars before the first full window. Most functions follow one path: start from a NaN line, return
 * it untouched if the period is zero or too long, then fill from the first bar that has enough
 * history. RSI carries a running average from bar to bar, so its loop must go in order, while CCI
 * and the money flow split treat bars independently and run eight at a time with a scalar tail.
 * MACD and PPO share one routine, and stochastic RSI feeds the RSI line through the plain
 * stochastic.
 */
#include "korvane-core/indicators/momentum.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "korvane-core/indicators/lanes.h"
#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/window_extremes.h"
#include "korvane-core/indicators/window_sums.h"

namespace korvane::indicators {

namespace {

// A divisor below this counts as zero. The fallback depends on the indicator: 100 for RSI, 50 for
// the raw stochastic, -50 for Williams %R, 0 for CCI and ROC, and NaN for PPO.
constexpr float kTiny = 1e-10f;

float rsi_from(float avg_gain, float avg_loss) {
  // Without losses the ratio has no finite value, so the top of the scale is returned. A
  // completely flat window also lands here and reads 100.
  if (avg_loss < kTiny) return 100.0f;
  // With an average gain of 3 and an average loss of 1 this is 100 - 100 / 4 = 75.
  return 100.0f - 100.0f / (avg_gain / avg_loss + 1.0f);
}

IndicatorOutput::Macd signal_line_oscillator(const market::CandleSeries& series, std::uint64_t fast, std::uint64_t slow,
                                             std::uint64_t signal, bool percent) {
  const Line ef = compute_ema(series.close, fast);
  const Line es = compute_ema(series.close, slow);
  const std::size_t n = ef.size();
  IndicatorOutput::Macd out;
  out.macd = nan_line(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!percent) {
      // A NaN in either average carries through the subtraction, so this branch needs no test of
      // its own.
      out.macd[i] = ef[i] - es[i];
    } else if (!std::isnan(ef[i]) && !std::isnan(es[i]) && std::fabs(es[i]) >= kTiny) {
      // A fast average of 102 over a slow one of 100 gives 2. Bars that fail the test keep the NaN
      // they were filled with.
      out.macd[i] = (ef[i] - es[i]) / es[i] * 100.0f;
    }
  }
  out.signal = compute_ema_of_nan_to_zero(out.macd, signal);
  out.hist = nan_line(n);
  for (std::size_t i = 0; i < n; ++i) out.hist[i] = out.macd[i] - out.signal[i];
  return out;
}

// Typical price times volume, on the positive side when the typical price rose from the bar
// before (the first bar counts as rising), on the negative side when it fell.
inline void mfi_flow_at(const float* h, const float* l, const float* c, const float* v, float* pos, float* neg,
                        std::size_t i) {
  const float tp = detail::typical_price(h[i], l[i], c[i]);
  const float flow = tp * v[i];
  // Bar 0 has nothing before it; the 0 only avoids reading index -1, and the two flags below do
  // not depend on it there.
  const float prev_tp = i == 0 ? 0.0f : detail::typical_price(h[i - 1], l[i - 1], c[i - 1]);
  // An unchanged typical price is neither rising nor falling, so that bar adds to neither side.
  const bool rising = i == 0 || tp > prev_tp;
  const bool falling = i != 0 && tp < prev_tp;
  pos[i] = rising ? flow : 0.0f;
  neg[i] = falling ? flow : 0.0f;
}

// Bar 0 is done by the scalar helper because the vector loop reads the bar before each lane. With
// n = 20 the vector passes cover bars 1 to 8 and 9 to 16, and the scalar tail does 17 to 19.
KORVANE_LANES_KERNEL
void mfi_flows(const float* h, const float* l, const float* c, const float* v, float* pos, float* neg, std::size_t n) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  if (n > 0) mfi_flow_at(h, l, c, v, pos, neg, 0);
  std::size_t i = 1;
  for (; i + W <= n; i += W) {
    const F32 tp = (load(h + i) + load(l + i) + load(c + i)) / 3.0f;
    const F32 prev_tp = (load(h + i - 1) + load(l + i - 1) + load(c + i - 1)) / 3.0f;
    const F32 flow = tp * load(v + i);
    // Strict comparisons on both sides leave 0 in both outputs for equal prices, just as the
    // scalar helper does.
    store(pos + i, select(tp > prev_tp, flow, F32{}));
    store(neg + i, select(tp < prev_tp, flow, F32{}));
  }
  for (; i < n; ++i) mfi_flow_at(h, l, c, v, pos, neg, i);
}

// Typical prices of `len` bars.
KORVANE_LANES_KERNEL
void typical_prices(const float* h, const float* l, const float* c, float* tp, std::size_t len) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  std::size_t k = 0;
  for (; k + W <= len; k += W) store(tp + k, (load(h + k) + load(l + k) + load(c + k)) / 3.0f);
  for (; k < len; ++k) tp[k] = detail::typical_price(h[k], l[k], c[k]);
}

// One CCI bar: the window's mean and mean deviation, each summed in window order.
float cci_value_at(const float* tp, std::size_t i, std::size_t p, float pf) {
  // Start of the window of p bars ending at i, so i must be at least p - 1 or the offset would
  // wrap below zero.
  const float* w = tp + (i + 1 - p);
  float sum = 0.0f;
  for (std::size_t j = 0; j < p; ++j) sum += w[j];
  const float mean = sum / pf;
  float dev = 0.0f;
  for (std::size_t j = 0; j < p; ++j) dev += std::fabs(w[j] - mean);
  const float md = dev / pf;
  // A flat window has no deviation to divide by and reads 0. For typical prices 1, 2, 3 the mean
  // is 2 and the deviation 2/3, so the last bar gives 1 / 0.01 = 100.
  return md < kTiny ? 0.0f : (tp[i] - mean) / (md * 0.015f);
}

// Eight bars per pass, each lane summing its own window in the scalar order.
KORVANE_LANES_KERNEL
void cci_windows(const float* tp, float* out, std::size_t n, std::size_t p, float pf) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  std::size_t i = p - 1;
  for (; i + W <= n; i += W) {
    const float* w = tp + (i + 1 - p);
    F32 sum{};
    // Loading at w + j puts the j-th price of eight neighbouring windows side by side, so lane m
    // sums the window that ends at bar i + m. The furthest read is bar i + 7, which the loop bound
    // keeps inside n.
    for (std::size_t j = 0; j < p; ++j) sum += load(w + j);
    const F32 mean = sum / pf;
    F32 dev{};
    for (std::size_t j = 0; j < p; ++j) dev += lanes::fabs(load(w + j) - mean);
    const F32 md = dev / pf;
    const F32 cci = (load(tp + i) - mean) / (md * 0.015f);
    // The division above ran for flat lanes too; their infinite or NaN quotient is dropped here in
    // favour of 0.
    store(out + i, select(md < kTiny, F32{}, cci));
  }
  for (; i < n; ++i) out[i] = cci_value_at(tp, i, p, pf);
}

}  // namespace

Line compute_rsi_values(std::span<const float> close, std::uint64_t period) {
  const std::size_t n = close.size();
  Line out = nan_line(n);
  // The first value needs period changes and thus period + 1 closes: 15 closes with period 14 give
  // a single value, at index 14.
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  float g = 0.0f, l = 0.0f;
  for (std::size_t k = 1; k <= p; ++k) {
    const float d = close[k] - close[k - 1];
    if (d > 0.0f)
      g += d;
    else
      l += -d;
  }
  float avg_g = g / pf;
  float avg_l = l / pf;
  out[p] = rsi_from(avg_g, avg_l);
  const float keep = static_cast<float>(period - 1);
  for (std::size_t i = p + 1; i < n; ++i) {
    const float d = close[i] - close[i - 1];
    const float gain = d > 0.0f ? d : 0.0f;
    const float loss = d < 0.0f ? -d : 0.0f;
    // Each step keeps period - 1 parts of the old average and adds one part of the new change.
    // With period 14, an average of 1.0 and a gain of 2.4 it becomes (13 + 2.4) / 14 = 1.1. Bars
    // therefore cannot be skipped or reordered.
    avg_g = (avg_g * keep + gain) / pf;
    avg_l = (avg_l * keep + loss) / pf;
    out[i] = rsi_from(avg_g, avg_l);
  }
  return out;
}

Line compute_rsi(const market::CandleSeries& series, std::uint64_t period) {
  return compute_rsi_values(series.close, period);
}

IndicatorOutput::Pair compute_stochastic_columns(std::span<const float> high, std::span<const float> low,
                                                 std::span<const float> close, std::uint64_t k_period,
                                                 std::uint64_t d_period, std::uint64_t smooth) {
  // The close column sets the length, so high and low must have at least as many bars.
  const std::size_t n = close.size();
  Line raw = nan_line(n);
  if (k_period == 0 || k_period > n) return {raw, raw};
  const std::size_t k = k_period;
  const Line hh = detail::rolling_highest(high, k);
  const Line ll = detail::rolling_lowest(low, k);
  for (std::size_t i = k - 1; i < n; ++i) {
    const float range = hh[i] - ll[i];
    // A window with no range puts the close in the middle. With a high of 110, a low of 100 and a
    // close of 107 the value is 70.
    raw[i] = std::fabs(range) < kTiny ? 50.0f : (close[i] - ll[i]) / range * 100.0f;
  }
  IndicatorOutput::Pair out;
  // raw is moved out when no smoothing is asked for and must not be read after this. The second
  // line is built from first, so first has to be filled before it.
  out.first = smooth > 1 ? compute_sma_of_nan_to_zero(raw, smooth) : std::move(raw);
  out.second = compute_sma_of_nan_to_zero(out.first, d_period);
  return out;
}

IndicatorOutput::Pair compute_stochastic(const market::CandleSeries& series, std::uint64_t k_period,
                                         std::uint64_t d_period, std::uint64_t smooth) {
  return compute_stochastic_columns(series.high, series.low, series.close, k_period, d_period, smooth);
}

IndicatorOutput::Pair compute_stoch_rsi(const market::CandleSeries& series, std::uint64_t rsi_period,
                                        std::uint64_t stoch_period, std::uint64_t k, std::uint64_t d) {
  Line r = compute_rsi(series, rsi_period);
  // The warm-up bars become a neutral 50. A window lying wholly inside them has no range and so
  // also yields a raw 50, which means values begin at stoch_period - 1 and do not wait for the
  // RSI.
  for (float& v : r)
    if (std::isnan(v)) v = 50.0f;
  // The RSI line stands in for high, low and close alike.
  return compute_stochastic_columns(r, r, r, stoch_period, d, k);
}

Line compute_cci(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (period == 0 || period > n) return out;
  const std::size_t p = period;
  const float pf = static_cast<float>(period);
  // Typical prices a block of bars at a time into a buffer that stays in cache. A whole-series
  // line was written out to memory and read back, and its store stream ran at full or half speed
  // depending on where the allocator placed it against the three input columns.
  constexpr std::size_t kBlock = 4096;
  // A block needs the p - 1 bars before its first output bar as well, hence the extra room; a
  // short series needs no more than n.
  std::vector<float> tp(std::min(n, kBlock + p - 1));
  for (std::size_t from = p - 1; from < n; from += kBlock) {
    // With n = 10000 and p = 20 the first block outputs bars 19 to 4114 from inputs starting at 0,
    // and the next outputs from 4115 with inputs starting at 4096. The 19 shared input bars are
    // computed again for each block.
    const std::size_t to = std::min(n, from + kBlock), first = from + 1 - p, len = to - first;
    typical_prices(series.high.data() + first, series.low.data() + first, series.close.data() + first, tp.data(), len);
    // Bars first + [p - 1, len) are [from, to).
    cci_windows(tp.data(), out.data() + first, len, p, pf);
  }
  return out;
}

Line compute_williams_r(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (period == 0 || period > n) return out;
  const std::size_t p = period;
  const Line hh = detail::rolling_highest(series.high, p);
  const Line ll = detail::rolling_lowest(series.low, p);
  for (std::size_t i = p - 1; i < n; ++i) {
    const float range = hh[i] - ll[i];
    // The distance from the top of the range, scaled to 0 down to -100: a high of 110, a low of
    // 100 and a close of 107 give -30.
    out[i] = range < kTiny ? -50.0f : (hh[i] - series.close[i]) * -100.0f / range;
  }
  return out;
}

Line compute_roc(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  // The base lies period bars back, so at least period + 1 bars are needed.
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  for (std::size_t i = p; i < n; ++i) {
    const float base = series.close[i - p];
    // A base of 50 and a close of 55 give 10. A base near zero yields 0 and not a huge quotient.
    out[i] = std::fabs(base) < kTiny ? 0.0f : (series.close[i] - base) / base * 100.0f;
  }
  return out;
}

Line compute_mfi(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  // A period equal to n is allowed here, unlike in RSI, because bar 0 has a flow of its own and
  // the first window can end at period - 1.
  if (period == 0 || period > n) return out;
  // Flows split once per bar; adding the 0 of the other side leaves a sum bit-for-bit unchanged,
  // and the window loop runs without data-dependent branches.
  Line pos_flow(n), neg_flow(n);
  mfi_flows(series.high.data(), series.low.data(), series.close.data(), series.volume.data(), pos_flow.data(),
            neg_flow.data(), n);
  detail::pair_window_ratio(pos_flow.data(), neg_flow.data(), out.data(), period - 1, n, period,
                            detail::PairRatio::MoneyFlowIndex);
  return out;
}

Line compute_cmo(const market::CandleSeries& series, std::uint64_t period) {
  const std::size_t n = series.size();
  Line out = nan_line(n);
  if (period == 0 || period >= n) return out;
  const std::size_t p = period;
  const auto& c = series.close;
  // Same trick as the money flow: split each change once, then plain window sums.
  Line ups(n, 0.0f), downs(n, 0.0f);
  for (std::size_t k = 1; k < n; ++k) {
    const float d = c[k] - c[k - 1];
    ups[k] = d > 0.0f ? d : 0.0f;
    // Unchanged closes add nothing to either side. A NaN change fails the test and lands here, so
    // it stays visible in the sums and is not turned into 0.
    downs[k] = d > 0.0f ? 0.0f : -d;
  }
  // Output starts at p, so a window of p entries begins at bar 1 and leaves out bar 0, which has
  // no change.
  detail::pair_window_ratio(ups.data(), downs.data(), out.data(), p, n, p, detail::PairRatio::ChandeMomentum);
  return out;
}

IndicatorOutput::Macd compute_macd(const market::CandleSeries& series, std::uint64_t fast, std::uint64_t slow,
                                   std::uint64_t signal) {
  return signal_line_oscillator(series, fast, slow, signal, false);
}

IndicatorOutput::Macd compute_ppo(const market::CandleSeries& series, std::uint64_t fast, std::uint64_t slow,
                                  std::uint64_t signal) {
  return signal_line_oscillator(series, fast, slow, signal, true);
}

}  // namespace korvane::indicators
