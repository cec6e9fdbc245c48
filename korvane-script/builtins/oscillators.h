#pragma once
// State machines shared by the oscillators: Wilder's RSI and the three-stage MACD.

#include <cstdint>
#include <span>
#include <vector>

#include "korvane-script/builtins/average_builtins.h"

namespace korvane::script {

struct RsiState final : BuiltinStateData {
  explicit RsiState(std::uint64_t period) : period(period) {}
  std::vector<double> changes;  // until the seed is taken
  std::uint64_t period;
  double previous = builtins::kNaN64;
  double avg_gain = 0.0;
  double avg_loss = 0.0;
  bool seeded = false;
  bool has_previous = false;
};

// The RSI after `value`; NaN while warming up.
double rsi_step(RsiState& st, double value);

struct MacdState final : BuiltinStateData {
  MacdState(std::uint64_t fast, std::uint64_t slow, std::uint64_t signal) : fast(fast), slow(slow), signal(signal) {}
  EmaState fast, slow, signal;
};

struct MacdValues {
  double macd, signal, hist;
};
MacdValues macd_step(MacdState& st, double x);

// A plain moving average that starts over after every value that is not finite.
struct RestartingSma {
  RestartingSma(std::uint64_t n, std::size_t reserve) : window(n == 0 ? 1 : n, reserve), n(n) {}
  builtins::Ring<double> window;
  std::uint64_t n;
  double sum = 0.0;

  double step(double x) {
    if (n == 0) return builtins::kNaN64;
    if (!std::isfinite(x)) {
      window.clear();
      sum = 0.0;
      return builtins::kNaN64;
    }
    sum += x;
    if (auto old = window.push(x)) sum -= *old;
    return window.full() ? sum / static_cast<double>(n) : builtins::kNaN64;
  }
};
std::vector<double> restarting_sma_values(std::span<const double> values, std::uint64_t n);

}  // namespace korvane::script
