#pragma once
// The common interface of every market-data feed, the registry that routes a symbol to its
// feed, the per-symbol structures a live feed writes, and the time-and-sales tape.
#include "korvane-core/feed/feed_records.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/order_book.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/market/timeframe.h"
#include "korvane-core/market/trade_ring.h"
#include "korvane-core/net/task.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace korvane::feed {

// A value behind its own lock, shared between the GUI thread and feed tasks. The lock is
// taken for one call of the given function only, so it is never held across a network wait
// or a frame; results come out by value, never as references into the guarded value.
template <class T, class Mutex = std::mutex>
class Locked {
 public:
  Locked() = default;
  template <class... Args>
  explicit Locked(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // fn(const T&) under the lock (shared where the mutex allows readers to share).
  template <class F>
  auto read(F&& fn) const {
    if constexpr (requires(Mutex & m) { m.lock_shared(); }) {
      std::shared_lock lk(mu_);
      return std::forward<F>(fn)(value_);
    } else {
      std::lock_guard lk(mu_);
      return std::forward<F>(fn)(value_);
    }
  }
  // fn(T&) under the exclusive lock.
  template <class F>
  auto write(F&& fn) {
    std::lock_guard lk(mu_);
    return std::forward<F>(fn)(value_);
  }
  // A copy of the value.
  T get() const {
    return read([](const T& v) { return v; });
  }
  void set(T v) {
    write([&](T& x) { x = std::move(v); });
  }

 private:
  mutable Mutex mu_;
  T value_{};
};

template <class T, class Mutex = std::mutex>
using SharedLocked = std::shared_ptr<Locked<T, Mutex>>;

template <class T, class Mutex = std::mutex, class... Args>
SharedLocked<T, Mutex> make_locked(Args&&... args) {
  return std::make_shared<Locked<T, Mutex>>(std::in_place, std::forward<Args>(args)...);
}

// --- trade tape -----------------------------------------------------------------------------

struct TapeTrade {
  std::int64_t time_ms = 0;
  std::uint64_t trade_id = 0;  // exchange id, or the relay sequence number
  float price = 0;
  float size = 0;
  std::optional<market::Venue> venue;  // set only for relayed trades
  bool is_buy = false;                 // buyer was the aggressor

  friend bool operator==(const TapeTrade&, const TapeTrade&) = default;
};

inline constexpr std::size_t trade_tape_capacity = 10000;

struct TradeTape {
  std::deque<TapeTrade> trades;  // newest at the front
  float buy_volume = 0;
  float sell_volume = 0;
  float size_scale = 1.0f;
};

TradeTape trade_tape_new();
// Caller holds the tape's lock. Drops the oldest entry once full; the running sums are
// adjusted incrementally, never recomputed.
void trade_tape_push(TradeTape& tape, const TapeTrade& trade);

using SharedTradeTape = SharedLocked<TradeTape>;
using SharedOrderBook = SharedLocked<market::OrderBook>;
using SharedCandleSeries = SharedLocked<market::CandleSeries>;
using SharedQuote = SharedLocked<std::optional<Ticker24h>, std::shared_mutex>;
using SharedTradeRing = std::shared_ptr<market::TradeRing>;

// --- capabilities and live targets ----------------------------------------------------------

struct FeedCapabilities {
  std::uint8_t live_candles = 0;
  std::uint8_t order_book = 0;
  std::uint8_t trade_tape = 0;
  std::uint8_t reserved_3 = 0;
  std::uint8_t depth_heatmap = 0;
  std::uint8_t reserved_5 = 0;
  std::uint8_t market_hours = 0;
  std::uint8_t reserved_7 = 0;

  friend bool operator==(const FeedCapabilities&, const FeedCapabilities&) = default;
};

inline constexpr FeedCapabilities exchange_capabilities{1, 1, 1, 1, 1, 0, 0, 0};
inline constexpr FeedCapabilities vendor_capabilities{1, 0, 1, 0, 0, 1, 1, 0};

// Per-symbol structures handed to spawn_live; the application keeps the same handles.
struct LiveTargets {
  SharedCandleSeries series;
  SharedQuote latest_quote;
  SharedTradeRing trade_ring;
  SharedOrderBook order_book;
  SharedTradeTape trade_tape;
};

// Keeps a symbol's live tasks running; dropping the last copy cancels them.
using LiveOwner = std::shared_ptr<void>;

// Empty structures, as the symbol subscription creates them.
LiveTargets live_targets_new();

// --- the feed interface ---------------------------------------------------------------------

// Deferred results are lazy tasks: nothing runs until the caller awaits, and they own copies
// of their text arguments. Failures are display texts.
template <class T>
using FeedResult = net::Task<std::expected<T, std::string>>;

class Feed {
 public:
  virtual ~Feed() = default;

  virtual std::string_view id() const = 0;
  virtual std::string_view display_name() const = 0;
  virtual FeedCapabilities capabilities() const = 0;
  virtual FeedResult<market::CandleSeries> fetch_candles(std::string symbol, market::Timeframe timeframe,
                                                         std::uint64_t limit,
                                                         std::optional<std::int64_t> end) const = 0;
  // The option belongs to the history-fetch caller; feeds that ignore it forward to fetch_candles.
  virtual FeedResult<market::CandleSeries> fetch_candles_via(std::string symbol, market::Timeframe timeframe,
                                                             std::uint64_t limit, std::optional<std::int64_t> end,
                                                             bool option) const;
  virtual FeedResult<Ticker24h> fetch_ticker(std::string symbol) const = 0;
  // Starts the feed's live tasks, detached.
  virtual void spawn_live(std::string symbol, LiveTargets targets, net::Runtime& runtime) const = 0;
  // As spawn_live, with an owner: releasing the returned value stops the live tasks. The
  // default starts them detached and returns an owner that cannot stop them.
  virtual LiveOwner spawn_live_owned(std::string symbol, LiveTargets targets, net::Runtime& runtime) const;
  // Default: succeeds at once without touching the tape.
  virtual FeedResult<void> load_recent_trades(std::string symbol, SharedTradeTape tape) const;
};

// --- registry -------------------------------------------------------------------------------

using FeedOverrides = std::unordered_map<std::string, std::string>;  // upper-cased symbol -> feed id

struct FeedRegistry {
  std::unordered_map<std::string, std::shared_ptr<Feed>> feeds;
  SharedLocked<FeedOverrides, std::shared_mutex> overrides;
  std::string default_feed_id;
};

inline constexpr const char* kFeedOverridesEnv = "KORVANE_FEED_OVERRIDES";

// The override table of a KORVANE_FEED_OVERRIDES value ("BTCUSDT:binance,AAPL:td").
// Only "binance", "twelvedata" and "td" are accepted; anything else is skipped silently.
FeedOverrides parse_feed_overrides(std::string_view value);

// Reads the overrides from the environment (unset or not UTF-8: none).
FeedRegistry feed_registry_new(std::string_view default_feed_id);
// Replaces an earlier feed with the same id.
void feed_registry_register(FeedRegistry& registry, std::shared_ptr<Feed> feed);
std::shared_ptr<Feed> feed_for_symbol(const FeedRegistry& registry, std::string_view symbol);

}  // namespace korvane::feed
