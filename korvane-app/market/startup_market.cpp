/*
 * Fills one symbol's shared, locked market data from detached coroutines that keep their own
 * handles to it. spawn_startup_tasks starts them: the history task replaces the candle series and
 * then sets the quote, while the sampler turns the order book into heatmap columns. For the map
 * entry and the tasks to work on the same data, insert_symbol_state and spawn_startup_tasks need
 * the same FirstSymbolState. finish_history_load and depth_sample_once also serve symbols
 * subscribed later, so a change to them reaches those too.
 */
#include "korvane-app/market/startup_market.h"

#include "korvane-core/net/runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <spdlog/logger.h>

#include "korvane-core/feed/binance_feed.h"
#include "korvane-core/feed/binance_history.h"
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/history_errors.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/market/order_book.h"

namespace korvane::live_market {

namespace {

constexpr std::size_t kSampleLevelsPerSide = 2048;
constexpr std::size_t kSampleRowsPerColumn = 256;
constexpr std::uint64_t kStartupHistoryBars = 1000;

// Parameters are taken by value because the coroutine outlives the call that spawns it.
net::Task<void> startup_history_task(std::string symbol, feed::SharedCandleSeries series, SharedSeriesLoad status,
                                     feed::SharedQuote quote) {
  auto log = kit::logger("korvane_app::app");
  auto fetch = feed::binance_fetch_candles(symbol, market::Timeframe{market::TimeframeKind::M1}, kStartupHistoryBars,
                                           std::nullopt);
  auto history = co_await std::move(fetch);
  // The error is read here because the next call moves `history` away. A failure does not end the
  // task: the quote is still asked for.
  if (!history) log->error("Historical load failed: {}", history.error());
  finish_history_load(series, status, symbol, std::move(history));
  auto ticker_fetch = feed::binance_ticker_24h(symbol);
  auto ticker = co_await std::move(ticker_fetch);
  if (ticker) {
    quote->set(std::move(*ticker));
  } else {
    log->warn("Ticker fetch failed: {}", ticker.error());
  }
}

net::Task<void> startup_depth_sampler_task(feed::SharedOrderBook book, SharedHeatmapBuffer heatmap,
                                           std::shared_ptr<SamplerSink> persist) {
  co_await net::sleep_for(std::chrono::milliseconds(1500));
  for (std::uint64_t cycle = 0;; ++cycle) {
    // The sink is asked on each pass, so a sender set or cleared later counts from the next
    // sample. `cycle` advances even when no column is added: if cycle 4 adds none, the next one
    // handed on is cycle 8 at the earliest.
    depth_sample_once(book, heatmap, kit::system_clock()->now_unix_ms(), cycle,
                      persist ? persist->get() : std::optional<market::HeatmapLogSender>());
    co_await net::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace

FirstSymbolState first_symbol_state(const std::string& symbol) {
  FirstSymbolState st;
  st.live.trade_ring = std::make_shared<market::TradeRing>();
  st.live.series = feed::make_locked<market::CandleSeries>();
  st.history_load = feed::make_locked<SeriesLoad>();
  st.live.latest_quote = std::make_shared<feed::Locked<std::optional<feed::Ticker24h>, std::shared_mutex>>();
  st.live.order_book = feed::make_locked<market::OrderBook>();
  st.live.trade_tape = feed::make_locked<feed::TradeTape>(feed::trade_tape_new());
  // The floor keeps `row` above zero even for a default tick size of 0.
  float row = std::max(market::default_tick_size(symbol), 1.1920929e-7f);
  st.heatmap = feed::make_locked<market::HeatmapBuffer>(market::heatmap_buffer_new(row));
  st.aggregator = market::aggregator_new({market::Timeframe{market::TimeframeKind::M1}});
  return st;
}

void replace_live_series(const feed::SharedCandleSeries& live, market::CandleSeries bars) {
  live->write([&](market::CandleSeries& s) {
    // Counters and bars change under one write lock, so no reader sees new bars with old counters.
    // A held revision of 7 and a loaded one of 0 give 8; a loaded 12 stays 12.
    bars.revision = std::max(bars.revision, s.revision + 1);
    bars.change_count = std::max(bars.change_count, s.change_count + 1);
    s = std::move(bars);
  });
}

void begin_history_load(const SharedSeriesLoad& status) {
  if (status) status->set(SeriesLoad{SeriesLoad::Phase::Loading, {}});
}

void finish_history_load(const feed::SharedCandleSeries& series, const SharedSeriesLoad& status,
                         std::string_view symbol, std::expected<market::CandleSeries, std::string> history) {
  // The bars go in before the status changes, so whoever reads Loaded finds them in place. Moving
  // from `*history` leaves the expected holding a value, so the test below still tells success
  // from failure.
  if (history) replace_live_series(series, std::move(*history));
  if (!status) return;
  status->set(history ? SeriesLoad{SeriesLoad::Phase::Loaded, {}}
                      : SeriesLoad{SeriesLoad::Phase::Failed, feed::history_error_text(symbol, history.error())});
}

void insert_symbol_state(MarketState& m, const std::string& symbol, FirstSymbolState st) {
  SymbolEntry& e = m.symbols[symbol];
  e.series = st.live.series;
  e.history_load = st.history_load;
  e.ticker = st.live.latest_quote;
  e.trade_ring = st.live.trade_ring;
  e.aggregator = std::move(st.aggregator);
  e.order_book = st.live.order_book;
  e.trade_tape = st.live.trade_tape;
  e.heatmap_buffer = st.heatmap;
}

bool depth_sample_once(const feed::SharedOrderBook& book, const SharedHeatmapBuffer& heatmap, std::int64_t now_ms,
                       std::uint64_t cycle, const std::optional<market::HeatmapLogSender>& persist) {
  std::optional<market::HeatmapColumn> message;
  bool added = false;
  {
    // Book before buffer: the lock order of every heatmap writer.
    bool empty = book->read([&](const market::OrderBook& b) {
      if (b.bids.empty() && b.asks.empty()) return true;
      heatmap->write([&](market::HeatmapBuffer& h) {
        // The sample counter tells whether the call added a column; without that check `back()`
        // could be an older one.
        std::uint64_t before = h.samples;
        market::sample_order_book(h, b, now_ms, kSampleLevelsPerSide, kSampleRowsPerColumn);
        added = h.samples != before;
        if (added && persist && cycle % 4 == 0) message = h.columns.back();
      });
      return false;
    });
    if (empty) return false;
  }
  // Sent after both locks are released, so a slow send holds up neither book nor buffer. `message`
  // is set only when `persist` holds a sender.
  if (message) persist->send(std::move(*message));
  return added;
}

void spawn_startup_tasks(net::Runtime& rt, const std::string& symbol, const FirstSymbolState& st,
                         std::shared_ptr<SamplerSink> persist, bool exchange_stream) {
  // Set before the spawn: afterwards it could overwrite a result the task had already stored.
  begin_history_load(st.history_load);
  rt.spawn(startup_history_task(symbol, st.live.series, st.history_load, st.live.latest_quote), "startup history");
  rt.spawn(feed::binance_ticker_poll_task(symbol, st.live.latest_quote, st.live.trade_ring), "startup ticker poll");
  if (exchange_stream)
    rt.spawn(feed::binance_live_task(symbol, st.live.trade_tape, st.live.trade_ring, st.live.order_book),
             "startup stream");
  rt.spawn(startup_depth_sampler_task(st.live.order_book, st.heatmap, std::move(persist)), "startup depth sampler");
}

}  // namespace korvane::live_market
