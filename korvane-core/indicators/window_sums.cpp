/*
 * Sums two series over the same window for each bar and turns the pair into one of three ratios.
 * The public function picks a ratio functor once, and run is instantiated for it, so the inner
 * loops carry no switch. Functors are written against choose, which has a scalar and a vector
 * form, so the vector loop and the leftover loop share one formula.
 */
#include "korvane-core/indicators/window_sums.h"

#include "korvane-core/indicators/lanes.h"

namespace korvane::indicators::detail {

namespace {

constexpr float kSumsTiny = 1e-10f;

// Both values are computed before the choice, so a functor may divide by zero and have the result
// discarded.
inline float choose(bool c, float a, float b) { return c ? a : b; }
[[gnu::always_inline]] inline lanes::F32 choose(lanes::I32 c, lanes::F32 a, lanes::F32 b) {
  return lanes::select(c, a, b);
}

// The ratios for one bar (float) or a vector of bars (lanes::F32), with the same operations.
struct MoneyFlowIndex {
  template <class T>
  [[gnu::always_inline]] T operator()(T a, T b) const {
    // T{} + 100.0f spreads the constant over all lanes. Sums of 3 and 1 give 100 - 100 / 4 = 75.
    return choose(b < kSumsTiny, T{} + 100.0f, 100.0f - 100.0f / (a / b + 1.0f));
  }
};
struct ChaikinFlow {
  template <class T>
  [[gnu::always_inline]] T operator()(T a, T b) const {
    return choose(b > 0.0f, a / b, T{});
  }
};
struct ChandeMomentum {
  template <class T>
  [[gnu::always_inline]] T operator()(T a, T b) const {
    const T total = a + b;
    return choose(total < kSumsTiny, T{}, (a - b) * 100.0f / total);
  }
};

// Two vectors of bars at a time: four chains of additions in flight.
template <class Ratio>
[[gnu::always_inline]] inline void run(const float* x, const float* y, float* out, std::size_t first, std::size_t end,
                                       std::size_t p, Ratio ratio) {
  using namespace lanes;
  constexpr std::size_t W = kWidth;
  std::size_t i = first;
  for (; i + 2 * W <= end; i += 2 * W) {
    // Each lane sums its own window: with p = 3 and i = 10, s is 8, lane 0 adds x[8..10] and lane
    // 1 adds x[9..11], both oldest first.
    const std::size_t s = i + 1 - p;
    F32 a0{}, a1{}, b0{}, b1{};
    for (std::size_t k = 0; k < p; ++k) {
      a0 += load(x + s + k);
      a1 += load(x + s + k + W);
      b0 += load(y + s + k);
      b1 += load(y + s + k + W);
    }
    store(out + i, ratio(a0, b0));
    store(out + i + W, ratio(a1, b1));
  }
  // Bars left over when fewer than two vectors remain.
  for (; i < end; ++i) {
    float a = 0.0f, b = 0.0f;
    for (std::size_t k = i + 1 - p; k <= i; ++k) {
      a += x[k];
      b += y[k];
    }
    out[i] = ratio(a, b);
  }
}

}  // namespace

KORVANE_LANES_KERNEL
void pair_window_ratio(const float* x, const float* y, float* out, std::size_t first, std::size_t end, std::size_t p,
                       PairRatio ratio) {
  switch (ratio) {
    case PairRatio::MoneyFlowIndex:
      return run(x, y, out, first, end, p, MoneyFlowIndex{});
    case PairRatio::ChaikinFlow:
      return run(x, y, out, first, end, p, ChaikinFlow{});
    case PairRatio::ChandeMomentum:
      return run(x, y, out, first, end, p, ChandeMomentum{});
  }
}

}  // namespace korvane::indicators::detail
