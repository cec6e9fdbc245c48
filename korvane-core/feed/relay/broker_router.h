#pragma once
// The symbols whose live data comes from the relay, and the event sink that writes relay
// events into their shared rings, tapes, tickers and books.
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/kit/clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane::relay {

// Hash map in shards, one reader-writer lock per shard.
template <class V>
class ShardedMap {
 public:
  static constexpr std::size_t kShards = 16;

  // fn(const V&) under the shard's read lock; false when the key is missing.
  template <class F>
  bool with(std::string_view key, F&& fn) const {
    const Shard& s = shard(key);
    std::shared_lock lk(s.mu);
    auto it = s.map.find(key);
    if (it == s.map.end()) return false;
    fn(it->second);
    return true;
  }
  bool contains(std::string_view key) const {
    return with(key, [](const V&) {});
  }
  // The value under `key`, made by `make()` first when the key is missing.
  template <class F>
  V get_or_insert(std::string_view key, F&& make) {
    Shard& s = shard(key);
    std::unique_lock lk(s.mu);
    auto it = s.map.find(key);
    if (it == s.map.end()) it = s.map.emplace(std::string(key), make()).first;
    return it->second;
  }
  void insert(std::string key, V value) {
    Shard& s = shard(key);
    std::unique_lock lk(s.mu);
    s.map.insert_or_assign(std::move(key), std::move(value));
  }
  // fn(V&) under the shard's write lock, on a default value when the key is missing; the key
  // is removed when fn returns false.
  template <class F>
  void modify(std::string_view key, F&& fn) {
    Shard& s = shard(key);
    std::unique_lock lk(s.mu);
    auto it = s.map.find(key);
    if (it == s.map.end()) it = s.map.emplace(std::string(key), V{}).first;
    if (!fn(it->second)) s.map.erase(it);
  }
  bool erase(std::string_view key) {
    Shard& s = shard(key);
    std::unique_lock lk(s.mu);
    auto it = s.map.find(key);
    if (it == s.map.end()) return false;
    s.map.erase(it);
    return true;
  }
  // Shard by shard, each read-locked while it is read.
  template <class F>
  void for_each(F&& fn) const {
    for (const Shard& s : shards_) {
      std::shared_lock lk(s.mu);
      for (const auto& [k, v] : s.map) fn(k, v);
    }
  }
  std::size_t size() const {
    std::size_t n = 0;
    for_each([&](const std::string&, const V&) { ++n; });
    return n;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Shard {
    mutable std::shared_mutex mu;
    std::unordered_map<std::string, V, Hash, std::equal_to<>> map;
  };
  const Shard& shard(std::string_view key) const { return shards_[Hash{}(key) % kShards]; }
  Shard& shard(std::string_view key) { return shards_[Hash{}(key) % kShards]; }
  std::array<Shard, kShards> shards_;
};

// The newest trade time a routed symbol holds, with the trades seen at that time; a snapshot's
// recent trades are appended only past it, so (re)subscriptions add no trade twice.
struct TradeMark {
  struct Seen {
    double price = 0;
    double size = 0;
    std::optional<bool> is_buy;
    std::optional<std::string> venue;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  std::mutex mu;
  std::int64_t newest_ts = 0;
  bool any = false;
  std::vector<Seen> at_newest;
  // The tape holds every trade up to this time since a refill after a lost link: a snapshot's
  // trades up to it are repeats.
  std::int64_t filled_to = std::numeric_limits<std::int64_t>::min();
};

// A route's own lane of its trade ring. The router may be called from more than one thread and
// a lane takes one producer at a time, so pushes hold the lock (uncontended in practice).
struct RouteTradeLane {
  std::mutex mu;
  market::TradeRingWriter writer;
};

struct BrokerRoute {
  feed::SharedTradeRing trade_ring;
  feed::SharedQuote ticker;
  feed::SharedTradeTape tape;  // may be empty
  feed::SharedOrderBook book;  // may be empty: depth not routed
  // Set when a delta skipped update ids, or while the link is lost; until the next snapshot
  // deltas wait and the book is shown as old.
  std::shared_ptr<std::atomic<bool>> depth_stale = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<std::int64_t>> resync_asked_ms = std::make_shared<std::atomic<std::int64_t>>(0);
  // The relay instrument that feeds the route when it is not the symbol's own text.
  std::string instrument;
  // Set by broker_route_insert; without it trades go through the ring's shared lane.
  std::shared_ptr<RouteTradeLane> trade_lane;
};

struct DepthUnavailableNote {
  std::string reason;
  std::string msg;
  std::int64_t retry_at_ms = 0;
  std::int64_t noted_at_ms = 0;
};

// A span of a routed symbol's tape that a lost link left without trades: from the newest trade
// it held when the link was lost to the moment the link was back.
struct TapeGap {
  std::string symbol;
  std::int64_t from_ms = 0;
  std::int64_t to_ms = 0;
  friend bool operator==(const TapeGap&, const TapeGap&) = default;
};

struct RoutedSymbol {
  std::string symbol;
  bool has_book = false;
  bool has_tape = false;
  friend bool operator==(const RoutedSymbol&, const RoutedSymbol&) = default;
};

// Where a depth gap asks for a fresh snapshot; the application sets it once the client exists.
struct BrokerResync {
  std::mutex mu;
  std::weak_ptr<BrokerClientState> client;
};

struct BrokerRouter {
  std::shared_ptr<ShardedMap<BrokerRoute>> routes = std::make_shared<ShardedMap<BrokerRoute>>();
  std::shared_ptr<std::atomic<std::uint64_t>> trade_seq = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
  // Raised when the link is lost; the next Connected turns it into `history_refill`, which the
  // frame update takes to fetch again, from the relay's REST, the history the lost link missed.
  // Relay instrument (the `sym` of subscriptions and frames) to the other routed symbols it
  // feeds besides the route of its own text.
  std::shared_ptr<ShardedMap<std::vector<std::string>>> instruments =
      std::make_shared<ShardedMap<std::vector<std::string>>>();
  std::shared_ptr<std::atomic<bool>> link_lost = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> history_refill = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<ShardedMap<DepthUnavailableNote>> depth_unavailable =
      std::make_shared<ShardedMap<DepthUnavailableNote>>();
  std::shared_ptr<BrokerResync> resync = std::make_shared<BrokerResync>();
  // Per symbol with a tape: its newest trade time when the link was lost (the earliest loss
  // counts until the link is back); the next Connected turns each into a TapeGap that is
  // fetched from the relay's REST trades on the attached client's runtime.
  std::shared_ptr<ShardedMap<std::int64_t>> tape_gap_from = std::make_shared<ShardedMap<std::int64_t>>();
  // Per symbol, kept when a route is replaced and dropped with broker_route_remove.
  std::shared_ptr<ShardedMap<std::shared_ptr<TradeMark>>> trade_marks =
      std::make_shared<ShardedMap<std::shared_ptr<TradeMark>>>();
  // Wall-clock milliseconds of the latest routed trade or quote; 0 until the first.
  std::shared_ptr<std::atomic<std::int64_t>> last_data_ms = std::make_shared<std::atomic<std::int64_t>>(0);
  std::shared_ptr<const kit::Clock> clock = kit::system_clock();
};

// Milliseconds since 1970 UTC, truncated; 0 before 1970.
std::int64_t wall_ms(const kit::Clock& clock);

void handle_broker_event(const BrokerRouter& router, BrokerEvent event);
BrokerEventSink broker_event_sink(BrokerRouter router);
// Lets depth gaps ask the client for a fresh snapshot, and tape gaps be refilled on its runtime.
void broker_router_attach(const BrokerRouter& router, const BrokerClient& client);

// The instrument a symbol is asked of the relay as: the one its history is asked as, so a
// chart's candles, trades and depth are of one instrument (a bare coin "BTC" is "BTCUSDT", a
// Binance futures form "BINANCE-FUTURES:{pair}"); other venues' symbols and tickers stay as written.
std::string broker_instrument(std::string_view symbol);
// Inserts or replaces the symbol's route and notes the instrument that feeds it; the route takes
// a lane of its trade ring (freed with the route).
void broker_route_insert(const BrokerRouter& router, const std::string& symbol, BrokerRoute route);

bool broker_routed_contains(const BrokerRouter& router, std::string_view symbol);
// True while the symbol's routed book waits for a snapshot (after a gap or a lost link).
bool broker_depth_stale(const BrokerRouter& router, std::string_view symbol);
std::vector<RoutedSymbol> broker_routed_symbols(const BrokerRouter& router);
void broker_route_remove(const BrokerRouter& router, std::string_view symbol);

// The frame update's duty after a Connected event: takes the flag and, when it was set and a
// client exists, refreshes the trade stream of every route with a tape and the depth stream of
// every route with a book. True when the flag was set (a flag taken without a client is lost).
bool broker_refresh_after_connected(const BrokerRouter& router, const BrokerClient& client);
// The refreshes alone, for any reason to resubscribe (a long stall of the frame update).
void broker_refresh_routes(const BrokerRouter& router, const BrokerClient& client);
// Takes the refill flag: true once per reconnect that followed a lost link.
bool broker_take_history_refill(const BrokerRouter& router);
// Takes the tape gaps noted since the link was lost, each ending at `now_ms`.
std::vector<TapeGap> broker_take_tape_gaps(const BrokerRouter& router, std::int64_t now_ms);

}  // namespace korvane::relay
