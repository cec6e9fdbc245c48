/*
 * Folds trades into bars and carries those bars into the live chart series. aggregator_on_trade
 * keeps one forming bar per timeframe and moves it to the closed series when a trade falls into a
 * later bar. A view borrows both parts, so counting, copying and live_series_update can treat them
 * as one ordered run. live_bar_update and live_price_update need no aggregator and edit the last
 * row of a series directly. Edits must move the series' counters forward, because caches key on
 * them.
 */
#include "korvane-core/market/candle_aggregator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane::market {

Aggregator aggregator_new(std::vector<Timeframe> timeframes) {
  Aggregator agg;
  // Read before the move empties the argument. The vectors are parallel, slot i of each belonging
  // to timeframes[i], so they must keep equal lengths.
  const std::size_t n = timeframes.size();
  agg.timeframes = std::move(timeframes);
  agg.series.reserve(n);
  for (std::size_t i = 0; i < n; ++i) agg.series.push_back(candle_series_with_capacity(10000));
  agg.open_bars.resize(n);
  agg.trade_bounds.resize(n);
  return agg;
}

void aggregator_on_trade(Aggregator& agg, const Trade& trade) {
  agg.last_trade = trade;
  for (std::size_t i = 0; i < agg.timeframes.size(); ++i) {
    auto& open = agg.open_bars[i];
    // Most trades fall into the open bar: its start is the answer without a division.
    const std::int64_t d = timeframe_duration_ms(agg.timeframes[i]);
    const std::int64_t b = open && trade.time >= open->time && trade.time - open->time < d
                               ? open->time
                               : timeframe_bar_start(agg.timeframes[i], trade.time);
    auto& bounds = agg.trade_bounds[i];
    if (open && b < open->time) continue;  // late trade for a bar already closed
    // A bar closes only when a trade of a later bar arrives, not by the clock, so in a quiet
    // market the last bar stays open.
    if (open && b > open->time) {
      candle_series_upsert(agg.series[i], *open, kAggregatorClosedCap);
      open.reset();
    }
    if (!open) {
      open = Candle{b, trade.price, trade.price, trade.price, trade.price, trade.size};
      bounds = std::pair{trade.time, trade.time};
      continue;
    }
    // Trades may arrive out of order within the bar. After times 10 and 30, one at 20 changes only
    // range and volume, while one at 5 also takes over the open.
    Candle& c = *open;
    if (trade.price > c.high) c.high = trade.price;
    if (trade.price < c.low) c.low = trade.price;
    if (!bounds) {
      bounds = std::pair{trade.time, trade.time};
    } else if (trade.time < bounds->first) {
      c.open = trade.price;
      bounds->first = trade.time;
    }
    // Open follows the earliest trade by time, close the latest (ties: the later-fed one).
    if (trade.time >= bounds->second) {
      c.close = trade.price;
      bounds->second = trade.time;
    }
    c.volume += trade.size;
  }
}

AggregatedSeriesView aggregator_view(const Aggregator& agg, std::size_t i) {
  // Points into agg's vectors, so the view follows later trades without being rebuilt, but it is
  // valid only while those vectors keep their storage.
  return AggregatedSeriesView{&agg.series[i], &agg.open_bars[i]};
}

std::size_t aggregated_series_count_until(const AggregatedSeriesView& view, std::int64_t t) {
  const auto& times = view.closed->time;
  // The open bar is newer than the closed rows, so it matters only when none of them lies above t.
  // With closed times 0 and 60000 and an open bar at 120000, t = 60000 gives 2 and t = 130000
  // gives 3.
  auto it = std::upper_bound(times.begin(), times.end(), t);
  if (it != times.end()) return static_cast<std::size_t>(it - times.begin());
  std::size_t n = times.size();
  if (*view.open && (*view.open)->time <= t) ++n;
  return n;
}

CandleSeries aggregated_series_materialize(const AggregatedSeriesView& view) {
  CandleSeries out = *view.closed;
  if (*view.open) candle_series_push(out, **view.open);
  return out;
}

std::optional<Candle> aggregated_series_last(const AggregatedSeriesView& view) {
  if (*view.open) return **view.open;
  if (!view.closed->empty()) return candle_series_get(*view.closed, view.closed->size() - 1);
  return std::nullopt;
}

