#include "korvane-core/market/trade_ring.h"

#include <algorithm>
#include <iterator>

namespace korvane::market {

namespace {

struct Columns {
  float* prices;
  float* sizes;
  std::int64_t* times;
  std::uint8_t* sides;
};

void write_run(const Columns& c, std::size_t slot, const Trade* src, std::size_t n) {
  float* prices = c.prices + slot;
  float* sizes = c.sizes + slot;
  std::int64_t* times = c.times + slot;
  std::uint8_t* sides = c.sides + slot;
  for (std::size_t i = 0; i < n; ++i) {
    prices[i] = src[i].price;
    sizes[i] = src[i].size;
    times[i] = src[i].time;
    sides[i] = src[i].side;
  }
}

// Reads trades out of the columns, so a vector can be filled in one pass with no default
// construction before the copy.
class ColumnReader {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Trade;
  using difference_type = std::ptrdiff_t;
  using pointer = const Trade*;
  using reference = Trade;

  ColumnReader(const Columns& c, std::size_t slot) : c_(&c), slot_(slot) {}
  Trade operator*() const { return Trade{c_->times[slot_], c_->prices[slot_], c_->sizes[slot_], c_->sides[slot_]}; }
  ColumnReader& operator++() {
    ++slot_;
    return *this;
  }
  ColumnReader operator++(int) {
    ColumnReader old = *this;
    ++slot_;
    return old;
  }
  friend bool operator==(const ColumnReader& a, const ColumnReader& b) { return a.slot_ == b.slot_; }

 private:
  const Columns* c_;
  std::size_t slot_;
};

void append_run(const Columns& c, std::size_t slot, std::size_t n, std::vector<Trade>& out) {
  out.insert(out.end(), ColumnReader(c, slot), ColumnReader(c, slot + n));
}

}  // namespace

TradeRing::TradeRing()
    : prices_(new float[kTradeRingSlots]()),
      sizes_(new float[kTradeRingSlots]()),
      times_(new std::int64_t[kTradeRingSlots]()),
      sides_(new std::uint8_t[kTradeRingSlots]()),
      stamps_(new std::atomic<std::uint64_t>[kTradeRingSlots]) {
  for (std::size_t i = 0; i < kTradeRingSlots; ++i) stamps_[i].store(0, std::memory_order_relaxed);
}

std::shared_ptr<TradeRing> trade_ring_new() { return std::make_shared<TradeRing>(); }

inline std::size_t TradeRing::claim(std::size_t want, std::uint64_t& first) {
  std::uint64_t h = head_.load(std::memory_order_relaxed);
  // The acquire (here or on tail_) orders the consumer's last reads of a slot before our writes.
  std::uint64_t t = tail_seen_.load(std::memory_order_acquire);
  bool tail_after_head = false;  // t was read after h: "no room" then means the ring was full
  for (;;) {
    const std::uint64_t used = h - t;
    if (static_cast<std::int64_t>(used) < 0) {  // a tail read after an older head: head moved on
      h = head_.load(std::memory_order_relaxed);
      tail_after_head = false;
      continue;
    }
    const std::uint64_t room = used >= kCapacity ? 0 : kCapacity - used;
    if (room < want && !tail_after_head) {
      t = tail_.load(std::memory_order_acquire);
      // Another producer may store an older value over a newer one; it stays a lower bound.
      tail_seen_.store(t, std::memory_order_release);
      tail_after_head = true;
      continue;
    }
    if (room == 0) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, room));
    // Relaxed: the slot writes are published by the run's stamp, not by head_.
    if (head_.compare_exchange_weak(h, h + n, std::memory_order_relaxed, std::memory_order_relaxed)) {
      first = h;
      return n;
    }
    tail_after_head = false;
  }
}

std::size_t TradeRing::take_ready(std::uint64_t from, std::size_t max) {
  std::size_t k = 0;
  while (k < max) {
    const std::uint64_t at = from + k;
    const std::uint64_t s = stamps_[at & kMask].load(std::memory_order_acquire);
    if (s >> kLapShift != (at >> kLapShift) + 1) break;  // not written yet (or an old lap's stamp)
    const std::size_t length = static_cast<std::size_t>(s & kMask);
    if (length == 1) [[likely]] {  // a single push: a branch, so the next load need not wait
      ++k;
      continue;
    }
    if (length > max - k) {
      // No producer touches a published run before the read index passes it.
      const std::uint64_t cut = from + max;
      stamps_[cut & kMask].store(stamp(cut, length - (max - k)), std::memory_order_relaxed);
      return max;
    }
    k += length;
  }
  return k;
}

