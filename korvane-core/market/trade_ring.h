// Fixed-size per-symbol trade ring between the feed tasks and the frame update.
//
// Several producers may push into one ring (a symbol's stream task and its ticker poll run side by
// side), so pushes are multi-producer and lock-free: a producer claims one position, or a run of
// positions for a batch, with a CAS on `head`, writes the slots, then publishes the whole run with
// one stamp in its first slot. Exactly one consumer (the frame update) pops; it reads a run only
// once its stamp is there, so a run claimed but not yet written simply reads as "not yet there"
// and the trades behind it wait for the next drain. Per producer, trades come out in the order
// they were pushed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace korvane::market {

inline constexpr std::uint8_t kTradeSideSell = 0;
inline constexpr std::uint8_t kTradeSideBuy = 1;
inline constexpr std::uint8_t kTradeSideNone = 2;  // "no trade" in optional results; never stored

struct Trade {
  std::int64_t time = 0;  // ms since the epoch
  float price = 0;
  float size = 0;  // 0 for synthetic price ticks
  std::uint8_t side = kTradeSideNone;

  bool is_none() const { return side == kTradeSideNone; }
  friend bool operator==(const Trade&, const Trade&) = default;
};

inline constexpr std::size_t kTradeRingSlots = 131072;  // holds at most kTradeRingSlots - 1 trades

class TradeRing {
 public:
  TradeRing();
  TradeRing(const TradeRing&) = delete;
  TradeRing& operator=(const TradeRing&) = delete;

  // Slot indices in 0..kTradeRingSlots-1.
  std::size_t head() const { return static_cast<std::size_t>(head_.load(std::memory_order_acquire) & kMask); }
  std::size_t tail() const { return static_cast<std::size_t>(tail_.load(std::memory_order_acquire) & kMask); }

 private:
  friend bool trade_ring_push(TradeRing& ring, const Trade& trade);
  friend std::size_t trade_ring_push_batch(TradeRing& ring, std::span<const Trade> trades);
  friend bool trade_ring_try_pop(TradeRing& ring, Trade& out);
  friend std::size_t trade_ring_len(const TradeRing& ring);
  friend std::size_t trade_ring_drain_into(TradeRing& ring, std::vector<Trade>& out, std::size_t max_trades);

  static constexpr std::uint64_t kMask = kTradeRingSlots - 1;
  static constexpr std::uint64_t kCapacity = kTradeRingSlots - 1;
  static constexpr unsigned kLapShift = 17;  // log2(kTradeRingSlots)
  static_assert(std::uint64_t{1} << kLapShift == kTradeRingSlots);

  // Claims up to `want` positions for one producer; returns how many (0 when full) and the first.
  std::size_t claim(std::size_t want, std::uint64_t& first);
  // The stamp that publishes `length` slots from `position` on: the position's lap + 1 above the
  // length, so a stamp left from an earlier lap never reads as current.
  static std::uint64_t stamp(std::uint64_t position, std::uint64_t length) {
    return (((position >> kLapShift) + 1) << kLapShift) | length;
  }
  // Consumer only: how many trades from position `from` on are published, at most `max`. A run
  // cut short by `max` gets a stamp for its rest, so reading always starts at a run.
  std::size_t take_ready(std::uint64_t from, std::size_t max);

  // Set once at construction; only the slots they point at change.
  std::unique_ptr<float[]> prices_;
  std::unique_ptr<float[]> sizes_;
  std::unique_ptr<std::int64_t[]> times_;
  std::unique_ptr<std::uint8_t[]> sides_;
  // Set in the first slot of each published run; the other slots' stamps are never read.
  std::unique_ptr<std::atomic<std::uint64_t>[]> stamps_;

  // Positions count up without wrapping; the slot is position & kMask. The producers' line holds
  // `head_` and the last `tail_` a producer read, so a push reads the consumer's line only when the
  // ring looks full by that older (never larger) value.
  alignas(64) std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> tail_seen_{0};
  alignas(64) std::atomic<std::uint64_t> tail_{0};
};

std::shared_ptr<TradeRing> trade_ring_new();

// Safe from any number of producer threads. A trade that finds the ring full is dropped
// (returns false); the ring keeps the older trades.
bool trade_ring_push(TradeRing& ring, const Trade& trade);

// The same for several trades at once, with one claim for the run: stores the longest prefix that
// fits and drops the rest, as that many single pushes would. Returns the number stored. The
// trades of one batch come out together, in order.
std::size_t trade_ring_push_batch(TradeRing& ring, std::span<const Trade> trades);

// Single consumer only. Returns a trade with side kTradeSideNone when nothing is ready.
Trade trade_ring_pop(TradeRing& ring);

// Single consumer only. False when nothing is ready; unlike pop it tells a stored side 2 apart.
bool trade_ring_try_pop(TradeRing& ring, Trade& out);

// Pending trades: (head - tail) mod kTradeRingSlots.
std::size_t trade_ring_len(const TradeRing& ring);

struct TradeBatch {
  std::vector<Trade> trades;  // sorted by time, stable
  std::size_t dropped = 0;    // stale trades shed before popping
};

// One frame's drain: sheds the oldest backlog beyond max_trades, pops at most max_trades and
// sorts them by time (stable). Single consumer only.
TradeBatch trade_ring_drain(TradeRing& ring, std::size_t max_trades = 4096);
// The same into a buffer the caller keeps (its capacity is reused); returns the shed count.
std::size_t trade_ring_drain_into(TradeRing& ring, std::vector<Trade>& out, std::size_t max_trades = 4096);

}  // namespace korvane::market
