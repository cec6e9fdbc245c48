/*
 * Reduces a spec to a 64-bit key by feeding its variant index and then its fields to one hasher.
 * The visitor writes into the hasher by reference, so the order of writes is part of the key. The
 * special members of the spec type are also instantiated here, once for the whole program.
 */
#include "korvane-core/indicators/indicator_kind.h"

#include "korvane-core/kit/siphash.h"

namespace korvane::indicators {

namespace {

using K = IndicatorKind;

// Matches specs whose only content is an eight-byte period. The size test shuts out Bollinger or
// Keltner, which also have a period; without it, a new kind with a period and further fields but
// no overload would compile and hash its period alone.
template <class T>
concept HasPeriodOnly = requires(T t) {
  t.period;
}
&&sizeof(T) == sizeof(std::uint64_t);

// Each field that affects the output has to be written, or changing it would leave the hash, and
// with it the cached result, as it was.
struct FieldWriter {
  kit::SipHasher13& h;

  template <class T>
  requires HasPeriodOnly<T>
  void operator()(const T& v) { h.write_u64(v.period); }

  void operator()(const K::Ichimoku& v) {
    h.write_u64(v.tenkan);
    h.write_u64(v.kijun);
    h.write_u64(v.senkou_b);
  }
  void operator()(const K::ParabolicSar& v) {
    h.write_f32(v.step);
    h.write_f32(v.max_step);
  }
  void operator()(const K::SuperTrend& v) {
    h.write_u64(v.period);
    h.write_f32(v.multiplier);
  }
  void operator()(const K::PivotPoints& v) { h.write_u8(static_cast<std::uint8_t>(v.pivot_type)); }
  void operator()(const K::Stoch& v) {
    h.write_u64(v.k_period);
    h.write_u64(v.d_period);
    h.write_u64(v.smooth);
  }
  void operator()(const K::StochRsi& v) {
    h.write_u64(v.rsi_period);
    h.write_u64(v.stoch_period);
    h.write_u64(v.k);
    h.write_u64(v.d);
  }
  void operator()(const K::Bollinger& v) {
    h.write_u64(v.period);
    h.write_f32(v.std_dev);
  }
  void operator()(const K::Keltner& v) {
    h.write_u64(v.period);
    h.write_u64(v.atr_period);
    h.write_f32(v.multiplier);
  }
  // No fields to write: the index byte alone tells these kinds apart.
  void operator()(const K::Vwap&) {}
  void operator()(const K::Obv&) {}
  void operator()(const K::AdLine&) {}
  // The display settings enter the hash as well, so a change of colour or label makes a new key.
  void operator()(const K::ObImbalance& v) {
    h.write_f32(v.percentile);
    h.write_len(v.up_color.size());
    h.write(v.up_color.data(), v.up_color.size());
    h.write_len(v.down_color.size());
    h.write(v.down_color.data(), v.down_color.size());
    h.write_bool(v.show_scale_label);
    h.write_bool(v.show_plot_label);
  }
  template <class T>
  requires std::is_same_v<T, K::Macd> || std::is_same_v<T, K::Ppo>
  void operator()(const T& v) {
    h.write_u64(v.fast);
    h.write_u64(v.slow);
    h.write_u64(v.signal);
  }
  void operator()(const K::Custom& v) {
    h.write_str(v.script_id);
    h.write_str(v.source);
  }
};

}  // namespace

IndicatorKind::IndicatorKind(const IndicatorKind&) = default;
IndicatorKind::IndicatorKind(IndicatorKind&&) noexcept = default;
IndicatorKind& IndicatorKind::operator=(const IndicatorKind&) = default;
IndicatorKind& IndicatorKind::operator=(IndicatorKind&&) noexcept = default;
IndicatorKind::~IndicatorKind() = default;
// Compares the active alternative first and then its fields, so Sma and Ema with equal periods are
// unequal.
bool IndicatorKind::operator==(const IndicatorKind&) const = default;

std::uint64_t indicator_spec_hash(const IndicatorKind& kind) {
  kit::SipHasher13 h;
  // The index goes in first because many kinds have the same field layout: Sma and Ema with period
  // 14 write identical fields and differ only in the leading 0 or 1. The highest index is 34, so a
  // byte holds it.
  h.write_u8(static_cast<std::uint8_t>(kind.index()));
  std::visit(FieldWriter{h}, kind.value);
  return h.finish();
}

}  // namespace korvane::indicators
