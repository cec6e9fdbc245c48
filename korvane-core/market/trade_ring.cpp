/*
 * Moves trades from many producer threads to one consumer through up to eight single-producer
 * lanes. A producer writes slots and then publishes them by a release store of head; the consumer
 * acquires head, copies the trades out and hands the slots back by a release store of tail. Lane 0
 * takes pushes from any thread under shared_lock_, while lanes_lock_ covers only the choosing or
 * making of a writer's lane. Pushing to a full lane drops the new trades, whereas a drain over its
 * limit sheds the oldest ones.
 */
#include "korvane-core/market/trade_ring.h"

#include <algorithm>
#include <new>
#include <thread>
#include <utility>

namespace korvane::market {

namespace {

// Used for both the allocation and the release of the slots; memory from the aligned operator new
// must go back through the delete with the same alignment.
constexpr std::align_val_t kTradeLaneAlign{64};

void trade_ring_spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Held only for a few stores; a holder that lost its core is waited out with yields.
class TradeRingSpinGuard {
 public:
  explicit TradeRingSpinGuard(std::atomic<bool>& flag) : flag_(flag) {
    int spins = 0;
    // The exchange needs the cache line for writing, so waiters spin on the plain load below and
    // retry the exchange only once the flag looks free.
    while (flag_.exchange(true, std::memory_order_acquire)) {
      while (flag_.load(std::memory_order_relaxed)) {
        // The first 127 waits are short pauses and later ones yield. The count carries over when
        // another thread wins the exchange, so a long wait does not start again from pauses.
        if (++spins < 128) {
          trade_ring_spin_pause();
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  ~TradeRingSpinGuard() { flag_.store(false, std::memory_order_release); }
  TradeRingSpinGuard(const TradeRingSpinGuard&) = delete;
  TradeRingSpinGuard& operator=(const TradeRingSpinGuard&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// The consumer's view of one lane for one drain.
struct TradeLaneSpan {
  detail::TradeLane* lane;
  // Shedding moves this forward without reading the skipped trades out.
  std::uint64_t from;
  // Head as seen when the drain began; trades pushed after that wait for the next drain.
  std::uint64_t to;
};

// Copies positions [from, to) in at most two pieces, as the range may pass the end of the slot
// array. From 131070 to 131074 it takes slots 131070 and 131071, then slots 0 and 1.
void append_lane_run(const detail::TradeLane& lane, std::uint64_t from, std::uint64_t to, std::vector<Trade>& out) {
  const std::size_t n = static_cast<std::size_t>(to - from);
  const std::size_t slot = static_cast<std::size_t>(from & detail::TradeLane::kMask);
  const std::size_t run = std::min(n, kTradeRingSlots - slot);
  out.insert(out.end(), lane.slots + slot, lane.slots + slot + run);
  out.insert(out.end(), lane.slots, lane.slots + (n - run));
}

}  // namespace

namespace detail {

TradeLane::TradeLane() : slots(static_cast<Trade*>(::operator new(sizeof(Trade) * kTradeRingSlots, kTradeLaneAlign))) {}

TradeLane::~TradeLane() { ::operator delete(slots, kTradeLaneAlign); }

std::size_t TradeLane::push_batch(std::span<const Trade> trades) {
  if (trades.empty()) return 0;
  const std::uint64_t h = head.load(std::memory_order_relaxed);
  // An old tail_seen can only understate the room, so the consumer's line is read just when the
  // batch seems not to fit. The acquire pairs with the consumer's release of tail, which comes
  // after it has copied the slots.
  if (kCapacity - (h - tail_seen) < trades.size()) tail_seen = tail.load(std::memory_order_acquire);
  const std::uint64_t room = kCapacity - (h - tail_seen);
  // With room for 3 and a batch of 5, the first 3 are stored and the caller gets 3 back.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, trades.size()));
  if (n == 0) return 0;
  const std::size_t slot = static_cast<std::size_t>(h & kMask);
  const std::size_t run = std::min(n, kTradeRingSlots - slot);
  std::copy_n(trades.data(), run, slots + slot);
  std::copy_n(trades.data() + run, n - run, slots);
  // Must follow both copies: this one store makes the whole batch visible, and an earlier one
  // would let the consumer read unwritten slots.
  head.store(h + n, std::memory_order_release);
  return n;
}

}  // namespace detail

TradeRing::TradeRing() {
  // Lane 0 exists from construction on, so head(), tail() and the shared pushes use it without a
  // check.
  lanes_[0] = std::make_unique<detail::TradeLane>();
  lane_count_.store(1, std::memory_order_release);
}

TradeRing::~TradeRing() = default;

std::size_t TradeRing::head() const {
  // Equal head and tail indices mean an empty lane, not a full one, because a lane holds at most
  // one trade fewer than it has slots.
  return static_cast<std::size_t>(lanes_[0]->head.load(std::memory_order_acquire) & detail::TradeLane::kMask);
}

std::size_t TradeRing::tail() const {
  return static_cast<std::size_t>(lanes_[0]->tail.load(std::memory_order_acquire) & detail::TradeLane::kMask);
}

std::shared_ptr<TradeRing> trade_ring_new() { return std::make_shared<TradeRing>(); }

TradeRingWriter trade_ring_writer(const std::shared_ptr<TradeRing>& ring) {
  TradeRingWriter writer;
  if (!ring) return writer;
  writer.ring_ = ring;
  // Without the lock two threads could both find the same lane free and become two producers on
  // it.
  TradeRingSpinGuard guard(ring->lanes_lock_);
  const std::size_t count = ring->lane_count_.load(std::memory_order_relaxed);
  // Starts at 1 so that no writer ever owns the shared lane.
  for (std::size_t i = 1; i < count; ++i) {
    detail::TradeLane& lane = *ring->lanes_[i];
    // Acquire: the last writer's pushes (and its tail_seen) come before ours.
    if (!lane.taken.load(std::memory_order_acquire)) {
      lane.taken.store(true, std::memory_order_relaxed);
      writer.lane_ = &lane;
      return writer;
    }
  }
  if (count < kTradeRingLanes) {
    ring->lanes_[count] = std::make_unique<detail::TradeLane>();
    ring->lanes_[count]->taken.store(true, std::memory_order_relaxed);
    writer.lane_ = ring->lanes_[count].get();
    ring->lane_count_.store(count + 1, std::memory_order_release);  // the consumer sees a made lane
  }
  return writer;  // every lane taken: the shared lane
}

TradeRingWriter::TradeRingWriter(TradeRingWriter&& other) noexcept
    : ring_(std::move(other.ring_)), lane_(std::exchange(other.lane_, nullptr)) {}

TradeRingWriter& TradeRingWriter::operator=(TradeRingWriter&& other) noexcept {
  if (this != &other) {
    release();
    ring_ = std::move(other.ring_);
    lane_ = std::exchange(other.lane_, nullptr);
  }
  return *this;
}

TradeRingWriter::~TradeRingWriter() { release(); }

void TradeRingWriter::release() {
  // The flag is cleared before ring_ is reset, since this may be the last reference and the lane
  // dies with the ring.
  if (lane_ != nullptr) lane_->taken.store(false, std::memory_order_release);
  lane_ = nullptr;
  ring_.reset();
}

bool TradeRingWriter::push_shared(const Trade& trade) { return ring_ ? trade_ring_push(*ring_, trade) : false; }

std::size_t TradeRingWriter::push_batch(std::span<const Trade> trades) {
  if (lane_ != nullptr) return lane_->push_batch(trades);
  return ring_ ? trade_ring_push_batch(*ring_, trades) : 0;
}

bool trade_ring_push(TradeRing& ring, const Trade& trade) {
  // The lock makes all callers act as the single producer that the lane's push requires.
  TradeRingSpinGuard guard(ring.shared_lock_);
  return ring.lanes_[0]->push(trade);
}

std::size_t trade_ring_push_batch(TradeRing& ring, std::span<const Trade> trades) {
  if (trades.empty()) return 0;
  TradeRingSpinGuard guard(ring.shared_lock_);
  return ring.lanes_[0]->push_batch(trades);
}

// Compares just the front trade of each lane and takes the earliest. It does not sort, so a lane
// whose own trades are out of time order gives them in push order.
bool trade_ring_try_pop(TradeRing& ring, Trade& out) {
  const std::size_t count = ring.lane_count_.load(std::memory_order_acquire);
  detail::TradeLane* best = nullptr;
  std::uint64_t best_at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    detail::TradeLane& lane = *ring.lanes_[i];
    const std::uint64_t t = lane.tail.load(std::memory_order_relaxed);
    if (lane.head.load(std::memory_order_acquire) == t) continue;
    // Ties go to the lower lane, so one lane's trades at one time stay together.
    if (best == nullptr ||
        lane.slots[t & detail::TradeLane::kMask].time < best->slots[best_at & detail::TradeLane::kMask].time) {
      best = &lane;
      best_at = t;
    }
  }
  if (best == nullptr) return false;
  out = best->slots[best_at & detail::TradeLane::kMask];
  // The copy above has to come first; once tail moves, a producer may overwrite the slot.
  best->tail.store(best_at + 1, std::memory_order_release);
  return true;
}

Trade trade_ring_pop(TradeRing& ring) {
  Trade out;
  if (!trade_ring_try_pop(ring, out)) return Trade{};
  return out;
}

std::size_t trade_ring_len(const TradeRing& ring) {
  const std::size_t count = ring.lane_count_.load(std::memory_order_acquire);
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const detail::TradeLane& lane = *ring.lanes_[i];
    // Tail first: the head read after it is never behind it.
    const std::uint64_t t = lane.tail.load(std::memory_order_acquire);
    total += static_cast<std::size_t>(lane.head.load(std::memory_order_acquire) - t);
  }
  return total;
}

std::size_t trade_ring_drain_into(TradeRing& ring, std::vector<Trade>& out, std::size_t max_trades) {
  out.clear();
  const std::size_t count = ring.lane_count_.load(std::memory_order_acquire);
  TradeLaneSpan spans[kTradeRingLanes];
  std::size_t live = 0;
  std::size_t pending = 0;
  for (std::size_t i = 0; i < count; ++i) {
    detail::TradeLane& lane = *ring.lanes_[i];
    // Relaxed is enough because only the consumer, which is this thread, stores tail.
    const std::uint64_t t = lane.tail.load(std::memory_order_relaxed);
    const std::uint64_t h = lane.head.load(std::memory_order_acquire);
    if (h == t) continue;
    spans[live++] = TradeLaneSpan{&lane, t, h};
    pending += static_cast<std::size_t>(h - t);
  }
  if (live == 0) return 0;
  std::size_t dropped = 0;
  if (pending > max_trades) {
    // With 5000 pending and a limit of 4096, 904 are shed. A single lane skips them in one step,
    // taking push order as age.
    dropped = pending - max_trades;
    if (live == 1) {
      spans[0].from += dropped;
    } else {
      // The oldest by time across the lanes, one at a time; a backlog this deep is rare.
      for (std::size_t left = dropped; left > 0; --left) {
        TradeLaneSpan* oldest = nullptr;
        for (std::size_t i = 0; i < live; ++i) {
          TradeLaneSpan& s = spans[i];
          if (s.from == s.to) continue;
          if (oldest == nullptr || s.lane->slots[s.from & detail::TradeLane::kMask].time <
                                       oldest->lane->slots[oldest->from & detail::TradeLane::kMask].time)
            oldest = &s;
        }
        // oldest is set here: dropped never exceeds pending, so while any remain to be shed some
        // span is not empty.
        ++oldest->from;
      }
    }
  }
  if (out.capacity() < pending - dropped) out.reserve(pending - dropped);
  for (std::size_t i = 0; i < live; ++i) {
    append_lane_run(*spans[i].lane, spans[i].from, spans[i].to, out);
    // Frees the shed slots along with the copied ones, and only after the copy, so producers
    // cannot write over trades still being read.
    spans[i].lane->tail.store(spans[i].to, std::memory_order_release);
  }
  // Feeds deliver in time order nearly always; the sort (and its buffer) is for the rest and for
  // several lanes at once.
  auto by_time = [](const Trade& a, const Trade& b) { return a.time < b.time; };
  // Lanes were appended in index order, so the stable sort leaves equal times with the lower lane
  // first and each lane's own push order intact.
  if (!std::is_sorted(out.begin(), out.end(), by_time)) std::stable_sort(out.begin(), out.end(), by_time);
  return dropped;
}

TradeBatch trade_ring_drain(TradeRing& ring, std::size_t max_trades) {
  TradeBatch batch;
  // The length is only an estimate, as producers may push before the drain starts; the drain
  // reserves again if it falls short.
  batch.trades.reserve(std::min(trade_ring_len(ring), max_trades));
  batch.dropped = trade_ring_drain_into(ring, batch.trades, max_trades);
  return batch;
}

}  // namespace korvane::market
