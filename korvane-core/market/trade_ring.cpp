#include "korvane-core/market/trade_ring.h"

#include <algorithm>

namespace korvane::market {

TradeRing::TradeRing()
    : prices_(new float[kTradeRingSlots]()),
      sizes_(new float[kTradeRingSlots]()),
      times_(new std::int64_t[kTradeRingSlots]()),
      sides_(new std::uint8_t[kTradeRingSlots]()),
      stamps_(new std::atomic<std::uint32_t>[kTradeRingSlots]) {
  for (std::size_t i = 0; i < kTradeRingSlots; ++i) stamps_[i].store(0, std::memory_order_relaxed);
}

std::shared_ptr<TradeRing> trade_ring_new() { return std::make_shared<TradeRing>(); }

bool trade_ring_push(TradeRing& ring, const Trade& trade) {
  std::uint64_t h = ring.head_.load(std::memory_order_relaxed);
  for (;;) {
    std::uint64_t t = ring.tail_.load(std::memory_order_acquire);
    if (h - t >= kTradeRingSlots - 1) return false;
    if (ring.head_.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
      break;
  }
  const std::size_t slot = static_cast<std::size_t>(h & TradeRing::kMask);
  ring.prices_[slot] = trade.price;
  ring.sizes_[slot] = trade.size;
  ring.times_[slot] = trade.time;
  ring.sides_[slot] = trade.side;
  ring.stamps_[slot].store(static_cast<std::uint32_t>(h + 1), std::memory_order_release);
  return true;
}

bool trade_ring_try_pop(TradeRing& ring, Trade& out) {
  const std::uint64_t t = ring.tail_.load(std::memory_order_relaxed);
  const std::size_t slot = static_cast<std::size_t>(t & TradeRing::kMask);
  if (ring.stamps_[slot].load(std::memory_order_acquire) != static_cast<std::uint32_t>(t + 1)) return false;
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
  std::size_t dropped = 0;
  std::size_t n = trade_ring_len(ring);
  while (n > max_trades) {
    Trade skipped;
    if (!trade_ring_try_pop(ring, skipped)) break;
    ++dropped;
    --n;
  }
  // Straight from the slot arrays; the read index is published once for the whole batch.
  std::uint64_t t = ring.tail_.load(std::memory_order_relaxed);
  out.reserve(std::min(n, max_trades));
  while (out.size() < max_trades) {
    const std::size_t slot = static_cast<std::size_t>(t & TradeRing::kMask);
    if (ring.stamps_[slot].load(std::memory_order_acquire) != static_cast<std::uint32_t>(t + 1)) break;
    out.push_back(Trade{ring.times_[slot], ring.prices_[slot], ring.sizes_[slot], ring.sides_[slot]});
    ++t;
  }
  ring.tail_.store(t, std::memory_order_release);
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
