#pragma once
// Exponential and weighted averages over 64-bit lists and their streaming states.

#include <cstdint>
#include <span>
#include <vector>

#include "korvane-script/builtins/builtin_support.h"

namespace korvane::script {

// One exponential average with a plain-mean seed. Values before the first finite one are
// passed over, so an average of another average's warm-up still produces values.
struct EmaState final : BuiltinStateData {
  explicit EmaState(std::uint64_t period) : period(period), alpha(2.0 / (static_cast<double>(period) + 1.0)) {}

  std::vector<double> seed;
  std::uint64_t period;
  double alpha;
  double value = builtins::kNaN64;
  bool seeded = false;

  double step(double x) {
    if (seeded) {
      value = (1.0 - alpha) * value + x * alpha;
      return value;
    }
    if (seed.empty() && !std::isfinite(x)) return builtins::kNaN64;
    seed.push_back(x);
    if (seed.size() < period) return builtins::kNaN64;
    double s = -0.0;
    for (double v : seed) s = s + v;
    value = s / static_cast<double>(period);
    seeded = true;
    seed.clear();
    seed.shrink_to_fit();
    return value;
  }
};

struct WmaState final : BuiltinStateData {
  explicit WmaState(std::uint64_t period, std::size_t reserve = 0) : buf(period, reserve), period(period) {}

  builtins::Ring<double> buf;
  std::uint64_t period;
  double den = 0.0;  // 1 + 2 + ... + period, added in that order once the window first fills

  double step(double x) {
    buf.push(x);
    if (!buf.full()) return builtins::kNaN64;
    if (den == 0.0)
      for (double w = 1.0; w <= static_cast<double>(period); w += 1.0) den += w;
    double num = 0.0, w = 0.0;
    buf.each([&](double v) {
      w += 1.0;
      num += w * v;
    });
    return num / den;
  }
};

}  // namespace korvane::script
