/*
 * Edits the columnar bar store while keeping its six columns equally long and its counters in step
 * with what changed. Feeds add rows through push or upsert, and merge_last adjusts the forming bar
 * in place. Push and append do not check order, so unordered input needs normalize, which sorts
 * and fills gaps, or retain_increasing, which only drops rows.
 */
#include "korvane-core/market/candle_series.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace korvane::market {
namespace {

void bump(CandleSeries& s) {
  ++s.revision;
  ++s.change_count;
}

// Clamps instead of wrapping. A sum overflows only when both operands share a sign, so the sign of
// b tells which end was passed.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

// A difference overflows upward only when b is negative, hence the reversed test. Wrapping would
// turn a huge forward gap into a negative one and make ordered rows look unsorted.
std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

// A gap of d ms is filled when it spans at most 100001 bar lengths and stays within the limit.
bool fillable_gap(std::int64_t d, std::int64_t bar_ms, std::int64_t gap_limit_ms) {
  // An uneven gap counts as well: with 60000 ms bars, d = 90000 passes and gets one flat bar at
  // 60000.
  return d > bar_ms && d <= gap_limit_ms && (d / bar_ms) - 1 < 100001;
}

void push_row(CandleSeries& s, std::int64_t t, float o, float h, float l, float c, float v) {
  s.time.push_back(t);
  s.open.push_back(o);
  s.high.push_back(h);
  s.low.push_back(l);
  s.close.push_back(c);
  s.volume.push_back(v);
}

}  // namespace

CandleSeries candle_series_with_capacity(std::size_t n) {
  CandleSeries s;
  s.time.reserve(n);
  s.open.reserve(n);
  s.high.reserve(n);
  s.low.reserve(n);
  s.close.reserve(n);
  s.volume.reserve(n);
  return s;
}

void candle_series_push(CandleSeries& s, const Candle& c) {
  push_row(s, c.time, c.open, c.high, c.low, c.close, c.volume);
  bump(s);
}

void candle_series_upsert(CandleSeries& s, const Candle& c, std::size_t cap) {
  if (!s.empty()) {
    std::int64_t last = s.time.back();
    if (c.time < last) return;
    if (c.time == last) {
      s.open.back() = c.open;
      s.high.back() = c.high;
      s.low.back() = c.low;
      s.close.back() = c.close;
      s.volume.back() = c.volume;
      bump(s);
      return;
    }
  }
  // Dropping a tenth at once spreads the cost of shifting the columns over many appends: a cap of
  // 100000 frees 10000 rows.
  if (s.size() >= cap) candle_series_drop_front(s, cap / 10);
  candle_series_push(s, c);
}

Candle candle_series_get(const CandleSeries& s, std::size_t i) {
  return Candle{s.time[i], s.open[i], s.high[i], s.low[i], s.close[i], s.volume[i]};
}

void candle_series_drop_front(CandleSeries& s, std::size_t n) {
  n = std::min(n, s.size());
  if (n == 0) return;
  // The same n must leave every column, or values would slip against their times. Row indexes held
  // by a caller shift down by n.
  auto cut = [n](auto& col) { col.erase(col.begin(), col.begin() + static_cast<std::ptrdiff_t>(n)); };
  cut(s.time);
  cut(s.open);
  cut(s.high);
  cut(s.low);
  cut(s.close);
  cut(s.volume);
  bump(s);
}

void candle_series_append(CandleSeries& s, const CandleSeries& other) {
  if (other.empty()) return;
  // other must be a different series, as a vector cannot insert a range of its own elements.
  auto add = [](auto& dst, const auto& src) { dst.insert(dst.end(), src.begin(), src.end()); };
  add(s.time, other.time);
  add(s.open, other.open);
  add(s.high, other.high);
  add(s.low, other.low);
  add(s.close, other.close);
  add(s.volume, other.volume);
  bump(s);
}

