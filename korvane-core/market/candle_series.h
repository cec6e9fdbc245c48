// One bar and the columnar bar store shared by charts, indicators and feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::market {

struct Candle {
  std::int64_t time = 0;  // open time, ms since the epoch (UTC)
  float open = 0;
  float high = 0;
  float low = 0;
  float close = 0;
  float volume = 0;

  friend bool operator==(const Candle&, const Candle&) = default;
};

// Bars stored column-wise so indicator and render code can walk one column alone.
//
// Two counters:
// - `revision` follows the stored-data rule: bumped by push, a replacing or appending upsert,
//   a drop or append that moved rows, a normalize that repaired. Not bumped by in-place edits of
//   the forming bar nor by retain_increasing.
// - `change_count` is bumped by every operation that changes any value, those two included.
//   Caches that must also follow the live bar key on it instead of `revision`.
struct CandleSeries {
  std::vector<std::int64_t> time;
  std::vector<float> open;
  std::vector<float> high;
  std::vector<float> low;
  std::vector<float> close;
  std::vector<float> volume;
  std::uint64_t revision = 0;
  std::uint64_t change_count = 0;

  std::size_t size() const { return time.size(); }
  bool empty() const { return time.empty(); }
};

CandleSeries candle_series_with_capacity(std::size_t n);

// Appends one row, no ordering check; bumps.
void candle_series_push(CandleSeries& s, const Candle& c);

// Live update with a row cap: an older time is ignored, an equal time overwrites the last row's
// prices and volume, a newer time appends (dropping the oldest cap/10 rows first when full).
void candle_series_upsert(CandleSeries& s, const Candle& c, std::size_t cap);

// Row i; requires i < size().
Candle candle_series_get(const CandleSeries& s, std::size_t i);

// Removes the first min(n, size) rows.
void candle_series_drop_front(CandleSeries& s, std::size_t n);

// Appends every row of other.
void candle_series_append(CandleSeries& s, const CandleSeries& other);

// Sorts, de-duplicates (the last input row of a time wins) and fills gaps of at most
// gap_limit_ms with flat bars at the previous close. A clean series costs one scan, no allocation.
void candle_series_normalize(CandleSeries& s, std::int64_t bar_ms, std::int64_t gap_limit_ms);

// Drops each row whose time is not above the kept row before it (the first of a run survives).
// Leaves `revision` alone.
void candle_series_retain_increasing(CandleSeries& s);

// The forming bar's in-place edit: high raised, low lowered, close replaced, volume raised to
// the larger of the two. Leaves `revision` alone (bumps `change_count`). No-op on an empty series.
void candle_series_merge_last(CandleSeries& s, const Candle& c);

}  // namespace korvane::market
