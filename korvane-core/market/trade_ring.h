// Fixed-size per-symbol trade ring between the feed tasks and the frame update.
//
// Several producers may push into one ring (a symbol's stream task and its ticker poll run side by
// side), so pushes are multi-producer and lock-free: a producer claims a position with a CAS on
// `head`, writes the slot, then publishes it through the slot's stamp. Exactly one consumer (the
// frame update) pops; it reads a slot only once its stamp says the write is complete, so a slot
// claimed but not yet written simply reads as "not yet there".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
  friend bool trade_ring_try_pop(TradeRing& ring, Trade& out);
  friend std::size_t trade_ring_len(const TradeRing& ring);
  friend std::size_t trade_ring_drain_into(TradeRing& ring, std::vector<Trade>& out, std::size_t max_trades);

  static constexpr std::uint64_t kMask = kTradeRingSlots - 1;

  std::unique_ptr<float[]> prices_;
  std::unique_ptr<float[]> sizes_;
  std::unique_ptr<std::int64_t[]> times_;
  std::unique_ptr<std::uint8_t[]> sides_;
  // Position + 1 of the write that last completed in each slot (low 32 bits).
  std::unique_ptr<std::atomic<std::uint32_t>[]> stamps_;

  // Positions count up without wrapping; the slot is position & kMask.
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::atomic<std::uint64_t> tail_{0};
};

std::shared_ptr<TradeRing> trade_ring_new();

// Safe from any number of producer threads. A trade that finds the ring full is dropped
// (returns false); the ring keeps the older trades.
bool trade_ring_push(TradeRing& ring, const Trade& trade);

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
