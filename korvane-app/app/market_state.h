#pragma once
// The live market state the frame update reads: the feeds, the relay, and the per-symbol
// shared handles that background tasks write. Heavy (feed and relay headers): app.h keeps
// this record behind a pointer.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "korvane-core/market/candle_aggregator.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/feed/relay/broker_router.h"
#include "korvane-core/market/heatmap.h"

namespace korvane::app {

using SharedHeatmapBuffer = feed::SharedLocked<market::HeatmapBuffer>;

// Owns the writer of one symbol's heatmap log; releasing it closes the writer. The
// persistence start fills it.
struct HeatmapPersister {
  virtual ~HeatmapPersister() = default;
};

struct MarketState {
  std::shared_ptr<feed::FeedRegistry> feed_registry;

  std::optional<relay::BrokerClient> broker_client;
  relay::BrokerRouter broker_router;
  // Raised by the relay's Connected event and by a long frame gap; the resubscription
  // consumes it with an exchange.
  std::shared_ptr<std::atomic<bool>> relay_resubscribe_flag = std::make_shared<std::atomic<bool>>(false);

  // Per symbol; the symbol collection removes entries.
  std::map<std::string, feed::SharedCandleSeries> shared_series;
  std::map<std::string, feed::SharedQuote> tickers;
  std::map<std::string, feed::SharedTradeRing> trade_rings;
  std::map<std::string, market::Aggregator> aggregators;
  std::map<std::string, feed::SharedOrderBook> order_books;
  std::map<std::string, feed::SharedTradeTape> trade_tapes;
  std::map<std::string, SharedHeatmapBuffer> heatmap_buffers;
  std::map<std::string, std::unique_ptr<HeatmapPersister>> heatmap_persisters;
};

}  // namespace korvane::app
