// Depth history: order-book snapshots sampled into row-bucketed heatmap columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "korvane-core/market/order_book.h"

namespace korvane::market {

struct HeatmapRow {
  std::int32_t row = 0;  // floor(price / row height)
  float bid = 0;
  float ask = 0;
  friend bool operator==(const HeatmapRow&, const HeatmapRow&) = default;
};

struct HeatmapColumn {
  std::vector<HeatmapRow> rows;  // ascending row, each at most once
  std::int64_t time = 0;
  float mid = 0;
  float best_bid = 0;
  float best_ask = 0;
  float row_height = 0;
  float max = 0;  // largest bid + ask of any row
  friend bool operator==(const HeatmapColumn&, const HeatmapColumn&) = default;
};

inline constexpr std::size_t kLiveHeatmapColumns = 3600;  // 15 minutes at 250 ms
inline constexpr float kMinRowHeight = 1.1920929e-7f;

struct HeatmapBuffer {
  std::deque<HeatmapColumn> columns;  // oldest first, times non-decreasing
  std::size_t max_columns = kLiveHeatmapColumns;
  std::int64_t last_time = 0;
  std::uint64_t samples = 0;   // bumped by every appended column
  std::uint64_t revision = 0;  // bumped by every batch intake that leaves the buffer non-empty
  float max_level = 0;         // largest level seen (a sampled size, or an ingested row's bid + ask), never decreases
  float row_height = kMinRowHeight;
};

// Row height clamped to at least the float epsilon.
HeatmapBuffer heatmap_buffer_new(float row_height, std::size_t max_columns = kLiveHeatmapColumns);

// Samples the best levels_per_side levels of each side into one column, keeping at most max_rows
// rows nearest the mid (0 = no cap). A book without a usable level adds nothing.
void sample_order_book(HeatmapBuffer& buffer, const OrderBook& book, std::int64_t now_ms, std::size_t levels_per_side,
                       std::size_t max_rows);

// Takes a batch of replayed or downloaded columns in, in order. A column is skipped when it is not
// newer than last_time (once a time is known) or lies on another price grid than the buffer; the cap
// applies as for samples. Returns how many columns were appended.
std::size_t heatmap_buffer_ingest(HeatmapBuffer& buffer, std::vector<HeatmapColumn> columns);

// The replay of the symbol's log, which may land after the first live samples: columns older
// than the buffer's oldest go in front of it (the newest of them, as far as the cap leaves
// room), later ones are ingested as above. Returns how many columns were taken.
std::size_t heatmap_buffer_replay(HeatmapBuffer& buffer, std::vector<HeatmapColumn> columns);

// Summed (bid, ask) over rows lo..hi inclusive.
std::pair<float, float> heatmap_rows_in_range(const HeatmapColumn& column, std::int32_t lo, std::int32_t hi);

// Index range [first, last) of the columns with from_ms <= time <= to_ms.
struct HeatmapColumnRange {
  std::size_t first = 0;
  std::size_t last = 0;
  bool empty() const { return first >= last; }
  std::size_t size() const { return empty() ? 0 : last - first; }
};
HeatmapColumnRange depth_history_range(const HeatmapBuffer& buffer, std::int64_t from_ms, std::int64_t to_ms);

// First column whose time is at or after t; nullptr past the newest.
const HeatmapColumn* depth_snapshot_at_or_after(const HeatmapBuffer& buffer, std::int64_t t);

// Newest minus oldest column time, 0 for an empty buffer.
std::int64_t depth_history_span(const HeatmapBuffer& buffer);

}  // namespace korvane::market
