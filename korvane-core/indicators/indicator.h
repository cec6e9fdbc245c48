// Dispatcher and per-indicator cache of the indicator library.
#pragma once

#include <cstdint>
#include <optional>

#include "korvane-core/indicators/indicator_kind.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::indicators {

// Pure: reads the series, never fails (what cannot be computed is NaN).
IndicatorOutput compute_indicator(const market::CandleSeries& series, const IndicatorKind& kind);

// One per indicator, owned by the caller. Keyed on the series' revision and also on its
// change counter, so an in-place edit of the forming bar is picked up too.
struct IndicatorCacheSlot {
  std::optional<IndicatorOutput> output;
  std::uint64_t revision = 0;
  std::uint64_t change_count = 0;
  std::uint64_t spec_hash = 0;
};

// Recomputes only when the series or the indicator kind changed; the reference stays valid until the
// next call with the same slot.
const IndicatorOutput& indicator_cache_get(const market::CandleSeries& series, const IndicatorKind& kind,
                                           IndicatorCacheSlot& slot);

}  // namespace korvane::indicators
