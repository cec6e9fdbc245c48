// The display series a chart draws from: an immutable copy of its source series, filtered by
// trading session and transformed for Heikin-Ashi and Renko, cached per chart and rebuilt only
// when its inputs change (a ticking newest bar when its symbol's release comes, or at most
// every 250 ms).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "korvane-core/chart_types/renko.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::chart {

struct SnapshotInputs {
  std::string_view symbol;
  market::Timeframe timeframe;
  std::uint8_t chart_type = 0;
  chart_types::RenkoParams renko;
  bool prepost_market = false;  // keep bars outside the regular session
  // The live symbol's count of forming-bar releases (the trade drain's): every chart of the
  // symbol takes a ticking newest bar in the frame it is released, so two charts never show two
  // last prices. None: the chart's own 250 ms throttle.
  std::optional<std::uint64_t> release;
};

struct SnapshotCache {
  std::mutex mu;
  bool valid = false;
  std::shared_ptr<market::CandleSeries> snapshot;
  const void* source = nullptr;
  std::uint64_t source_len = 0;
  market::Candle last_bar;
  std::int64_t built_at_ms = 0;  // monotonic
  std::optional<std::uint64_t> release;
  float renko_brick_size = 0;
  std::uint32_t renko_atr_period = 0;
  std::uint8_t chart_type = 0;
  market::Timeframe timeframe;
  bool prepost = false;
  bool not_crypto = false;
};

// Calls its argument with the source series while holding the source's lock.
using SeriesReader = std::function<void(const std::function<void(const market::CandleSeries&)>&)>;

// The chart's display series. `source` names the source series object (its identity), `read`
// reads it under its lock; a null `read` stands for an empty source.
std::shared_ptr<const market::CandleSeries> display_series_snapshot(SnapshotCache& cache, const void* source,
                                                                    const SeriesReader& read, const SnapshotInputs& in,
                                                                    std::int64_t now_mono_ms);

// The brick Renko is drawn with: the chart's own where the closes span at least two of them,
// else the largest 1-2-5 step within a twentieth of their span (a brick larger than the whole
// price range would leave the chart blank).
float fitted_renko_brick(const market::CandleSeries& s, float brick_size);

// Whether a bar of this length opened at time_ms lies wholly outside the regular session of
// the symbol's asset class (stocks and indices: New York 09:30-16:00 on weekdays, judged from
// 04:00 to 19:59; forex and commodities: the 22:00 UTC settlement hour). Bars of a day or
// longer are never outside.
bool is_extended_session_bar(std::string_view symbol, std::int64_t time_ms, std::int64_t bar_ms);

}  // namespace korvane::chart
