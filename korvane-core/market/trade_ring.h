// Fixed-size per-symbol trade ring between the feed tasks and the frame update.
//
// The ring is a set of lanes, each a plain single-producer queue of kTradeRingSlots slots. A feed
// that pushes often takes its own lane through a TradeRingWriter, so its push is a store of the slot
// and a release of the head, with no read-modify-write shared with other producers. Pushes
// through the ring itself (a ticker poll, a price tick now and then) share lane 0 behind a small
// spin lock. Exactly one consumer (the frame update) reads all lanes. Per producer, trades come
// out in the order they were pushed; the drain sorts a frame's trades by time.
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

inline constexpr std::size_t kTradeRingSlots = 131072;  // a lane holds at most kTradeRingSlots - 1
inline constexpr std::size_t kTradeRingLanes = 8;       // lane 0 is shared; the rest go to writers

namespace detail {

// One single-producer queue. The producer's line holds the head and the last tail it read, so a
// push reads the consumer's line only when the lane looks full by that older value.
struct TradeLane {
  static constexpr std::uint64_t kMask = kTradeRingSlots - 1;
  static constexpr std::uint64_t kCapacity = kTradeRingSlots - 1;

  TradeLane();
  ~TradeLane();
  TradeLane(const TradeLane&) = delete;
  TradeLane& operator=(const TradeLane&) = delete;

  Trade* slots;  // set once; pages are touched only as trades arrive
  // Positions count up without wrapping; the slot is position & kMask.
  alignas(64) std::atomic<std::uint64_t> head{0};
  std::uint64_t tail_seen = 0;  // the owning producer's only
  alignas(64) std::atomic<std::uint64_t> tail{0};
  alignas(64) std::atomic<bool> taken{false};  // held by a writer

  bool push(const Trade& trade) {
    const std::uint64_t h = head.load(std::memory_order_relaxed);
    if (h - tail_seen >= kCapacity) [[unlikely]] {
      // The acquire orders the consumer's last reads of a slot before our write over it.
      tail_seen = tail.load(std::memory_order_acquire);
      if (h - tail_seen >= kCapacity) return false;
    }
    slots[h & kMask] = trade;
    // Takes the line a few dozen slots on for writing now: the consumer's core read it last, and a
    // store that has to fetch it then stalls the pushes behind it.
    __builtin_prefetch(&slots[(h + 64) & kMask], 1);
    head.store(h + 1, std::memory_order_release);
    return true;
  }
  std::size_t push_batch(std::span<const Trade> trades);
};

}  // namespace detail

class TradeRingWriter;

class TradeRing {
 public:
  TradeRing();
  ~TradeRing();
  TradeRing(const TradeRing&) = delete;
  TradeRing& operator=(const TradeRing&) = delete;

  // The shared lane's slot indices, in 0..kTradeRingSlots-1.
  std::size_t head() const;
  std::size_t tail() const;

 private:
  friend class TradeRingWriter;
  friend TradeRingWriter trade_ring_writer(const std::shared_ptr<TradeRing>& ring);
  friend bool trade_ring_push(TradeRing& ring, const Trade& trade);
  friend std::size_t trade_ring_push_batch(TradeRing& ring, std::span<const Trade> trades);
  friend bool trade_ring_try_pop(TradeRing& ring, Trade& out);
  friend std::size_t trade_ring_len(const TradeRing& ring);
  friend std::size_t trade_ring_drain_into(TradeRing& ring, std::vector<Trade>& out, std::size_t max_trades);

  // Lanes [0, lane_count_) exist; a lane, once made, stays until the ring goes.
  std::unique_ptr<detail::TradeLane> lanes_[kTradeRingLanes];
  std::atomic<std::size_t> lane_count_{0};
  std::atomic<bool> shared_lock_{false};  // producers on lane 0
  std::atomic<bool> lanes_lock_{false};   // writers taking or making a lane
};

// A producer's own lane of a ring: push and push_batch behave as trade_ring_push and
// trade_ring_push_batch, but only one thread at a time may use a writer. Dropping the writer frees
// the lane for the next one; trades it left are still drained. When every lane is taken the writer
// pushes through the shared lane. A default writer stores nothing.
class TradeRingWriter {
 public:
  TradeRingWriter() = default;
  TradeRingWriter(TradeRingWriter&& other) noexcept;
  TradeRingWriter& operator=(TradeRingWriter&& other) noexcept;
  ~TradeRingWriter();

  bool push(const Trade& trade) {
    if (lane_ != nullptr) [[likely]]
      return lane_->push(trade);
    return push_shared(trade);
  }
  std::size_t push_batch(std::span<const Trade> trades);

  const std::shared_ptr<TradeRing>& ring() const { return ring_; }
  bool has_own_lane() const { return lane_ != nullptr; }

 private:
  friend TradeRingWriter trade_ring_writer(const std::shared_ptr<TradeRing>& ring);
  bool push_shared(const Trade& trade);
  void release();

  std::shared_ptr<TradeRing> ring_;
  detail::TradeLane* lane_ = nullptr;
};

// Takes a free lane of the ring for one producer (a null ring gives a writer that stores nothing).
TradeRingWriter trade_ring_writer(const std::shared_ptr<TradeRing>& ring);

std::shared_ptr<TradeRing> trade_ring_new();

// Safe from any number of producer threads (through the shared lane). A trade that finds its lane
// full is dropped (returns false); the lane keeps the older trades.
bool trade_ring_push(TradeRing& ring, const Trade& trade);

// The same for several trades at once: stores the longest prefix that fits and drops the rest, as
// that many single pushes would, and publishes them together. Returns the number stored.
std::size_t trade_ring_push_batch(TradeRing& ring, std::span<const Trade> trades);

// Single consumer only. Returns a trade with side kTradeSideNone when nothing is ready.
Trade trade_ring_pop(TradeRing& ring);

// Single consumer only. False when nothing is ready; unlike pop it tells a stored side 2 apart.
bool trade_ring_try_pop(TradeRing& ring, Trade& out);

// Pending trades over all lanes.
std::size_t trade_ring_len(const TradeRing& ring);

struct TradeBatch {
  std::vector<Trade> trades;  // sorted by time, stable
  std::size_t dropped = 0;    // stale trades shed before popping
};

// One frame's drain: sheds the oldest backlog beyond max_trades (oldest by time across lanes),
// takes at most max_trades and sorts them by time (stable). Single consumer only.
TradeBatch trade_ring_drain(TradeRing& ring, std::size_t max_trades = 4096);
// The same into a buffer the caller keeps (its capacity is reused); returns the shed count.
std::size_t trade_ring_drain_into(TradeRing& ring, std::vector<Trade>& out, std::size_t max_trades = 4096);

}  // namespace korvane::market
