#pragma once
// The live market state the frame update reads: the feeds, the relay, and the per-symbol
// shared handles that background tasks write. Heavy (feed and relay headers): app.h keeps
// this record behind a pointer.
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include "korvane-core/market/candle_aggregator.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/feed/relay/broker_router.h"
#include "korvane-core/market/heatmap.h"
#include "korvane-core/market/heatmap_log.h"

namespace korvane::app {

using SharedHeatmapBuffer = feed::SharedLocked<market::HeatmapBuffer>;

// Owns the writer of one symbol's heatmap log; releasing it drops its sending end and waits
// until the writer has written what it received (it ends once the sampler's end is gone too).
using HeatmapPersister = market::HeatmapLogWriter;

// What keeps a symbol's own tasks running: its live stream and its depth sampler. Releasing
// it stops them, so a collected symbol leaves no stream behind and a reopened heatmap never
// has two samplers writing to one log.
struct SymbolTasks {
  feed::LiveOwner live;
  std::shared_ptr<void> sampler;
  // The sampler's sending end of the heatmap writer; emptied before the writer is released.
  std::shared_ptr<feed::Locked<std::optional<market::HeatmapLogSender>>> sampler_sink;
};

// A series the frame's repair last found sound, with what it was checked against.
struct NormalizedSeries {
  std::weak_ptr<const void> series;  // expired: the address may hold another series now
  std::uint64_t change_count = 0;
  std::int64_t bar_ms = 0;
  std::int64_t gap_limit_ms = 0;
};

struct MarketState {
  MarketState() = default;
  MarketState(const MarketState&) = delete;
  MarketState& operator=(const MarketState&) = delete;
  // Samplers give up their writer ends first, so releasing the writers below never waits on
  // a sender that a stopped task still holds.
  ~MarketState() {
    for (auto& [symbol, tasks] : symbol_tasks)
      if (tasks.sampler_sink) tasks.sampler_sink->set(std::nullopt);
  }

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
  std::map<std::string, SymbolTasks> symbol_tasks;
  // Symbols subscribed with depth at the relay (the collection unsubscribes only these).
  std::set<std::string> relay_depth_symbols;

  // Panels that carry their own symbol (order book, DOM, tape, watchlist...): panel key to
  // symbol; filled by symbol linking. They keep their symbols alive like charts do.
  std::map<std::string, std::string> panel_symbols;
  std::optional<std::chrono::steady_clock::time_point> last_symbol_gc;
  // Where the heatmap logs live; empty: persistence off.
  std::filesystem::path heatmap_folder;

  // The trade drain's batch, kept with its capacity between frames.
  std::vector<market::Trade> trade_buffer;
  // The repair scans every bar: a series unchanged since its last repair is not scanned again.
  std::map<const void*, NormalizedSeries> normalized_series;
};

}  // namespace korvane::app