bool trade_ring_push(TradeRing& ring, const Trade& trade) {
  std::uint64_t h = 0;
  if (ring.claim(1, h) == 0) return false;
  const std::size_t slot = static_cast<std::size_t>(h & TradeRing::kMask);
  ring.prices_[slot] = trade.price;
  ring.sizes_[slot] = trade.size;
  ring.times_[slot] = trade.time;
  ring.sides_[slot] = trade.side;
  ring.stamps_[slot].store(TradeRing::stamp(h, 1), std::memory_order_release);
  return true;
}

std::size_t trade_ring_push_batch(TradeRing& ring, std::span<const Trade> trades) {
  if (trades.empty()) return 0;
  std::uint64_t first = 0;
  const std::size_t n = ring.claim(trades.size(), first);
  if (n == 0) return 0;
  const Columns cols{ring.prices_.get(), ring.sizes_.get(), ring.times_.get(), ring.sides_.get()};
  const std::size_t slot = static_cast<std::size_t>(first & TradeRing::kMask);
  const std::size_t run = std::min(n, kTradeRingSlots - slot);
  write_run(cols, slot, trades.data(), run);
  write_run(cols, 0, trades.data() + run, n - run);
  ring.stamps_[slot].store(TradeRing::stamp(first, n), std::memory_order_release);
  return n;
}

bool trade_ring_try_pop(TradeRing& ring, Trade& out) {
  const std::uint64_t t = ring.tail_.load(std::memory_order_relaxed);
  if (ring.take_ready(t, 1) == 0) return false;
  const std::size_t slot = static_cast<std::size_t>(t & TradeRing::kMask);
  out = Trade{ring.times_[slot], ring.prices_[slot], ring.sizes_[slot], ring.sides_[slot]};
  ring.tail_.store(t + 1, std::memory_order_release);
  return true;
}

Trade trade_ring_pop(TradeRing& ring) {
  Trade out;
  if (!trade_ring_try_pop(ring, out)) return Trade{};
  return out;
}

std::size_t trade_ring_len(const TradeRing& ring) {
  std::uint64_t t = ring.tail_.load(std::memory_order_acquire);
  std::uint64_t h = ring.head_.load(std::memory_order_acquire);
  return static_cast<std::size_t>((h - t) & TradeRing::kMask);
}

std::size_t trade_ring_drain_into(TradeRing& ring, std::vector<Trade>& out, std::size_t max_trades) {
  out.clear();
  const std::uint64_t start = ring.tail_.load(std::memory_order_relaxed);
  // Claimed positions; a run still being written stops the block early.
  const std::uint64_t head = ring.head_.load(std::memory_order_relaxed);
  const std::size_t pending = head > start ? static_cast<std::size_t>(head - start) : 0;
  std::uint64_t t = start;
  std::size_t dropped = 0;
  if (pending > max_trades) {
    dropped = ring.take_ready(t, pending - max_trades);
    t += dropped;
  }
  const std::size_t n = ring.take_ready(t, std::min(max_trades, pending - dropped));
  // One block: copy the ready trades (two runs of slots when they wrap), then publish the read
  // index once.
  if (out.capacity() < n) out.reserve(n);
  const Columns cols{ring.prices_.get(), ring.sizes_.get(), ring.times_.get(), ring.sides_.get()};
  const std::size_t slot = static_cast<std::size_t>(t & TradeRing::kMask);
  const std::size_t run = std::min(n, kTradeRingSlots - slot);
  append_run(cols, slot, run, out);
  append_run(cols, 0, n - run, out);
  if (t + n != start) ring.tail_.store(t + n, std::memory_order_release);
  // Feeds deliver in time order nearly always; the sort (and its buffer) is for the rest.
  auto by_time = [](const Trade& a, const Trade& b) { return a.time < b.time; };
  if (!std::is_sorted(out.begin(), out.end(), by_time)) std::stable_sort(out.begin(), out.end(), by_time);
  return dropped;
}

TradeBatch trade_ring_drain(TradeRing& ring, std::size_t max_trades) {
  TradeBatch batch;
  batch.trades.reserve(std::min(trade_ring_len(ring), max_trades));
  batch.dropped = trade_ring_drain_into(ring, batch.trades, max_trades);
  return batch;
}

}  // namespace korvane::market
