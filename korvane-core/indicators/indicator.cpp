/*
 * Turns an indicator spec and a candle series into an output, and remembers the last result so
 * that repeated requests skip the work. A lookup hashes the spec and compares that hash and the
 * series' two counters with what the slot holds; on a mismatch it visits the spec's variant and
 * refills the slot. The visitor does no maths itself: it picks the compute function for the kind
 * and passes the spec's parameters on. Nothing is kept here between calls, since all remembered
 * state lives in the caller's slot.
 */
#include "korvane-core/indicators/indicator.h"

#include <stdexcept>

#include "korvane-core/indicators/custom_script.h"
#include "korvane-core/indicators/momentum.h"
#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/trend_overlays.h"
#include "korvane-core/indicators/volatility.h"
#include "korvane-core/indicators/volume.h"

namespace korvane::indicators {

namespace {

using K = IndicatorKind;
using O = IndicatorOutput;
using market::CandleSeries;

// std::visit needs a match for each alternative of IndicatorKind::Variant, so a kind added without
// an overload here fails to compile instead of being missed at run time.
struct Dispatch {
  const CandleSeries& s;

  // Gives a bare line its output shape. Results that already come with a shape skip this and
  // convert through IndicatorOutput's converting constructor.
  O line(Line l) const { return O::Line{std::move(l)}; }

  O operator()(const K::Sma& k) const { return line(compute_sma(s, k.period)); }
  O operator()(const K::Ema& k) const { return line(compute_ema(s.close, k.period)); }
  O operator()(const K::Wma& k) const { return line(compute_wma(s.close, k.period)); }
  O operator()(const K::Dema& k) const { return line(compute_dema(s, k.period)); }
  O operator()(const K::Tema& k) const { return line(compute_tema(s, k.period)); }
  O operator()(const K::Hma& k) const { return line(compute_hma(s, k.period)); }
  O operator()(const K::Ichimoku& k) const { return compute_ichimoku(s, k.tenkan, k.kijun, k.senkou_b); }
  O operator()(const K::ParabolicSar& k) const { return line(compute_parabolic_sar(s, k.step, k.max_step)); }
  O operator()(const K::SuperTrend& k) const { return compute_supertrend(s, k.period, k.multiplier); }
  O operator()(const K::PivotPoints& k) const { return compute_pivot_points(s, k.pivot_type); }
  O operator()(const K::Rsi& k) const { return line(compute_rsi(s, k.period)); }
  O operator()(const K::Stoch& k) const { return compute_stochastic(s, k.k_period, k.d_period, k.smooth); }
  O operator()(const K::StochRsi& k) const { return compute_stoch_rsi(s, k.rsi_period, k.stoch_period, k.k, k.d); }
  O operator()(const K::Cci& k) const { return line(compute_cci(s, k.period)); }
  O operator()(const K::WilliamsR& k) const { return line(compute_williams_r(s, k.period)); }
  O operator()(const K::Roc& k) const { return line(compute_roc(s, k.period)); }
  O operator()(const K::Mfi& k) const { return line(compute_mfi(s, k.period)); }
  O operator()(const K::Cmo& k) const { return line(compute_cmo(s, k.period)); }
  O operator()(const K::Atr& k) const { return line(compute_atr(s, k.period)); }
  O operator()(const K::Bollinger& k) const { return compute_bollinger(s, k.period, k.std_dev); }
  O operator()(const K::Keltner& k) const { return compute_keltner(s, k.period, k.atr_period, k.multiplier); }
  O operator()(const K::Donchian& k) const { return compute_donchian(s, k.period); }
  O operator()(const K::HistVolatility& k) const { return line(compute_hist_volatility(s, k.period)); }
  O operator()(const K::Vwap&) const { return line(compute_vwap(s)); }
  O operator()(const K::Obv&) const { return line(compute_obv(s)); }
  O operator()(const K::Cmf& k) const { return line(compute_cmf(s, k.period)); }
  O operator()(const K::Rvol& k) const { return line(compute_rvol(s, k.period)); }
  // Order-book values are kept by the chart, not computed from candles.
  O operator()(const K::ObImbalance&) const { return line(nan_line(s.size())); }
  O operator()(const K::AdLine&) const { return line(compute_ad_line(s)); }
  O operator()(const K::Adx& k) const { return compute_adx(s, k.period); }
  O operator()(const K::Aroon& k) const { return compute_aroon(s, k.period); }
  // Same computation as Adx, so equal periods give equal output; the two specs still hash apart
  // because their variant indexes differ.
  O operator()(const K::Dmi& k) const { return compute_adx(s, k.period); }
  O operator()(const K::Macd& k) const { return compute_macd(s, k.fast, k.slow, k.signal); }
  O operator()(const K::Ppo& k) const { return compute_ppo(s, k.fast, k.slow, k.signal); }
  O operator()(const K::Custom& k) const { return line(compute_custom_script(s, k)); }
};

}  // namespace

IndicatorOutput compute_indicator(const market::CandleSeries& series, const IndicatorKind& kind) {
  return std::visit(Dispatch{series}, kind.value);
}

const IndicatorOutput& indicator_cache_get(const market::CandleSeries& series, const IndicatorKind& kind,
                                           IndicatorCacheSlot& slot) {
  // Computed on hits too, which for a custom script means running over its whole source text on
  // each call.
  const std::uint64_t h = indicator_spec_hash(kind);
  // A fresh slot starts with zero counters that a series could share, so an output must be present
  // before the key counts. The spec is compared by hash alone and the key carries no series
  // identity, so keep one slot to one series.
  if (slot.output && slot.revision == series.revision && slot.change_count == series.change_count &&
      slot.spec_hash == h)
    return *slot.output;
  // Emptied before the work starts: if the computation throws, the slot holds nothing and the next
  // call computes again, even though the old counters and hash are still in place.
  slot.output.reset();
  slot.output = compute_indicator(series, kind);
  slot.revision = series.revision;
  slot.change_count = series.change_count;
  slot.spec_hash = h;
  if (!slot.output) throw std::logic_error("indicator cache slot populated before borrow");
  return *slot.output;
}

}  // namespace korvane::indicators
