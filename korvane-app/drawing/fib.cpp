/*
 * Computes price levels from the legs of a drawing and fits a regression channel to closing
 * prices. A level is a base price plus a ratio times the leg, in 32-bit floats throughout. The two
 * extension functions share one helper and differ only in whether the leg keeps its sign. The
 * channel needs two passes over the closes, since the band is measured from the fitted line.
 */
#include "korvane-app/drawing/fib.h"

#include <algorithm>
#include <cmath>

namespace korvane::drawing {

std::vector<FibLevel> default_fib_levels() {
  struct Row {
    float ratio;
    const char* label;
    bool visible;
    ColorRgba color;
  };
  static constexpr Row rows[] = {
      {0.0f, "0%", true, {1.0f, 1.0f, 1.0f, 1.0f}},        {0.236f, "23.6%", true, {0.8f, 0.6f, 1.0f, 1.0f}},
      {0.382f, "38.2%", true, {0.4f, 0.8f, 1.0f, 1.0f}},   {0.5f, "50%", true, {1.0f, 0.8f, 0.2f, 1.0f}},
      {0.618f, "61.8%", true, {0.4f, 0.8f, 1.0f, 1.0f}},   {0.786f, "78.6%", true, {0.8f, 0.6f, 1.0f, 1.0f}},
      {1.0f, "100%", true, {1.0f, 1.0f, 1.0f, 1.0f}},      {1.272f, "127.2%", false, {1.0f, 0.5f, 0.5f, 1.0f}},
      {1.618f, "161.8%", false, {1.0f, 0.3f, 0.3f, 1.0f}}, {2.0f, "200%", false, {1.0f, 0.1f, 0.1f, 1.0f}},
  };
  std::vector<FibLevel> out;
  out.reserve(std::size(rows));
  for (const Row& r : rows) out.push_back(FibLevel{r.ratio, r.label, r.visible, r.color});
  return out;
}

// Ratio 0 lands on `first` and ratio 1 on `second`: from 100 to 200, 0.618 gives 161.8. The result
// keeps pointers into `levels`, so that vector must outlive it and not be resized meanwhile.
std::vector<FibLevelPrice> fib_level_prices(float first, float second, const std::vector<FibLevel>& levels) {
  const float d = second - first;
  std::vector<FibLevelPrice> out;
  for (const FibLevel& level : levels) {
    if (!level.visible) continue;
    const float scaled = level.ratio * d;
    out.push_back(FibLevelPrice{scaled + first, &level});
  }
  return out;
}

namespace {

std::array<FibExtensionPrice, 4> extension_levels(float d, float c) {
  const float r0 = 0.618f * d;
  const float r2 = 1.618f * d;
  const float r3 = 2.618f * d;
  return {FibExtensionPrice{r0 + c, 0.618f}, FibExtensionPrice{d + c, 1.0f}, FibExtensionPrice{r2 + c, 1.618f},
          FibExtensionPrice{r3 + c, 2.618f}};
}

}  // namespace

// With points 110, 100 and 105 the leg counts as +10, giving 111.18, 115, 121.18 and 131.18; the
// signed variant uses -10 and gives 98.82, 95, 88.82 and 78.82.
std::array<FibExtensionPrice, 4> fib_extension_levels_abs(float first, float second, float third) {
  return extension_levels(std::fabs(second - first), third);
}

std::array<FibExtensionPrice, 4> fib_extension_levels_signed(float first, float second, float third) {
  return extension_levels(second - first, third);
}

RegressionChannelLines regression_channel(std::span<const float> closes, std::size_t start, std::size_t end,
                                          float stddev_mult) {
  RegressionChannelLines out;
  // Clamped before the comparison, so a start beyond the last close also returns empty lists and
  // `n` cannot wrap around.
  end = std::min(end, closes.size());
  if (start >= end) return out;
  const std::size_t n = end - start;

  float sx = 0.0f, sy = 0.0f, sxy = 0.0f, sxx = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i);
    const float y = closes[start + i];
    sx += x;
    sy += y;
    sxy += x * y;
    sxx += x * x;
  }
  const float count = static_cast<float>(n);
  const float det = sxx * count - sx * sx;
  float slope = 0.0f;
  float intercept = 0.0f;
  // A single bar makes the determinant zero; the line is then flat at the mean, with slope 0,
  // instead of dividing by zero.
  if (std::fabs(det) < 1e-10f) {
    intercept = sy / count;
  } else {
    slope = (sxy * count - sx * sy) / det;
    intercept = (sy - sx * slope) / count;
  }

  out.mid.resize(n);
  float ssr = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i);
    const float m = x * slope + intercept;
    out.mid[i] = m;
    const float r = closes[start + i] - m;
    ssr += r * r;
  }
  const float band = std::sqrt(ssr / count) * stddev_mult;
  out.upper.resize(n);
  out.lower.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.upper[i] = out.mid[i] + band;
    out.lower[i] = out.mid[i] - band;
  }
  return out;
}

}  // namespace korvane::drawing
