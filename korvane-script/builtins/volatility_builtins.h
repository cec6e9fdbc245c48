#pragma once
// True range and Wilder's average true range, shared by atr, keltner and the trend built-ins.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvane-script/builtins/builtin_support.h"

namespace korvane::script {

// The largest of the bar's range and its two gaps to the previous close; a NaN operand is
// passed over.
inline double true_range(double high, double low, std::optional<double> prev_close) {
  const double range = high - low;
  if (!prev_close) return range;
  return std::fmax(std::fmax(range, std::fabs(high - *prev_close)), std::fabs(low - *prev_close));
}

struct AtrState final : BuiltinStateData {
  explicit AtrState(std::uint64_t period) : period(period) {}
  std::vector<double> seed;
  std::uint64_t period;
  double prev_close = builtins::kNaN64;
  double atr = builtins::kNaN64;
  bool has_prev_close = false;
  bool seeded = false;
};

double atr_step(AtrState& st, double high, double low, double close);

}  // namespace korvane::script
