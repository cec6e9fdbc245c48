#pragma once
// The Binance feed: candle history, 24-hour ticker, recent trades and the live tasks
// (ticker poll + combined stream) behind the common feed interface.
#include "korvane-core/feed/binance_trades.h"
#include "korvane-core/feed/feed.h"

namespace korvane::feed {

class BinanceFeed final : public Feed {
 public:
  std::string_view id() const override { return "binance"; }
  std::string_view display_name() const override { return "Binance"; }
  FeedCapabilities capabilities() const override { return exchange_capabilities; }
  FeedResult<market::CandleSeries> fetch_candles(std::string symbol, market::Timeframe timeframe, std::uint64_t limit,
                                                 std::optional<std::int64_t> end) const override;
  FeedResult<Ticker24h> fetch_ticker(std::string symbol) const override;
  void spawn_live(std::string symbol, LiveTargets targets, net::Runtime& runtime) const override;
  LiveOwner spawn_live_owned(std::string symbol, LiveTargets targets, net::Runtime& runtime) const override;
  FeedResult<void> load_recent_trades(std::string symbol, SharedTradeTape tape) const override;
};

inline constexpr std::uint64_t recent_trades_seed_limit = 500;

// Pushes the trades in the order received under one lock of the tape.
void push_recent_trades(TradeTape& tape, const std::vector<RecentTrade>& trades);

// One poll: a positive last price becomes a size-0 tick in the ring and the new latest quote.
void apply_ticker_poll(const Ticker24h& ticker, const SharedQuote& latest_quote, market::TradeRing& ring,
                       std::int64_t now_ms);

net::Task<void> binance_ticker_poll_task(std::string symbol, SharedQuote latest_quote, SharedTradeRing ring);
net::Task<void> binance_live_task(std::string symbol, SharedTradeTape tape, SharedTradeRing ring, SharedOrderBook book);

}  // namespace korvane::feed
