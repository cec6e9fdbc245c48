// Renko bricks of fixed size built from the chart's closes.
#pragma once

#include <cstdint>
#include <optional>

#include "korvane-core/market/candle_series.h"

namespace korvane::chart_types {

struct RenkoParams {
  float brick_size = 50.0f;
  // Saved and loaded with the chart; bricks are always brick_size high.
  std::optional<std::uint64_t> atr_period;

  friend bool operator==(const RenkoParams&, const RenkoParams&) = default;
};

// Each brick takes the time and volume of the bar that completed it, so a bar that moves
// several brick sizes yields several bricks with that bar's time.
market::CandleSeries renko(const market::CandleSeries& series, const RenkoParams& params);

}  // namespace korvane::chart_types
