#pragma once
// The window of the last `period` values with running sum and sum of squares, shared by
// the window statistics and the simple moving average.

#include <cstdint>

#include "korvane-script/builtins/builtin_support.h"

namespace korvane::script {

struct RollingWindow final : BuiltinStateData {
  // `skip_leading`: values before the first finite one are passed over, so an average of
  // another average's warm-up starts where that average does instead of never.
  RollingWindow(std::uint64_t period, bool skip_leading, std::size_t reserve = 0)
      : buf(period, reserve), period(period), skip_leading(skip_leading) {}

  builtins::Ring<double> buf;
  double sum = 0.0;
  double sum_sq = 0.0;
  std::uint64_t period;
  bool skip_leading;
  bool started = false;

  // One bar; true when the window then holds exactly `period` values.
  bool step(double x) {
    if (!started) {
      if (skip_leading && !std::isfinite(x)) return false;
      started = true;
    }
    sum = sum + x;
    sum_sq = sum_sq + x * x;
    if (auto old = buf.push(x)) {
      sum = sum - *old;
      sum_sq = sum_sq - *old * *old;
    }
    return buf.full();
  }

  double p() const { return static_cast<double>(period); }
  double average() const { return sum / p(); }
  double variance() const { return variance_of(sum, sum_sq, p()); }
  double stddev() const { return stddev_of(sum, sum_sq, p()); }

  static double variance_of(double sum, double sum_sq, double p) {
    const double mean = sum / p;
    const double msq = sum_sq / p;
    return msq - mean * mean;
  }
  // A negative variance from rounding counts as 0; a NaN one stays NaN.
  static double stddev_of(double sum, double sum_sq, double p) {
    const double v = variance_of(sum, sum_sq, p);
    if (std::isnan(v)) return v;
    return std::sqrt(v < 0.0 ? 0.0 : v);
  }
  double highest() const {
    double m = -INFINITY;
    buf.each([&](double v) {
      if (v > m) m = v;
    });
    return m;
  }
  double lowest() const {
    double m = INFINITY;
    buf.each([&](double v) {
      if (v < m) m = v;
    });
    return m;
  }
};

}  // namespace korvane::script
