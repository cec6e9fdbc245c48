// Two sums over the same sliding window, each added afresh from the window's oldest bar, and
// a ratio of them: the shape of the money flow index, Chaikin money flow and Chande momentum.
#pragma once

#include <cstddef>

namespace korvane::indicators::detail {

enum class PairRatio {
  MoneyFlowIndex,  // b < 1e-10 ? 100 : 100 - 100 / (a / b + 1)
  ChaikinFlow,     // b > 0 ? a / b : 0
  ChandeMomentum,  // a + b < 1e-10 ? 0 : (a - b) * 100 / (a + b)
};

// out[i] for i in [first, end) (first + 1 >= p) from a = x[i+1-p] + .. + x[i] and b likewise
// over y, each summed oldest first from 0, bit for bit as a loop per bar would.
void pair_window_ratio(const float* x, const float* y, float* out, std::size_t first, std::size_t end, std::size_t p,
                       PairRatio ratio);

}  // namespace korvane::indicators::detail
