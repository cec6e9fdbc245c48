/*
 * Connects Binance requests to the shared quote, trade ring, trade tape and order book. Live
 * operation runs two tasks side by side: one polls the 24-hour ticker, the other seeds the tape
 * with recent trades and then runs the stream. Both hold the same trade ring, so ticks from the
 * poll and the stream's data can meet there. One-off history, ticker and trade requests go through
 * separate coroutines.
 */
#include "korvane-core/feed/binance_feed.h"

#include <spdlog/spdlog.h>
#include <vector>
#include "korvane-core/feed/binance_history.h"
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"

#include <cmath>

namespace korvane::feed {

namespace {

std::shared_ptr<spdlog::logger> feed_log() {
  static auto l = kit::logger("korvane_core::feed::binance_feed");
  return l;
}

FeedResult<Ticker24h> ticker_coro(std::string symbol) {
  auto op = binance_ticker_24h(std::move(symbol));
  co_return co_await std::move(op);
}

// Only a successful response touches the tape. With no tape the request is still made and its
// success or error reported.
FeedResult<void> recent_coro(std::string symbol, SharedTradeTape tape) {
  auto op = binance_recent_trades(std::move(symbol), recent_trades_seed_limit);
  auto trades = co_await std::move(op);
  if (!trades) co_return std::unexpected(std::move(trades.error()));
  if (tape) tape->write([&](TradeTape& t) { push_recent_trades(t, *trades); });
  co_return std::expected<void, std::string>{};
}

// Has no exit of its own and runs until its task is stopped. A failed poll is logged, leaves quote
// and ring unchanged, and is tried again after the normal interval. The ring is dereferenced, so
// it must be set.
net::Task<void> poll_coro(std::string symbol, SharedQuote latest_quote, SharedTradeRing ring) {
  for (;;) {
    auto op = binance_ticker_24h(symbol);
    auto t = co_await std::move(op);
    if (!t) {
      feed_log()->warn("Binance poll error for {}: {}", symbol, t.error());
    } else {
      // A clock before the epoch is raised to 0, so the tick never gets a negative time.
      apply_ticker_poll(*t, latest_quote, *ring, std::max<std::int64_t>(0, kit::system_clock()->now_unix_ms()));
    }
    auto wait = net::sleep_for(binance_timing().ticker_poll);
    co_await std::move(wait);
  }
}

// The seed is awaited before the stream starts, so older trades reach the tape ahead of live ones.
// A failed seed is only logged and the stream still starts.
net::Task<void> live_coro(std::string symbol, SharedTradeTape tape, SharedTradeRing ring, SharedOrderBook book) {
  auto op = binance_recent_trades(symbol, recent_trades_seed_limit);
  auto seed = co_await std::move(op);
  if (!seed) {
    feed_log()->warn("Recent trades seed failed for {}: {}", symbol, seed.error());
  } else if (tape) {
    tape->write([&](TradeTape& t) { push_recent_trades(t, *seed); });
  }
  // The shared handles and the symbol are moved only here, after the seed step and its log message
  // have used them.
  StreamTargets targets{std::move(symbol), std::move(ring), std::move(book), std::move(tape)};
  auto stream = binance_stream_task(std::move(targets));
  co_await std::move(stream);
}

}  // namespace

// Takes no lock itself: recent_coro and live_coro call it inside tape->write, so the batch goes in
// under a single lock.
void push_recent_trades(TradeTape& tape, const std::vector<RecentTrade>& trades) {
  for (const auto& t : trades) trade_tape_push(tape, TapeTrade{t.time, t.id, t.price, t.qty, std::nullopt, t.is_buy});
}

void apply_ticker_poll(const Ticker24h& ticker, const SharedQuote& latest_quote, market::TradeRing& ring,
                       std::int64_t now_ms) {
  const float price = static_cast<float>(ticker.last_price);
  // Written as a negation so that NaN is turned away along with zero and negative prices.
  if (!(price > 0.0f)) return;
  // The side is inferred from the previous quote, and without one the price is compared with
  // itself. Polls of 100, 99.5 and 99.5 thus give buy, sell and buy, since an unchanged price
  // counts as buy.
  const float prev = latest_quote->read(
      [&](const std::optional<Ticker24h>& q) { return q ? static_cast<float>(q->last_price) : price; });
  market::trade_ring_push(
      ring, market::Trade{now_ms, price, 0.0f, price >= prev ? market::kTradeSideBuy : market::kTradeSideSell});
  // Stored last, because the side above depends on the quote from the poll before.
  latest_quote->set(ticker);
}

net::Task<void> binance_ticker_poll_task(std::string symbol, SharedQuote latest_quote, SharedTradeRing ring) {
  return poll_coro(std::move(symbol), std::move(latest_quote), std::move(ring));
}

net::Task<void> binance_live_task(std::string symbol, SharedTradeTape tape, SharedTradeRing ring,
                                  SharedOrderBook book) {
  return live_coro(std::move(symbol), std::move(tape), std::move(ring), std::move(book));
}

FeedResult<market::CandleSeries> BinanceFeed::fetch_candles(std::string symbol, market::Timeframe timeframe,
                                                            std::uint64_t limit,
                                                            std::optional<std::int64_t> end) const {
  return binance_fetch_candles(std::move(symbol), timeframe, limit, end);
}

FeedResult<Ticker24h> BinanceFeed::fetch_ticker(std::string symbol) const { return ticker_coro(std::move(symbol)); }

FeedResult<void> BinanceFeed::load_recent_trades(std::string symbol, SharedTradeTape tape) const {
  return recent_coro(std::move(symbol), std::move(tape));
}

void BinanceFeed::spawn_live(std::string symbol, LiveTargets targets, net::Runtime& runtime) const {
  // The symbol is copied for the poll because the original is moved into the live task below.
  std::string poll_symbol = symbol;
  runtime.spawn(binance_ticker_poll_task(std::move(poll_symbol), targets.latest_quote, targets.trade_ring),
                "binance ticker poll");
  runtime.spawn(binance_live_task(std::move(symbol), targets.trade_tape, targets.trade_ring, targets.order_book),
                "binance live");
}

// Starts the same two tasks as spawn_live, but cancellable, and keeps both handles in one shared
// vector that the returned owner holds.
LiveOwner BinanceFeed::spawn_live_owned(std::string symbol, LiveTargets targets, net::Runtime& runtime) const {
  auto tasks = std::make_shared<std::vector<net::TaskHandle>>();
  std::string poll_symbol = symbol;
  tasks->push_back(runtime.spawn_cancellable(
      binance_ticker_poll_task(std::move(poll_symbol), targets.latest_quote, targets.trade_ring),
      "binance ticker poll"));
  tasks->push_back(runtime.spawn_cancellable(
      binance_live_task(std::move(symbol), targets.trade_tape, targets.trade_ring, targets.order_book),
      "binance live"));
  return tasks;
}

}  // namespace korvane::feed
