#pragma once
// The market-data side of one chart window: what it shows (symbol, timeframe, type), the series
// it reads, its history, comparison, footprint and heatmap-backfill requests and their state.
// The frame update's data steps read and write these fields; the chart panel raises the
// request flags and draws from the series.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/app/task_messages.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::feed {
struct AggTradesProgress;
}

namespace korvane::app {

using Instant = std::chrono::steady_clock::time_point;
using SharedFootprint = feed::SharedLocked<chart_types::LiveFootprint>;

// Progress of one footprint download (total, done, retries), written by its tasks with atomics.
using FootprintProgress = feed::AggTradesProgress;

// The scroll state the data steps move: bar counts and the first visible bar.
struct DataViewport {
  std::uint64_t first_index = 0;
  std::uint64_t visible_count = 120;
  std::uint64_t total = 0;
  std::uint64_t right_margin = 0;
  double frac_offset = 0;
  bool auto_scale = true;
};

// Scrolls so the newest bar is in view (the right margin kept free); never fails.
void scroll_to_latest(DataViewport& v);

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

struct ChartWindowState {
  std::string symbol = "BTC";
  std::string symbol_text = "BTC";
  std::optional<std::string> pending_symbol;
  market::Timeframe timeframe{market::TimeframeKind::M1};
  chart_types::ChartType chart_type = chart_types::ChartType::Candlestick;
  std::optional<std::uint8_t> link_group;

  // The chart's own series; M1 charts without one read the symbol's shared series.
  feed::SharedCandleSeries series;
  std::vector<CachedSeries> timeframe_cache;
  std::vector<ComparisonSlot> comparison_slots;
  std::vector<std::uint32_t> pending_comparisons;
  DataViewport viewport;

  std::string custom_range_start = "2024-01-01";
  std::string custom_range_end = "2024-12-31";
  bool history_loading = false;
  bool reload_requested = true;  // a new chart loads its history
  bool force_refetch = false;
  bool older_requested = false;
  bool history_exhausted = false;
  bool date_range_requested = false;
  bool date_range_window_open = false;
  std::optional<Instant> history_retry_at;
  std::optional<std::string> history_notice;
  bool auto_scroll = true;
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
  std::string tardis_exchange;
  std::uint8_t tardis_depth = 0;
  std::optional<std::string> backfill_status;
  bool backfill_running = false;
  bool backfill_requested = false;
};

using ChartWindows = std::map<ChartId, ChartWindowState>;

// Drops the footprint record, its progress and every footprint flag, as a full reload does.
void reset_footprint(ChartWindowState& chart);

// The series the chart shows: its own, else the symbol's shared one-minute series.
feed::SharedCandleSeries chart_display_series(const ChartWindowState& chart,
                                              const std::map<std::string, feed::SharedCandleSeries>& shared);

}  // namespace korvane::app
