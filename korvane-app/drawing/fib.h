#pragma once
// Fibonacci and regression geometry behind the Fibonacci and channel drawings.
// All arithmetic is 32-bit so the painter's numbers match across platforms.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "korvane-app/drawing/shape.h"

namespace korvane::drawing {

// A visible level's price; `level` points into the list that was passed in.
struct FibLevelPrice {
  float price = 0.0f;
  const FibLevel* level = nullptr;
};

struct FibExtensionPrice {
  float price = 0.0f;
  float ratio = 0.0f;
};

// Element i of each list belongs to bar start + i.
struct RegressionChannelLines {
  std::vector<float> mid;
  std::vector<float> upper;
  std::vector<float> lower;
};

// The ten levels every new retracement, fan, arcs and circles drawing starts with.
std::vector<FibLevel> default_fib_levels();

std::vector<FibLevelPrice> fib_level_prices(float first, float second, const std::vector<FibLevel>& levels);

// Projects upward from `third` by multiples of the first leg's height.
std::array<FibExtensionPrice, 4> fib_extension_levels_abs(float first, float second, float third);
// Projects in the direction of the first leg.
std::array<FibExtensionPrice, 4> fib_extension_levels_signed(float first, float second, float third);

// Least-squares line through closes[start, end) with a band of stddev_mult times the
// root-mean-square residual. An empty range (end clamped to the closes) gives empty lists.
RegressionChannelLines regression_channel(std::span<const float> closes, std::size_t start, std::size_t end,
                                          float stddev_mult);

}  // namespace korvane::drawing