void candle_series_normalize(CandleSeries& s, std::int64_t bar_ms, std::int64_t gap_limit_ms) {
  const std::size_t n = s.size();
  if (bar_ms < 1 || n < 2) return;

  bool needs_repair = false;
  for (std::size_t i = 1; i < n && !needs_repair; ++i) {
    std::int64_t d = sat_sub(s.time[i], s.time[i - 1]);
    needs_repair = d <= 0 || fillable_gap(d, bar_ms, gap_limit_ms);
  }
  if (!needs_repair) return;

  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts row numbers, not rows. Stability keeps equal times in input order, which the last-wins
  // rule below depends on: times 20, 10, 20 give rows 1, 0, 2, and row 2 then replaces row 0.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return s.time[a] < s.time[b]; });

  // Of rows sharing a time, the one latest in input order survives.
  std::vector<std::size_t> kept;
  kept.reserve(n);
  for (std::size_t idx : order) {
    if (!kept.empty() && s.time[kept.back()] == s.time[idx])
      kept.back() = idx;
    else
      kept.push_back(idx);
  }

  CandleSeries out = candle_series_with_capacity(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    std::size_t r = kept[k];
    if (k > 0) {
      std::int64_t t_prev = out.time.back();
      float c_prev = out.close.back();
      std::int64_t t_cur = s.time[r];
      std::int64_t gap = sat_sub(t_cur, t_prev);
      if (gap <= gap_limit_ms && (gap <= bar_ms || (gap / bar_ms) - 1 < 100001)) {
        // Flat bars repeat the previous close with no volume. Near the int64 limit sat_add holds t
        // at the maximum, which is not below t_cur, so the loop still ends.
        for (std::int64_t t = sat_add(t_prev, bar_ms); t < t_cur; t = sat_add(t, bar_ms))
          push_row(out, t, c_prev, c_prev, c_prev, c_prev, 0.0f);
      }
    }
    push_row(out, s.time[r], s.open[r], s.high[r], s.low[r], s.close[r], s.volume[r]);
  }

  // Moves the columns one by one rather than assigning out as a whole, which would reset the
  // counters of s to zero.
  s.time = std::move(out.time);
  s.open = std::move(out.open);
  s.high = std::move(out.high);
  s.low = std::move(out.low);
  s.close = std::move(out.close);
  s.volume = std::move(out.volume);
  bump(s);
}

void candle_series_retain_increasing(CandleSeries& s) {
  const std::size_t n = s.size();
  if (n < 2) return;
  std::size_t w = 1;
  for (std::size_t j = 1; j < n; ++j) {
    // Compares with the last kept row, not the previous input row: 10, 30, 20, 25, 40 keeps 10,
    // 30, 40. w is both the kept count and the next write slot and never passes j, so no unread
    // row is overwritten.
    if (s.time[w - 1] < s.time[j]) {
      if (w != j) {
        s.time[w] = s.time[j];
        s.open[w] = s.open[j];
        s.high[w] = s.high[j];
        s.low[w] = s.low[j];
        s.close[w] = s.close[j];
        s.volume[w] = s.volume[j];
      }
      ++w;
    }
  }
  if (w == n) return;
  s.time.resize(w);
  s.open.resize(w);
  s.high.resize(w);
  s.low.resize(w);
  s.close.resize(w);
  s.volume.resize(w);
  ++s.change_count;  // rows went away, but the stored-data revision stays by design
}

void candle_series_merge_last(CandleSeries& s, const Candle& c) {
  if (s.empty()) return;
  // Comparisons with NaN are false, so a NaN already in high, low or volume stays and an incoming
  // one is ignored there; close is taken as it comes.
  if (c.high > s.high.back()) s.high.back() = c.high;
  if (c.low < s.low.back()) s.low.back() = c.low;
  s.close.back() = c.close;
  if (c.volume > s.volume.back()) s.volume.back() = c.volume;
  ++s.change_count;
}

}  // namespace korvane::market
