// Indicator specs (kind + parameters) and the shapes of their results.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvane::indicators {

using Line = std::vector<float>;

// The underlying byte goes into the spec hash as it is, so the values must stay distinct and fit
// in eight bits.
enum class PivotType : std::uint8_t { Standard = 0, Fibonacci = 1, Woodie = 2, Camarilla = 3, DeMark = 4 };

// One spec per variant; the variant index is part of the kind hash, so the order is fixed.
struct IndicatorKind {
  // Specs with a lone period share one hash writer that relies on their being exactly eight bytes.
  // Adding a field to one of them calls for a writer overload of its own.
  struct Sma {
    std::uint64_t period = 0;
    bool operator==(const Sma&) const = default;
  };
  struct Ema {
    std::uint64_t period = 0;
    bool operator==(const Ema&) const = default;
  };
  struct Wma {
    std::uint64_t period = 0;
    bool operator==(const Wma&) const = default;
  };
  struct Dema {
    std::uint64_t period = 0;
    bool operator==(const Dema&) const = default;
  };
  struct Tema {
    std::uint64_t period = 0;
    bool operator==(const Tema&) const = default;
  };
  struct Hma {
    std::uint64_t period = 0;
    bool operator==(const Hma&) const = default;
  };
  struct Ichimoku {
    std::uint64_t tenkan = 0, kijun = 0, senkou_b = 0;
    bool operator==(const Ichimoku&) const = default;
  };
  struct ParabolicSar {
    float step = 0, max_step = 0;
    bool operator==(const ParabolicSar&) const = default;
  };
  struct SuperTrend {
    std::uint64_t period = 0;
    float multiplier = 0;
    bool operator==(const SuperTrend&) const = default;
  };
  struct PivotPoints {
    PivotType pivot_type = PivotType::Standard;
    bool operator==(const PivotPoints&) const = default;
  };
  struct Rsi {
    std::uint64_t period = 0;
    bool operator==(const Rsi&) const = default;
  };
  // The raw value looks back over k_period bars. A smooth above 1 averages it, while 0 or 1 leaves
  // it raw; d_period then averages the resulting first line into the second.
  struct Stoch {
    std::uint64_t k_period = 0, d_period = 0, smooth = 0;
    bool operator==(const Stoch&) const = default;
  };
  // rsi_period makes the RSI line and stoch_period is the look-back over that line. k is then used
  // as the smoothing of the first output line and d as the averaging period of the second.
  struct StochRsi {
    std::uint64_t rsi_period = 0, stoch_period = 0, k = 0, d = 0;
    bool operator==(const StochRsi&) const = default;
  };
  struct Cci {
    std::uint64_t period = 0;
    bool operator==(const Cci&) const = default;
  };
  struct WilliamsR {
    std::uint64_t period = 0;
    bool operator==(const WilliamsR&) const = default;
  };
  struct Roc {
    std::uint64_t period = 0;
    bool operator==(const Roc&) const = default;
  };
  struct Mfi {
    std::uint64_t period = 0;
    bool operator==(const Mfi&) const = default;
  };
  struct Cmo {
    std::uint64_t period = 0;
    bool operator==(const Cmo&) const = default;
  };
  struct Atr {
    std::uint64_t period = 0;
    bool operator==(const Atr&) const = default;
  };
  struct Bollinger {
    std::uint64_t period = 0;
    float std_dev = 0;
    bool operator==(const Bollinger&) const = default;
  };
  struct Keltner {
    std::uint64_t period = 0, atr_period = 0;
    float multiplier = 0;
    bool operator==(const Keltner&) const = default;
  };
  struct Donchian {
    std::uint64_t period = 0;
    bool operator==(const Donchian&) const = default;
  };
  struct HistVolatility {
    std::uint64_t period = 0;
    bool operator==(const HistVolatility&) const = default;
  };
  // Takes no parameters, so two of these specs are always equal and only the series can make a
  // cached result stale.
  struct Vwap {
    bool operator==(const Vwap&) const = default;
  };
  struct Obv {
    bool operator==(const Obv&) const = default;
  };
  struct Cmf {
    std::uint64_t period = 0;
    bool operator==(const Cmf&) const = default;
  };
  struct Rvol {
    std::uint64_t period = 0;
    bool operator==(const Rvol&) const = default;
  };
  // Order-book kind: its values live outside this library.
  struct ObImbalance {
    float percentile = 0;
    std::array<std::uint8_t, 3> up_color{};  // red, green, blue
    std::array<std::uint8_t, 3> down_color{};
    bool show_scale_label = false;
    bool show_plot_label = false;
    bool operator==(const ObImbalance&) const = default;
  };
  struct AdLine {
    bool operator==(const AdLine&) const = default;
  };
  struct Adx {
    std::uint64_t period = 0;
    bool operator==(const Adx&) const = default;
  };
  struct Aroon {
    std::uint64_t period = 0;
    bool operator==(const Aroon&) const = default;
  };
  // Kept as a kind of its own although it is computed exactly like Adx, so a spec remembers which
  // of the two was chosen.
  struct Dmi {
    std::uint64_t period = 0;
    bool operator==(const Dmi&) const = default;
  };
  struct Macd {
    std::uint64_t fast = 0, slow = 0, signal = 0;
    bool operator==(const Macd&) const = default;
  };
  // Same three fields as Macd; the result differs in being a percentage of the slow average
  // instead of a price difference.
  struct Ppo {
    std::uint64_t fast = 0, slow = 0, signal = 0;
    bool operator==(const Ppo&) const = default;
  };
  // Both strings are compared and hashed, so editing the source under an unchanged script_id still
  // counts as a different spec.
  struct Custom {
    std::string script_id;
    std::string source;
    bool operator==(const Custom&) const = default;
  };

