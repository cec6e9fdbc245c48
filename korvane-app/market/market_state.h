#pragma once
// The live market state the frame update reads: the feeds, the relay, and the per-symbol
// shared handles that background tasks write. Heavy (feed and relay headers): app.h keeps
// this record behind a pointer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/feed/relay/broker_router.h"
#include "korvane-core/market/candle_aggregator.h"
#include "korvane-core/market/heatmap.h"
#include "korvane-core/market/heatmap_log.h"
#include "korvane-core/market/symbols.h"

namespace korvane::live_market {

using SharedHeatmapBuffer = feed::SharedLocked<market::HeatmapBuffer>;

// Owns the writer of one symbol's heatmap log; releasing it drops its sending end and waits
// until the writer has written what it received (it ends once the sampler's end is gone too).
using HeatmapPersister = market::HeatmapLogWriter;

// The sender a depth sampler hands its columns to; cleared when the symbol is taken down so
// the writer can end at once.
using SamplerSink = feed::Locked<std::optional<market::HeatmapLogSender>>;

// What keeps a symbol's own tasks running: its live stream and its depth sampler. Releasing
// it stops them, so a collected symbol leaves no stream behind and a reopened heatmap never
// has two samplers writing to one log.
struct SymbolTasks {
  feed::LiveOwner live;
  std::shared_ptr<void> sampler;
  // The sampler's sending end of the heatmap writer; emptied before the writer is released.
  std::shared_ptr<SamplerSink> sampler_sink;
};

// A series the frame's repair last found sound, with what it was checked against.
struct NormalizedSeries {
  std::weak_ptr<const void> series;  // expired: the address may hold another series now
  std::uint64_t change_count = 0;
  std::int64_t bar_ms = 0;
  std::int64_t gap_limit_ms = 0;
};

// How the history load of a symbol's shared one-minute series stands; its load task writes it.
// A chart shows "Loading" over the series while it loads and the failure once it failed, never
// bars made up in its place.
struct SeriesLoad {
  enum class Phase : std::uint8_t { Idle, Loading, Loaded, Failed };
  Phase phase = Phase::Idle;
  std::string error;  // the failure as a chart shows it
};
using SharedSeriesLoad = feed::SharedLocked<SeriesLoad>;

// Everything kept live for one symbol, added by its subscription and dropped whole by the
// symbol collection. A handle is null while the symbol has no such thing (no book or tape at
// its venue, no heatmap kept, no live candles).
// How the symbol's forming bar reaches its charts: trades merged since the last release wait,
// and a release (counted up) hands them to every chart of the symbol in one frame.
struct LiveRelease {
  std::uint64_t count = 0;
  bool pending = false;
  std::optional<std::int64_t> at_ms;  // monotonic time of the last release
  std::size_t bars = 0;               // one-minute bars at the last release
};

struct SymbolEntry {
  feed::SharedCandleSeries series;
  LiveRelease release;
  SharedSeriesLoad history_load;  // null: no load asked
  feed::SharedQuote ticker;
  feed::SharedTradeRing trade_ring;
  std::optional<market::Aggregator> aggregator;
  feed::SharedOrderBook order_book;
  feed::SharedTradeTape trade_tape;
  SharedHeatmapBuffer heatmap_buffer;
  // Released after the tasks below (members end in reverse order), so the sampler is gone
  // before its writer flushes.
  std::unique_ptr<HeatmapPersister> heatmap_persister;
  SymbolTasks tasks;
};

using SymbolEntries = std::map<std::string, SymbolEntry, std::less<>>;

struct MarketState {
  MarketState() = default;
  MarketState(const MarketState&) = delete;
  MarketState& operator=(const MarketState&) = delete;
  // Samplers give up their writer ends first, so releasing the writers below never waits on
  // a sender that a stopped task still holds.
  ~MarketState() {
    for (auto& [symbol, entry] : symbols)
      if (entry.tasks.sampler_sink) entry.tasks.sampler_sink->set(std::nullopt);
  }

  std::shared_ptr<feed::FeedRegistry> feed_registry;

  std::optional<relay::BrokerClient> broker_client;
  relay::BrokerRouter broker_router;
  // Raised by the relay's Connected event and by a long frame gap; the resubscription
  // consumes it with an exchange.
  std::shared_ptr<std::atomic<bool>> relay_resubscribe_flag = std::make_shared<std::atomic<bool>>(false);

  // Per symbol; the symbol collection removes entries.
  SymbolEntries symbols;
  // Wall-clock milliseconds of the latest drained trade; 0 until the first.
  std::int64_t last_drain_ms = 0;

  SymbolEntry* find_symbol(std::string_view symbol) {
    auto it = symbols.find(symbol);
    return it == symbols.end() ? nullptr : &it->second;
  }
  const SymbolEntry* find_symbol(std::string_view symbol) const {
    auto it = symbols.find(symbol);
    return it == symbols.end() ? nullptr : &it->second;
  }
  // The held symbol and entry that serve `symbol` with `member`: its own entry, else the first
  // of another symbol of its instrument (market::same_instrument: a ladder of "BTCUSDT" reads
  // the book of a chart's "BTC"); null when none holds it.
  template <class Handle>
  const SymbolEntries::value_type* serving(std::string_view symbol, Handle SymbolEntry::*member) const {
    if (auto it = symbols.find(symbol); it != symbols.end() && it->second.*member) return &*it;
    const std::string key = market::instrument_key(symbol);
    for (const auto& held : symbols)
      if (held.second.*member && market::instrument_key(held.first) == key) return &held;
    return nullptr;
  }
  // The first symbol holding a live book: what a market panel in no link group and with no pin
  // shows.
  std::optional<std::string_view> first_book_symbol() const {
    for (const auto& [symbol, entry] : symbols)
      if (entry.order_book) return symbol;
    return std::nullopt;
  }
  // The symbol's shared one-minute series, or null when it is not live.
  feed::SharedCandleSeries series_of(std::string_view symbol) const {
    const SymbolEntry* e = find_symbol(symbol);
    return e ? e->series : nullptr;
  }
  // Symbols subscribed with depth at the relay (the collection unsubscribes only these).
  std::set<std::string> relay_depth_symbols;

  std::optional<std::chrono::steady_clock::time_point> last_symbol_gc;
  // Where the heatmap logs live; empty: persistence off.
  std::filesystem::path heatmap_folder;

  // The trade drain's batch, kept with its capacity between frames.
  std::vector<market::Trade> trade_buffer;
  // The repair scans every bar: a series unchanged since its last repair is not scanned again.
  std::map<const void*, NormalizedSeries> normalized_series;
};

// Wall-clock milliseconds of the latest live data (a trade or quote the relay routed, or a trade
// drained into the charts); 0 until the first.
inline std::int64_t last_live_data_ms(const MarketState& m) {
  return std::max(m.broker_router.last_data_ms->load(std::memory_order_relaxed), m.last_drain_ms);
}

}  // namespace korvane::live_market
