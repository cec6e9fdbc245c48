#pragma once
// The market-data side of one chart that its view does not hold: the series it reads, its
// timeframe cache, comparison, history paging, footprint and heatmap-backfill requests and their
// state. The frame update's data steps read and write these fields; the panel raises the request
// flags and draws from the series.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::feed {
struct AggTradesProgress;
}

namespace korvane::chart {

using Instant = std::chrono::steady_clock::time_point;
using SharedFootprint = feed::SharedLocked<chart_types::LiveFootprint>;

// Progress of one footprint download (total, done, retries), written by its tasks with atomics.
using FootprintProgress = feed::AggTradesProgress;

struct ComparisonSlot {
  std::string symbol;
  feed::SharedCandleSeries series;  // null until loaded
  std::uint32_t slot_id = 0;
  bool loading = false;
};

struct CachedSeries {
  market::Timeframe timeframe;
  feed::SharedCandleSeries series;
  Instant fetched_at;
};

struct ChartDataState {
  std::string symbol_text = "BTC";

  // The chart's own series; M1 charts without one read the symbol's shared series.
  feed::SharedCandleSeries series;
  std::vector<CachedSeries> timeframe_cache;
  std::vector<ComparisonSlot> comparison_slots;
  std::vector<std::uint32_t> pending_comparisons;

  // The timeframe the last reload was for; the view switching away from it reloads.
  market::Timeframe loaded_timeframe{market::TimeframeKind::M1};
  bool older_requested = false;
  bool date_range_requested = false;
  // End of the custom range on show: trades after it belong to no loaded bar and add none.
  std::optional<std::int64_t> range_end_ms;
  bool date_range_window_open = false;
  std::optional<Instant> history_retry_at;
  std::optional<std::string> history_notice;
  // history_loading was raised for the load of the symbol's shared series, not for a request
  // of the chart's own.
  bool awaiting_shared_history = false;
  bool view_fitted = false;
  bool close_gaps = false;
  // Raised when bars moved under the drawings or were put in front: the panel re-anchors its
  // drawings and drops its indicator caches, then clears them.
  bool drawings_dirty = false;
  bool indicator_caches_stale = false;

  // Footprint history.
  SharedFootprint footprint;
  std::shared_ptr<FootprintProgress> footprint_progress;
  bool footprint_loading = false;
  bool footprint_exhausted = false;
  bool footprint_older_requested = false;
  std::optional<std::int64_t> footprint_cursor;
  float footprint_tick = 1.0f;
  std::optional<std::string> footprint_status;

  // Heatmap backfill.
  std::string tardis_api_key;  // never logged
  std::string tardis_date;
  std::string tardis_exchange = "binance";
  std::uint8_t tardis_depth = 0;
  std::optional<std::string> backfill_status;
  bool backfill_running = false;
  bool backfill_requested = false;
};

}  // namespace korvane::chart
