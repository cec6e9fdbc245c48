#pragma once
// Binance combined trade + depth stream of one symbol: trades into the ring and the tape,
// depth deltas chained onto a REST snapshot so the local book follows the exchange's update
// ids, and a connection loop that reconnects with a back-off.
#include "korvane-core/feed/feed.h"
#include "korvane-core/market/order_book.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::feed {

// Websocket bases of the two markets; tests point them at a local double.
struct BinanceStreamHosts {
  std::string spot = "wss://stream.binance.com:9443";
  std::string futures = "wss://fstream.binance.com";
};
BinanceStreamHosts binance_stream_hosts();
void set_binance_stream_hosts(BinanceStreamHosts hosts);

// Waits of the live tasks; tests shorten them.
struct BinanceTiming {
  std::chrono::milliseconds reconnect_delay{2000};       // after a disconnect or a failed connect
  std::chrono::milliseconds reconnect_delay_max{30000};  // connect failures back off up to this
  std::chrono::milliseconds silence_limit{30000};        // no frame for this long: the link is dead
  std::chrono::milliseconds snapshot_pause{250};         // between snapshot attempts of one cycle
  std::chrono::milliseconds resync_backoff{1000};        // after a failed cycle, doubling
  std::chrono::milliseconds resync_backoff_max{30000};
  std::chrono::milliseconds ban_default{60000};  // 429/418 without Retry-After
  std::chrono::milliseconds ticker_poll{5000};
  std::chrono::milliseconds agg_retry_base{400};
  std::chrono::milliseconds agg_retry_max{8000};
};
BinanceTiming binance_timing();
void set_binance_timing(BinanceTiming timing);

inline constexpr std::size_t max_pending_depth_updates = 4096;
inline constexpr int snapshot_attempts = 6;
inline constexpr std::uint64_t spot_snapshot_limit = 5000;
inline constexpr std::uint64_t futures_snapshot_limit = 1000;

struct DepthUpdate {
  std::vector<market::BookLevel> bids;
  std::vector<market::BookLevel> asks;
  std::uint64_t first_update_id = 0;  // "U"
  std::uint64_t final_update_id = 0;  // "u"
  // Futures events carry "pu", the previous event's final id; they chain by it.
  std::optional<std::uint64_t> prev_final_update_id;
};

enum class DepthSyncError { MissingBridge = 0, SequenceGap = 1 };
const char* depth_sync_error_name(DepthSyncError e);

struct DepthSnapshot {
  std::uint64_t last_update_id = 0;
  std::vector<market::BookLevel> bids;
  std::vector<market::BookLevel> asks;
};

// A failed snapshot request; `retry_after` is set for 429/418 answers.
struct SnapshotError {
  std::string text;
  std::optional<std::chrono::milliseconds> retry_after;
};

// Snapshot levels: unparsable levels and sizes <= 0 are dropped.
std::vector<market::BookLevel> parse_depth_levels(const std::vector<std::pair<std::string, std::string>>& levels);

std::expected<std::uint64_t, DepthSyncError> order_book_apply_depth_update(market::OrderBook& book,
                                                                           const DepthUpdate& update);
std::expected<std::uint64_t, DepthSyncError> order_book_sync_from_snapshot(market::OrderBook& book,
                                                                           std::deque<DepthUpdate>& queue,
                                                                           std::span<const market::BookLevel> bids,
                                                                           std::span<const market::BookLevel> asks,
                                                                           std::uint64_t last_update_id);

// REST depth snapshot, always from Binance itself; the limit is capped per market.
net::Task<std::expected<DepthSnapshot, SnapshotError>> binance_depth_snapshot(std::string symbol, std::uint64_t limit);

// Spot: one combined stream "{host}/stream?streams={pair}@trade/{pair}@depth@100ms".
// USD-M futures: the exchange routes depth and trades to separate entry points, so two
// streams, "{host}/market/stream?streams={pair}@trade" and
// "{host}/public/stream?streams={pair}@depth@100ms". Empty for a non-Binance symbol.
std::vector<std::string> binance_stream_urls(std::string_view symbol);

struct StreamTargets {
  std::string symbol;
  SharedTradeRing trade_ring;
  SharedOrderBook book;
  SharedTradeTape tape;
  // The connection's own lane of trade_ring (it pushes from one task); null: the shared lane.
  market::TradeRingWriter* trade_writer = nullptr;
};

// Decoded frames. Decoding is strict: a missing or repeated listed key fails.
struct StreamTrade {
  std::int64_t time = 0;
  std::uint64_t id = 0;
  float price = 0;
  float size = 0;
  bool buyer_is_maker = false;
};

class StreamDecoder {
 public:
  StreamDecoder();
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  enum class Kind { dropped, trade, depth };
  // Decodes one text frame; the result refers to trade() or depth().
  Kind decode(std::string_view text);
  const StreamTrade& trade() const { return trade_; }
  // Nothing when "u" < "U".
  std::optional<DepthUpdate>& depth() { return depth_; }

 private:
  bool decode_plain(std::string_view text, Kind& kind);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  StreamTrade trade_;
  std::optional<DepthUpdate> depth_;
};

// Per-connection state of the depth synchronisation.
struct DepthSyncState {
  std::deque<DepthUpdate> pending;
  bool synced = false;
  bool futures = false;
  std::chrono::steady_clock::time_point next_cycle_at{};  // failed cycles and bans hold off snapshots
  std::chrono::milliseconds backoff{0};
};

// Records one trade into the ring and the tape.
void record_stream_trade(const StreamTargets& targets, const StreamTrade& trade);

// Handles one text frame (awaits a snapshot cycle when the book is not synchronised).
net::Task<void> handle_stream_message(std::string text, const StreamTargets& targets, StreamDecoder& decoder,
                                      DepthSyncState& state);

// The connection loop (one per stream, each with its own reconnection and back-off); returns
// only for a symbol that is not a Binance symbol.
net::Task<void> binance_stream_task(StreamTargets targets);

}  // namespace korvane::feed
