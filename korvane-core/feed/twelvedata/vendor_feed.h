#pragma once
// The vendor's entry in the feed registry: candle history, quote snapshots and the live tasks
// of a symbol (quote poll, price stream turned into synthetic trades, volume refresh).
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/feed/twelvedata/price_socket.h"
#include "korvane-core/feed/twelvedata/quote.h"

#include <atomic>
#include <memory>
#include <string>

namespace korvane::twelvedata {

// The poll's ticker: change against the previous close, 52-week range when given.
feed::Ticker24h ticker_from_quote(std::string symbol, const Quote& q);

// Per-symbol state the forwarding task shares with the quote poll.
struct LiveSymbolState {
  std::atomic<std::int64_t> last_tick_ms{0};  // time of the newest streamed price, 0 before one
  std::int64_t tick_at_last_poll = 0;         // the poll's own: last_tick_ms when it last looked

  // The tick time a polled quote has to beat. When no tick came since the previous poll the
  // stream is down or quiet, and the quote's price is taken whatever its own (often daily) stamp.
  std::int64_t tick_guard_for_poll();
};

// Applies one polled ticker to the slot: the quote's price wins only when it is newer than the
// last streamed tick, so a stream that never starts cannot freeze the price.
void apply_polled_ticker(feed::SharedQuote& slot, feed::Ticker24h ticker, std::int64_t quote_ms,
                         std::int64_t last_tick_ms);

// State of the forwarding task between ticks.
struct PriceForwardState {
  std::string symbol;
  std::string bare_symbol;  // without a leading "$"
  std::int64_t next_trade_id = 1;
  double last_day_volume = -1;
  float previous_price = 0;
};
// Turns one tick into a synthetic trade (ring, tape on a price change, ticker's last price).
// False when the tick is for another symbol or has no usable price.
bool forward_price_tick(PriceForwardState& st, const PriceTick& tick, market::TradeRing& ring,
                        feed::Locked<feed::TradeTape>& tape,
                        feed::Locked<std::optional<feed::Ticker24h>, std::shared_mutex>& ticker);

// Raises the volumes of the newest rows from refreshed one-minute bars; never lowers one.
void merge_refreshed_volumes(market::CandleSeries& series, const market::CandleSeries& fresh);

class TwelvedataFeed final : public feed::Feed {
 public:
  // `api_key` decides whether a price websocket runs; TWELVEDATA_API_KEY when built at start-up.
  TwelvedataFeed(std::string api_key, TwelvedataClient client, PriceSocketTiming timing = {});
  static std::shared_ptr<TwelvedataFeed> from_env(TwelvedataClient client);

  std::string_view id() const override { return "twelvedata"; }
  std::string_view display_name() const override { return "Twelvedata"; }
  feed::FeedCapabilities capabilities() const override { return feed::vendor_capabilities; }
  feed::FeedResult<market::CandleSeries> fetch_candles(std::string symbol, market::Timeframe timeframe,
                                                       std::uint64_t limit,
                                                       std::optional<std::int64_t> end) const override;
  feed::FeedResult<market::CandleSeries> fetch_candles_via(std::string symbol, market::Timeframe timeframe,
                                                           std::uint64_t limit, std::optional<std::int64_t> end,
                                                           bool option) const override;
  feed::FeedResult<feed::Ticker24h> fetch_ticker(std::string symbol) const override;
  // The tasks hold the targets weakly: once the application drops a symbol's structures its
  // poll, refresh and price websocket stop.
  void spawn_live(std::string symbol, feed::LiveTargets targets, net::Runtime& runtime) const override;

 private:
  std::string api_key_;
  TwelvedataClient client_;
  PriceSocketTiming timing_;
};

}  // namespace korvane::twelvedata
