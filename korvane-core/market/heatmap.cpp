/*
 * Turns order book snapshots into columns of price rows, keeps a bounded run of them and answers
 * range queries over it. Live samples and ingested columns go on at the back, while replay can
 * also fill free room at the front with older ones. The lookups use binary search, so columns must
 * stay ordered by time and the rows in a column by index. sample_order_book does not check its
 * time, so its caller has to pass rising ones.
 */
#include "korvane-core/market/heatmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "korvane-core/kit/saturating_cast.h"

namespace korvane::market {

HeatmapBuffer heatmap_buffer_new(float row_height, std::size_t max_columns) {
  HeatmapBuffer b;
  b.max_columns = max_columns;
  // Written so that a NaN height fails the test and gets the minimum too.
  b.row_height = row_height >= kMinRowHeight ? row_height : kMinRowHeight;
  return b;
}

namespace {

void push_capped(HeatmapBuffer& buffer, HeatmapColumn&& column) {
  // Makes room before adding. The empty() test keeps pop_front off an empty buffer when
  // max_columns is 0; such a buffer still holds one column.
  if (!buffer.columns.empty() && buffer.columns.size() >= buffer.max_columns) buffer.columns.pop_front();
  buffer.last_time = column.time;
  buffer.columns.push_back(std::move(column));
  ++buffer.samples;
}

}  // namespace

void sample_order_book(HeatmapBuffer& buffer, const OrderBook& book, std::int64_t now_ms, std::size_t levels_per_side,
                       std::size_t max_rows) {
  if (levels_per_side == 0) return;
  const float best_bid = book.bids.empty() ? 0.0f : static_cast<float>(book.bids.level(0).price);
  const float best_ask = book.asks.empty() ? 0.0f : static_cast<float>(book.asks.level(0).price);
  // A missing side counts as 0, so with only one side present mid is that side's best price.
  const float mid = (best_bid > 0 && best_ask > 0) ? (best_bid + best_ask) * 0.5f : std::max(best_bid, best_ask);
  const float inv = 1.0f / buffer.row_height;

  std::unordered_map<std::int32_t, std::pair<float, float>> sums;
  auto collect = [&](const OrderBookSide& side, bool bid) {
    std::size_t left = levels_per_side;
    side.for_each_best_first([&](const BookLevel& l) {
      // The count drops before the filter below, so skipped levels use up the budget too.
      if (left-- == 0) return false;
      if (!std::isfinite(l.price) || l.size <= 0) return true;  // a NaN size is kept, as the book holds it
      const float size = static_cast<float>(l.size);
      // Several levels may share a row, which adds up their sizes. With a row height of 0.5, price
      // 100.3 gives floor(200.6) = 200, the row from 100.0 up to 100.5.
      const std::int32_t row = kit::saturating_cast<std::int32_t>(std::floor(static_cast<float>(l.price) * inv));
      auto& cell = sums[row];
      (bid ? cell.first : cell.second) += size;
      if (size > buffer.max_level) buffer.max_level = size;
      return true;
    });
  };
  collect(book.bids, true);
  collect(book.asks, false);
  // A book with no usable level adds no column and leaves last_time and the sample count as they
  // were.
  if (sums.empty()) return;

  std::vector<HeatmapRow> rows;
  rows.reserve(sums.size());
  for (const auto& [row, s] : sums) rows.push_back({row, s.first, s.second});

  if (max_rows > 0 && rows.size() > max_rows) {
    // Held as 64 bits so that the distance from a row at either end of the int32 range cannot
    // overflow.
    const std::int64_t mid_row = kit::saturating_cast<std::int32_t>(std::floor(mid * inv));
    // Ties broken by row index so the kept set does not depend on hash order.
    auto nearer = [mid_row](const HeatmapRow& a, const HeatmapRow& b) {
      std::int64_t da = std::llabs(a.row - mid_row), db = std::llabs(b.row - mid_row);
      return da != db ? da < db : a.row < b.row;
    };
    // Only separates the nearest rows from the rest. With mid row 200 and max_rows 3, rows 197,
    // 199, 200, 201, 202 leave 199, 200, 201.
    std::nth_element(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(max_rows), rows.end(), nearer);
    rows.resize(max_rows);
  }
  // Restores the index order that heatmap_rows_in_range searches by.
  std::sort(rows.begin(), rows.end(), [](const HeatmapRow& a, const HeatmapRow& b) { return a.row < b.row; });

  // The column's maximum is the largest bid plus ask of a row, while max_level above follows
  // single levels.
  float max = 0;
  for (const auto& r : rows) {
    float v = r.bid + r.ask;
    if (v > max) max = v;
  }
  push_capped(buffer, HeatmapColumn{std::move(rows), now_ms, mid, best_bid, best_ask, buffer.row_height, max});
}

std::size_t heatmap_buffer_ingest(HeatmapBuffer& buffer, std::vector<HeatmapColumn> columns) {
  std::size_t taken = 0;
  for (auto& column : columns) {
    // push_capped moves last_time on, so columns of one batch are checked against each other:
    // times 10, 30, 20 take 10 and 30. A last_time of 0 lets any first column in.
    if (buffer.last_time > 0 && column.time <= buffer.last_time) continue;
    // A column on another price grid (the tick size changed) would misplace every row.
    if (!(std::fabs(column.row_height - buffer.row_height) <= kMinRowHeight)) continue;
    for (const auto& r : column.rows) buffer.max_level = std::max(buffer.max_level, r.bid + r.ask);
    push_capped(buffer, std::move(column));
    ++taken;
  }
  // Moves whenever the buffer holds columns, even if none of this batch was taken.
  if (!buffer.columns.empty()) ++buffer.revision;
  return taken;
}

std::size_t heatmap_buffer_replay(HeatmapBuffer& buffer, std::vector<HeatmapColumn> columns) {
  if (buffer.columns.empty()) return heatmap_buffer_ingest(buffer, std::move(columns));
  // Read before the ingest, which may drop the front column.
  const std::int64_t oldest = buffer.columns.front().time;
  // Splits the batch at the first column not older than the buffer, so the input should be in time
  // order. Columns the buffer already covers go to the ingest, which skips them.
  auto later = std::find_if(columns.begin(), columns.end(), [&](const HeatmapColumn& c) { return c.time >= oldest; });
  std::vector<HeatmapColumn> older;
  for (auto it = columns.begin(); it != later; ++it) {
    // As the ingest takes them: one column a time, on the buffer's price grid.
    if (!older.empty() && it->time <= older.back().time) continue;
    if (!(std::fabs(it->row_height - buffer.row_height) <= kMinRowHeight)) continue;
    older.push_back(std::move(*it));
  }
  columns.erase(columns.begin(), later);
  // Newer columns go in first, so history gets only the room they leave.
  std::size_t taken = heatmap_buffer_ingest(buffer, std::move(columns));
  const std::size_t room = buffer.max_columns > buffer.columns.size() ? buffer.max_columns - buffer.columns.size() : 0;
  const std::size_t front = std::min(room, older.size());
  for (std::size_t i = 0; i < front; ++i) {
    // Goes from the newest older column backwards, so push_front keeps time order and a lack of
    // room costs the oldest: room 2 with 10, 20, 30 adds 30, then 20. push_capped would not do, as
    // it sets last_time and appends.
    HeatmapColumn& c = older[older.size() - 1 - i];
    for (const auto& r : c.rows) buffer.max_level = std::max(buffer.max_level, r.bid + r.ask);
    buffer.columns.push_front(std::move(c));
    ++buffer.samples;
  }
  if (front > 0) ++buffer.revision;
  return taken + front;
}

std::pair<float, float> heatmap_rows_in_range(const HeatmapColumn& column, std::int32_t lo, std::int32_t hi) {
  if (hi < lo || column.rows.empty()) return {0.0f, 0.0f};
  auto it = std::lower_bound(column.rows.begin(), column.rows.end(), lo,
                             [](const HeatmapRow& r, std::int32_t v) { return r.row < v; });
  float bid = 0, ask = 0;
  // Both ends count, so lo == hi sums a single row.
  for (; it != column.rows.end() && it->row <= hi; ++it) {
    bid += it->bid;
    ask += it->ask;
  }
  return {bid, ask};
}

namespace {

std::size_t first_at_or_after(const HeatmapBuffer& buffer, std::int64_t t) {
  auto it = std::lower_bound(buffer.columns.begin(), buffer.columns.end(), t,
                             [](const HeatmapColumn& c, std::int64_t v) { return c.time < v; });
  return static_cast<std::size_t>(it - buffer.columns.begin());
}

}  // namespace

HeatmapColumnRange depth_history_range(const HeatmapBuffer& buffer, std::int64_t from_ms, std::int64_t to_ms) {
  if (from_ms > to_ms) return {};
  std::size_t first = first_at_or_after(buffer, from_ms);
  // Searching from first is enough since from_ms <= to_ms. The result is half-open: times 10, 20,
  // 30 with 15 to 30 give {1, 3}, and 21 to 25 gives the empty {2, 2}.
  auto it = std::upper_bound(buffer.columns.begin() + static_cast<std::ptrdiff_t>(first), buffer.columns.end(), to_ms,
                             [](std::int64_t v, const HeatmapColumn& c) { return v < c.time; });
  std::size_t last = static_cast<std::size_t>(it - buffer.columns.begin());
  return {first, std::max(first, last)};
}

const HeatmapColumn* depth_snapshot_at_or_after(const HeatmapBuffer& buffer, std::int64_t t) {
  std::size_t i = first_at_or_after(buffer, t);
  // The pointer leads into the buffer and goes stale once that column is dropped.
  return i < buffer.columns.size() ? &buffer.columns[i] : nullptr;
}

std::int64_t depth_history_span(const HeatmapBuffer& buffer) {
  if (buffer.columns.empty()) return 0;
  const std::int64_t oldest = buffer.columns.front().time, newest = buffer.columns.back().time;
  return newest > oldest ? newest - oldest : 0;  // ordered times: no overflow
}

}  // namespace korvane::market