  using Variant =
      std::variant<Sma, Ema, Wma, Dema, Tema, Hma, Ichimoku, ParabolicSar, SuperTrend, PivotPoints, Rsi, Stoch,
                   StochRsi, Cci, WilliamsR, Roc, Mfi, Cmo, Atr, Bollinger, Keltner, Donchian, HistVolatility, Vwap,
                   Obv, Cmf, Rvol, ObImbalance, AdLine, Adx, Aroon, Dmi, Macd, Ppo, Custom>;
  // Has to be raised together with the list above, which the static_assert below the struct
  // enforces. A new kind also needs an overload in the compute visitor and one that fits it in the
  // hash writer.
  static constexpr std::size_t kCount = 35;

  Variant value;

  // Holds the first alternative, an Sma with period 0.
  IndicatorKind() = default;
  // Implicit on purpose of use: a spec such as IndicatorKind::Rsi{14} can be passed wherever an
  // IndicatorKind is expected. Excluding IndicatorKind itself keeps this template from being
  // chosen over the copy constructor when the source is a non-const object.
  template <class T>
  requires std::is_constructible_v<Variant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, IndicatorKind>)IndicatorKind(T&& v)
      : value(std::forward<T>(v)) {}

  // Out of line: each of these instantiates the variant's machinery for all 35 kinds, which
  // every source that copies a chart's state would otherwise compile again.
  IndicatorKind(const IndicatorKind&);
  // Being noexcept lets a growing std::vector of specs move its elements instead of copying them,
  // strings included.
  IndicatorKind(IndicatorKind&&) noexcept;
  IndicatorKind& operator=(const IndicatorKind&);
  IndicatorKind& operator=(IndicatorKind&&) noexcept;
  ~IndicatorKind();

  // Position in the Variant list, from 0 for Sma to 34 for Custom. It is not the index of the
  // output shape, since many kinds share one shape.
  std::size_t index() const { return value.index(); }
  bool operator==(const IndicatorKind&) const;
};
static_assert(std::variant_size_v<IndicatorKind::Variant> == IndicatorKind::kCount);

// The result of one computation; every line holds one float per bar, NaN for no value.
struct IndicatorOutput {
  // The struct's name hides the namespace-level alias inside IndicatorOutput, which is why the
  // members below spell out indicators::Line.
  struct Line {
    indicators::Line values;
  };
  struct Bands {
    indicators::Line upper, middle, lower;
  };
  // Shared by MACD and PPO. hist is macd minus signal, bar by bar, and is NaN where either of them
  // is NaN.
  struct Macd {
    indicators::Line macd, signal, hist;
  };
  // The stochastic kinds put %K in first and %D in second.
  struct Pair {
    indicators::Line first, second;
  };
  struct Ichimoku {
    indicators::Line tenkan, kijun, senkou_a, senkou_b, chikou;
  };
  // Single levels instead of lines, so there is nothing here to index by bar, and the defaults are
  // 0 and not NaN.
  struct Pivots {
    float pp = 0, r1 = 0, r2 = 0, r3 = 0, s1 = 0, s2 = 0, s3 = 0;
  };
  struct Adx {
    indicators::Line adx, plus_di, minus_di;
  };
  struct SuperTrend {
    indicators::Line line, direction;
  };

  using Variant = std::variant<Line, Bands, Macd, Pair, Ichimoku, Pivots, Adx, SuperTrend>;
  Variant value;

  // Holds an empty Line, which has no bars at all and so differs from a computed line filled with
  // NaN.
  IndicatorOutput() = default;
  // Lets a compute function's result struct be returned directly as an IndicatorOutput; the
  // constraint leaves copies and moves to the implicit constructors.
  template <class T>
  requires std::is_constructible_v<Variant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, IndicatorOutput>)IndicatorOutput(T&& v)
      : value(std::forward<T>(v)) {}
};

// SipHash-1-3 (zero keys) of the variant index and the fields; a cache key, never stored.
std::uint64_t indicator_spec_hash(const IndicatorKind& kind);

}  // namespace korvane::indicators