bool live_series_update(CandleSeries& live, const AggregatedSeriesView& view, bool market_hours) {
  constexpr std::int64_t kMinute = 60000;
  auto last = aggregated_series_last(view);
  if (!last) return false;

  bool pushed = false;
  if (live.empty()) {
    // Counters never move backwards, or caches keyed on them could match stale data.
    CandleSeries fresh = aggregated_series_materialize(view);
    fresh.revision = std::max(fresh.revision, live.revision + 1);
    fresh.change_count = std::max(fresh.change_count, live.change_count + 1);
    live = std::move(fresh);
    pushed = true;
  } else if (live.time.back() == last->time) {
    // The aggregator's bar carries its running volume, so the merge takes the larger value; adding
    // would count the same trades again on each frame.
    candle_series_merge_last(live, *last);
  } else {
    const std::size_t total = view.closed->size() + (*view.open ? 1 : 0);
    const std::int64_t max_fillers = market_hours ? 30 : 120;
    // Index of the first bar newer than live's last row. When live is already ahead this equals
    // total, and nothing is pushed.
    const std::size_t first_new = aggregated_series_count_until(view, live.time.back());
    // A frame whose trades crossed a minute closed the series' last bar inside the aggregator:
    // its final trades are merged before the newer bars are pushed.
    if (first_new > 0) {
      const std::size_t i = first_new - 1;
      Candle same = i < view.closed->size() ? candle_series_get(*view.closed, i) : **view.open;
      if (same.time == live.time.back()) candle_series_merge_last(live, same);
    }
    for (std::size_t i = first_new; i < total; ++i) {
      Candle bar = i < view.closed->size() ? candle_series_get(*view.closed, i) : **view.open;
      const std::int64_t prev = live.time.back();
      const float c = live.close.back();
      // With market_hours, a jump of 31 minutes or more gets no fillers. Otherwise, with prev = 0
      // and a bar at 180000, flat bars go in at 60000 and 120000.
      const bool fill = !market_hours || bar.time - prev < 1860000;
      std::int64_t added = 0;
      for (std::int64_t t = prev + kMinute; fill && t < bar.time && added < max_fillers; t += kMinute, ++added)
        candle_series_push(live, {t, c, c, c, c, 0});
      candle_series_push(live, bar);
      pushed = true;
    }
  }

  // Runs even after a mere merge and without a gap limit, so a hole that the 120-filler cap left
  // is filled here, up to the normalize's own bar count.
  if (!market_hours)
    candle_series_normalize(live, kMinute, std::numeric_limits<std::int64_t>::max());
  else if (pushed)
    candle_series_normalize(live, kMinute, 1800000);
  return pushed;
}

void live_bar_update(CandleSeries& s, std::span<const Trade> trades, std::int64_t bar_ms) {
  if (s.empty() || bar_ms <= 0) return;
  bool pushed = false, changed = false;
  // The forming bar is kept in locals and written back once per run of trades.
  std::size_t i = s.size() - 1;
  std::int64_t end = s.time[i] > std::numeric_limits<std::int64_t>::max() - bar_ms
                         ? std::numeric_limits<std::int64_t>::max()
                         : s.time[i] + bar_ms;
  // A NaN volume starts from 0, since NaN plus a size would stay NaN for the rest of the bar.
  float hi = s.high[i], lo = s.low[i], cl = s.close[i], vol = std::isnan(s.volume[i]) ? 0.0f : s.volume[i];
  auto flush = [&] {
    if (!changed) return;
    s.high[i] = hi;
    s.low[i] = lo;
    s.close[i] = cl;
    s.volume[i] = vol;
  };
  for (const Trade& t : trades) {
    if (t.time >= end) {
      // Must come before the push: flush writes to row i, and i and the locals then move on to the
      // new bar.
      flush();
      // The double remainder rounds down for negative times too: time -1 with 60000 ms bars gives
      // remainder 59999 and start -60000.
      const std::int64_t start = t.time - ((t.time % bar_ms) + bar_ms) % bar_ms;
      candle_series_push(s, {start, t.price, t.price, t.price, t.price, t.size});
      pushed = true;
      changed = false;
      i = s.size() - 1;
      end = start > std::numeric_limits<std::int64_t>::max() - bar_ms ? std::numeric_limits<std::int64_t>::max()
                                                                      : start + bar_ms;
      hi = lo = cl = t.price;
      vol = t.size;
    } else if (t.time >= s.time[i]) {
      hi = std::isnan(hi) ? t.price : std::max(hi, t.price);
      lo = std::isnan(lo) ? t.price : std::min(lo, t.price);
      cl = t.price;
      vol += t.size;
      changed = true;
    }
  }
  flush();
  // Covers the last run of edits only. Earlier runs were followed by a push, which bumps the
  // counter itself.
  if (changed) ++s.change_count;
  // Comes last because it may insert rows, after which i and end would no longer fit the series.
  if (pushed) candle_series_normalize(s, bar_ms, 1800000);
}

void live_price_update(CandleSeries& s, std::int64_t time, float price, std::int64_t bar_ms) {
  if (s.empty() || bar_ms <= 0) return;
  // Opens a bar without normalizing, so skipped bars stay missing. Any earlier time moves the last
  // row instead and leaves its volume alone.
  if (time >= s.time.back() + bar_ms) {
    const std::int64_t start = time - ((time % bar_ms) + bar_ms) % bar_ms;
    candle_series_push(s, {start, price, price, price, price, 0});
    return;
  }
  const std::size_t i = s.size() - 1;
  s.close[i] = price;
  s.high[i] = std::isnan(s.high[i]) ? price : std::max(s.high[i], price);
  s.low[i] = std::isnan(s.low[i]) ? price : std::min(s.low[i], price);
  ++s.change_count;
}

}  // namespace korvane::market
