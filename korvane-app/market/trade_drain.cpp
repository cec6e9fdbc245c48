/*
 * Carries new trades from each symbol's ring into candles, one symbol at a time through a buffer
 * kept in the market state. A batch goes to the symbol's aggregator, whose minute candles are
 * merged into the shared series, and then to the charts and overlays that show the symbol. Each
 * drained symbol is marked pending, and a last step turns due marks into a higher release count.
 * Repairing the series is a separate pass, which remembers per series what it last checked so that
 * unchanged ones are skipped.
 */
#include "korvane-app/market/trade_drain.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <span>

#include <spdlog/logger.h>

#include "korvane-app/market/market_state.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/market/candle_aggregator.h"
#include "korvane-core/market/timeframe.h"
#include "korvane-core/net/runtime.h"

namespace korvane::live_market {

namespace {

constexpr std::int64_t kMinuteMs = 60000;
constexpr std::int64_t kNoGapLimit = std::numeric_limits<std::int64_t>::max();
// Thirty minutes in milliseconds, passed for symbols whose feed has market hours; other symbols
// get the largest 64-bit value, in effect no limit.
constexpr std::int64_t kMarketHoursGapLimit = 1800000;

// Without a registry, or without a feed for the symbol, the answer is false, so the symbol is
// handled like one that trades around the clock.
bool keeps_gaps(const MarketState& m, const std::string& symbol) {
  if (!m.feed_registry) return false;
  auto feed = feed::feed_for_symbol(*m.feed_registry, symbol);
  return feed && feed->capabilities().market_hours;
}

void merge_into_shared(const SymbolEntry& e, bool gaps) {
  if (!e.aggregator || !e.series) return;
  const auto m1 = market::timeframe_index_in(e.aggregator->timeframes, market::Timeframe{market::TimeframeKind::M1});
  if (!m1) return;
  auto view = market::aggregator_view(*e.aggregator, *m1);
  e.series->write([&](market::CandleSeries& s) { market::live_series_update(s, view, gaps); });
}

// Repairs the series unless nothing changed it since it was last found sound with the same bar
// length and gap limit (every change bumps its change count).
void normalize_changed(MarketState& m, const feed::SharedCandleSeries& series, std::int64_t bar_ms,
                       std::int64_t gap_limit_ms) {
  // The key is a bare address, which a later series could be given once the old one is freed; the
  // expired() test below keeps it from inheriting the old mark.
  auto [it, fresh] = m.normalized_series.try_emplace(series.get());
  NormalizedSeries& mark = it->second;
  series->write([&](market::CandleSeries& s) {
    if (!fresh && !mark.series.expired() && mark.change_count == s.change_count && mark.bar_ms == bar_ms &&
        mark.gap_limit_ms == gap_limit_ms)
      return;
    market::candle_series_normalize(s, bar_ms, gap_limit_ms);
    // The count is read after the repair, so changes made by the repair itself do not trigger
    // another one on the next call.
    mark = {series, s.change_count, bar_ms, gap_limit_ms};
  });
}

// One release per symbol and frame, decided before any chart draws: every chart of the symbol
// takes the same newest bar.
void release_live_bars(MarketState& m, const kit::Clock& clock) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now_mono().time_since_epoch()).count();
  for (auto& [symbol, entry] : m.symbols) {
    LiveRelease& r = entry.release;
    if (!r.pending) continue;
    const std::size_t bars =
        entry.series ? entry.series->read([](const market::CandleSeries& s) { return s.size(); }) : 0;
    // With the last release at 1000 ms and 120 bars, a symbol still at 120 bars waits at 1200 ms
    // and stays pending; it is released at 1250 ms, or earlier once the bar count differs. The
    // first release has no earlier time and goes out at once.
    if (r.at_ms && now - *r.at_ms < kLiveReleaseMs && bars == r.bars) continue;
    ++r.count;
    r.pending = false;
    r.at_ms = now;
    r.bars = bars;
  }
}

}  // namespace

