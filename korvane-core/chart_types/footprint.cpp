/*
 * Sums trades into bars that split volume into buys and sells per price level. build_footprint
 * handles a whole batch, one bar per task, while footprint_on_trade feeds a live bar one trade at
 * a time; both add trades through add_at, so their totals follow the same rules. The level with
 * the most volume is found only once a bar is complete, so the live bar's `poc` is not kept up to
 * date here. footprint_merge_history joins batch bars into the live list.
 */
#include "korvane-core/chart_types/footprint.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace korvane::chart_types {

namespace {
constexpr float kMinTick = 1e-8f;

// Leaves `close` to the first add_at call, which must follow.
FootprintBar open_bar(std::int64_t start, float price) {
  FootprintBar b;
  b.time = start;
  b.open = price;
  b.high = price;
  b.low = price;
  return b;
}
}  // namespace

// Rounds to the nearest multiple of the tick: 100.13 at 0.25 is 400.52 ticks, so 401, giving
// 100.25. Prices on the same tick yield the same float, which lets it serve as a map key.
float footprint_price_level(float price, float tick_size) { return tick_size * std::round(price / tick_size); }

namespace {
// `delta` is buys minus sells: a buy of 3 and a sell of 5 leave -2. Trades must arrive in time
// order for `close` to be the last price.
void add_at(FootprintBar& bar, FootprintLevel& l, float price, float size, bool is_buy) {
  if (is_buy) {
    l.buy += size;
    bar.delta += size;
    bar.buy_volume += size;
  } else {
    l.sell += size;
    bar.delta -= size;
    bar.sell_volume += size;
  }
  if (price > bar.high) bar.high = price;
  if (price < bar.low) bar.low = price;
  bar.close = price;
}
}  // namespace

void footprint_bar_add_trade(FootprintBar& bar, float level, float price, float size, bool is_buy) {
  add_at(bar, bar.levels[level], price, size, is_buy);
}

void footprint_bar_update_poc(FootprintBar& bar) {
  float best = 0.0f;
  for (const auto& [price, l] : bar.levels) {
    const float total = l.buy + l.sell;
    // The strict comparison keeps the first of equal levels: totals 5, 8, 8 pick the second entry.
    // If no level has volume, `poc` stays as it was.
    if (total > best) {
      best = total;
      bar.poc = price;
    }
  }
}

std::vector<FootprintBar> build_footprint(std::span<const market::Trade> trades, market::Timeframe timeframe,
                                          float tick_size) {
  std::vector<FootprintBar> bars;
  if (trades.empty()) return bars;
  // Zero, negative and NaN ticks all fail this comparison and take the minimum, so the level
  // division never sees zero.
  const float tick = tick_size > kMinTick ? tick_size : kMinTick;

  // Cut into runs of equal bar start, in input order (no regrouping of unsorted input).
  struct Run {
    std::size_t begin, end;
    std::int64_t start;
  };
  std::vector<Run> runs;
  std::int64_t cur = market::timeframe_bar_start(timeframe, trades[0].time);
  std::size_t begin = 0;
  for (std::size_t i = 1; i < trades.size(); ++i) {
    const std::int64_t s = market::timeframe_bar_start(timeframe, trades[i].time);
    // Starts 0, 60, 0 make three runs, and so two separate bars that start at 0.
    if (s != cur) {
      runs.push_back({begin, i, cur});
      begin = i;
      cur = s;
    }
  }
  // The loop closes a run only when the next one begins, so the last is added here.
  runs.push_back({begin, trades.size(), cur});

  // Sized up front so that the parallel tasks each write their own slot and need no lock.
  bars.resize(runs.size());
  auto build_run = [&](std::size_t r) {
    const Run& run = runs[r];
    FootprintBar b = open_bar(run.start, trades[run.begin].price);
    // Consecutive trades mostly hit the level just used: skip the map search for them.
    FootprintLevel* entry = nullptr;
    float entry_level = 0.0f;
    for (std::size_t i = run.begin; i < run.end; ++i) {
      const market::Trade& t = trades[i];
      const float level = footprint_price_level(t.price, tick);
      // A level is inserted only here, where the pointer is also renewed, so it cannot be left
      // stale by an insertion.
      if (!entry || level != entry_level) {
        entry = &b.levels[level];
        entry_level = level;
      }
      add_at(b, *entry, t.price, t.size, t.side == 1);
    }
    footprint_bar_update_poc(b);
    bars[r] = std::move(b);
  };
  if (runs.size() == 1) {
    build_run(0);
  } else {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, runs.size()), [&](const tbb::blocked_range<std::size_t>& rg) {
      for (std::size_t r = rg.begin(); r != rg.end(); ++r) build_run(r);
    });
  }
  std::sort(bars.begin(), bars.end(), [](const FootprintBar& a, const FootprintBar& b) { return a.time < b.time; });
  return bars;
}

void footprint_merge_history(LiveFootprint& fp, std::vector<FootprintBar> bars) {
  std::map<std::int64_t, FootprintBar> by_start;
  for (FootprintBar& b : fp.completed) by_start.insert_or_assign(b.time, std::move(b));
  // Inserted second, so a history bar replaces the completed bar of the same start. The map also
  // leaves the list in time order; the current bar is not touched.
  for (FootprintBar& b : bars) by_start.insert_or_assign(b.time, std::move(b));
  fp.completed.clear();
  fp.completed.reserve(by_start.size());
  for (auto& [start, b] : by_start) fp.completed.push_back(std::move(b));
}

void footprint_on_trade(LiveFootprint& fp, float price, float size, std::int64_t time, bool is_buy) {
  const std::int64_t start = market::timeframe_bar_start(fp.timeframe, time);
  const float level = footprint_price_level(price, fp.tick_size);
  // Only a later start closes the bar. A late trade, say from 0 while the bar of 60 is open, is
  // counted in the open bar.
  if (fp.current && fp.current->time < start) {
    // Must run before the bar is moved into the completed list.
    footprint_bar_update_poc(*fp.current);
    fp.completed.push_back(std::move(*fp.current));
    fp.current.reset();
    // The oldest bar sits at the front and is the one dropped.
    if (fp.completed.size() > kLiveFootprintMaxCompleted) fp.completed.erase(fp.completed.begin());
  }
  if (!fp.current) fp.current = open_bar(start, price);
  footprint_bar_add_trade(*fp.current, level, price, size, is_buy);
}

}  // namespace korvane::chart_types