std::size_t drain_live_trades(MarketState& m, ChartWindows& charts, const kit::Clock& clock) {
  auto& buffer = m.trade_buffer;
  if (buffer.capacity() < kTradeDrainBudget) buffer.reserve(kTradeDrainBudget);
  std::size_t taken = 0;
  for (auto& [symbol, entry] : m.symbols) {
    if (!entry.trade_ring) continue;
    const std::size_t dropped = market::trade_ring_drain_into(*entry.trade_ring, buffer, kTradeDrainBudget);
    if (dropped > 0)
      kit::logger("korvane::market_data")
          ->debug("dropped {} stale live tick(s) for {} to keep the chart responsive", dropped, symbol);
    if (buffer.empty()) continue;
    taken += buffer.size();
    // Moves only when a symbol had trades, so quiet frames leave the time of the last batch in
    // place.
    m.last_drain_ms = clock.now_unix_ms();

    const bool gaps = keeps_gaps(m, symbol);
    if (entry.aggregator) {
      for (const auto& t : buffer) market::aggregator_on_trade(*entry.aggregator, t);
      merge_into_shared(entry, gaps);
    }

    const market::Trade& newest = buffer.back();
    for (auto& [id, chart] : charts) {
      if (chart.view.symbol == symbol) {
        // The record comes with the footprint's history download (which covers the trades up to
        // its start): made here first, it would stop that download from ever being scheduled.
        if (chart_types::is_chart_type(chart.view.chart_type, chart_types::ChartType::Footprint) &&
            chart.data.footprint) {
          chart.data.footprint->write([&](chart_types::LiveFootprint& fp) {
            for (const auto& t : buffer)
              chart_types::footprint_on_trade(fp, t.price, t.size, t.time, t.side == market::kTradeSideBuy);
          });
        }
        const std::int64_t d = market::timeframe_duration_ms(chart.view.timeframe);
        // A past range is shown as loaded: a live bar after it would have the gap filled with flat bars.
        const bool past_range = chart.data.range_end_ms && newest.time > *chart.data.range_end_ms;
        // The newest trade decides for the whole batch: one past the range's end keeps all of it
        // out, while one exactly at the end still moves the bar.
        if (!(chart.view.timeframe == market::Timeframe{market::TimeframeKind::M1}) && chart.data.series && !past_range)
          chart.data.series->write([&](market::CandleSeries& s) { market::live_bar_update(s, buffer, d); });
      }
      // Runs for charts of other symbols too. An overlay takes just the newest price, in the bar
      // length of the chart it lies on.
      for (auto& slot : chart.data.comparison_slots) {
        if (slot.symbol != symbol || !slot.series) continue;
        const std::int64_t d = market::timeframe_duration_ms(chart.view.timeframe);
        slot.series->write(
            [&](market::CandleSeries& s) { market::live_price_update(s, newest.time, newest.price, d); });
      }
    }
    // The next symbol uses the same buffer, so each pass leaves it empty.
    buffer.clear();
    entry.release.pending = true;
  }
  // Runs after the loop so that the bar counts include this frame's merges, and also releases
  // symbols still pending from earlier frames.
  release_live_bars(m, clock);
  return taken;
}

void normalize_live_series(MarketState& m, ChartWindows& charts) {
  for (const auto& [symbol, entry] : m.symbols) {
    if (!entry.series) continue;
    const std::int64_t limit = keeps_gaps(m, symbol) ? kMarketHoursGapLimit : kNoGapLimit;
    normalize_changed(m, entry.series, kMinuteMs, limit);
  }
  for (auto& [id, chart] : charts) {
    if (!chart.data.series || chart.data.close_gaps) continue;
    if (chart.view.timeframe.is_custom() && chart.view.timeframe.count == 0) continue;
    const std::int64_t d = market::timeframe_duration_ms(chart.view.timeframe);
    const std::int64_t limit = keeps_gaps(m, chart.view.symbol) ? kMarketHoursGapLimit : kNoGapLimit;
    // Marks belong to the series, so one already repaired above with the same bar length and limit
    // is not repaired again here.
    normalize_changed(m, chart.data.series, d, limit);
  }
  std::erase_if(m.normalized_series, [](const auto& entry) { return entry.second.series.expired(); });
}

}  // namespace korvane::live_market
