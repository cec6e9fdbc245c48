#include "korvane-core/market/trade_ring.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvane::market {
namespace {

Trade trade_at(std::int64_t i) { return Trade{i, static_cast<float>(i), 1.0f, static_cast<std::uint8_t>(i & 1)}; }

TEST(TradeRing, FillsToCapacityMinusOneAndKeepsOlderTrades) {
  auto ring = trade_ring_new();
  for (std::int64_t i = 0; i < 131071; ++i) ASSERT_TRUE(trade_ring_push(*ring, trade_at(i)));
  EXPECT_FALSE(trade_ring_push(*ring, trade_at(999999)));
  EXPECT_EQ(trade_ring_len(*ring), 131071u);
  for (std::int64_t i = 0; i < 131071; ++i) ASSERT_EQ(trade_ring_pop(*ring), trade_at(i));
  EXPECT_TRUE(trade_ring_pop(*ring).is_none());
}

TEST(TradeRing, EmptyPopAndWrapAround) {
  auto ring = trade_ring_new();
  EXPECT_EQ(trade_ring_pop(*ring).side, kTradeSideNone);
  EXPECT_EQ(ring->tail(), 0u);

  for (std::int64_t i = 0; i < 131070; ++i) {
    trade_ring_push(*ring, trade_at(i));
    trade_ring_pop(*ring);
  }
  for (std::int64_t i = 0; i < 7; ++i) trade_ring_push(*ring, trade_at(i));
  EXPECT_EQ(ring->head(), 5u);
  EXPECT_EQ(ring->tail(), 131070u);
  EXPECT_EQ(trade_ring_len(*ring), 7u);
  for (std::int64_t i = 0; i < 7; ++i) EXPECT_EQ(trade_ring_pop(*ring), trade_at(i));
  EXPECT_EQ(ring->tail(), 5u);
}

TEST(TradeRing, DrainShedsBacklogAndSortsStably) {
  auto ring = trade_ring_new();
  for (std::int64_t i = 0; i < 5000; ++i) trade_ring_push(*ring, trade_at(10000 - i));
  auto batch = trade_ring_drain(*ring, 4096);
  EXPECT_EQ(batch.dropped, 904u);
  ASSERT_EQ(batch.trades.size(), 4096u);
  EXPECT_EQ(batch.trades.front().time, 10000 - 4999);
  EXPECT_EQ(batch.trades.back().time, 10000 - 904);
  EXPECT_EQ(trade_ring_len(*ring), 0u);

  trade_ring_push(*ring, {5, 1, 0, 1});
  trade_ring_push(*ring, {3, 2, 0, 1});
  trade_ring_push(*ring, {5, 3, 0, 0});
  batch = trade_ring_drain(*ring);
  ASSERT_EQ(batch.trades.size(), 3u);
  EXPECT_EQ(batch.trades[0].price, 2);
  EXPECT_EQ(batch.trades[1].price, 1);  // equal times keep push order
  EXPECT_EQ(batch.trades[2].price, 3);
}

TEST(TradeRing, BatchPushStoresThePrefixThatFits) {
  auto ring = trade_ring_new();
  std::vector<Trade> batch;
  for (std::int64_t i = 0; i < 131000; ++i) batch.push_back(trade_at(i));
  EXPECT_EQ(trade_ring_push_batch(*ring, batch), 131000u);
  batch.clear();
  for (std::int64_t i = 131000; i < 131100; ++i) batch.push_back(trade_at(i));
  EXPECT_EQ(trade_ring_push_batch(*ring, batch), 71u);  // the newest 29 are dropped
  EXPECT_EQ(trade_ring_push_batch(*ring, batch), 0u);
  EXPECT_FALSE(trade_ring_push(*ring, trade_at(1)));
  EXPECT_EQ(trade_ring_len(*ring), 131071u);
  EXPECT_EQ(trade_ring_push_batch(*ring, {}), 0u);

  auto drained = trade_ring_drain(*ring, 131071);
  EXPECT_EQ(drained.dropped, 0u);
  ASSERT_EQ(drained.trades.size(), 131071u);
  for (std::int64_t i = 0; i < 131071; ++i) ASSERT_EQ(drained.trades[static_cast<std::size_t>(i)], trade_at(i));
}

// Batches that wrap the slot array, drains and pops that stop inside a batch, the backlog shed
// through the middle of one, over many laps: every trade once, in push order.
TEST(TradeRing, BatchesAcrossLapsWithPartialReads) {
  auto ring = trade_ring_new();
  std::int64_t pushed = 0;
  std::int64_t next = 0;
  std::vector<Trade> out;
  for (int round = 0; round < 10000; ++round) {
    std::vector<Trade> batch;
    const int size = 1 + (round * 37) % 97;
    for (int k = 0; k < size; ++k) batch.push_back(trade_at(pushed + k));
    ASSERT_EQ(trade_ring_push_batch(*ring, batch), batch.size());
    pushed += size;
    if (round % 3 == 0) {
      ASSERT_TRUE(trade_ring_push(*ring, trade_at(pushed++)));
    }
    if (round % 5 == 0) {
      Trade t;
      ASSERT_TRUE(trade_ring_try_pop(*ring, t));
      ASSERT_EQ(t, trade_at(next++));
    }
    if (round % 7 == 0) {
      const std::size_t budget = 1 + static_cast<std::size_t>(round % 150);
      const std::size_t pending = trade_ring_len(*ring);
      const std::size_t shed = trade_ring_drain_into(*ring, out, budget);
      ASSERT_EQ(shed, pending > budget ? pending - budget : 0);
      next += static_cast<std::int64_t>(shed);
      for (const auto& t : out) ASSERT_EQ(t, trade_at(next++));
    }
    if (round % 600 == 599) {  // empty it now and then so the positions run over several laps
      trade_ring_drain_into(*ring, out, kTradeRingSlots);
      for (const auto& t : out) ASSERT_EQ(t, trade_at(next++));
    }
  }
  trade_ring_drain_into(*ring, out, kTradeRingSlots);
  for (const auto& t : out) ASSERT_EQ(t, trade_at(next++));
  EXPECT_EQ(next, pushed);
  EXPECT_GT(pushed, 3 * static_cast<std::int64_t>(kTradeRingSlots));
}

// Stream tasks, ticker polls and batch decoders push into one ring at once while the frame
// update drains it. Producers never retry, so the ring overflows now and then: every trade a
// push reported stored arrives exactly once, intact and in its producer's order, and no dropped
// one ever arrives.
TEST(TradeRing, ConcurrentProducersWithLiveConsumer) {
  struct Mode {
    const char* name;
    bool block_drain;
    bool slow;  // the reader lags, so the ring fills up now and then
  };
  for (const Mode mode : {Mode{"pop", false, false}, Mode{"drain", true, false}, Mode{"slow drain", true, true}}) {
    SCOPED_TRACE(mode.name);
    auto ring = trade_ring_new();
    constexpr int kProducers = 4;
    constexpr std::int64_t kPerProducer = 300000;
    std::vector<std::vector<std::int64_t>> stored(kProducers);
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        auto make = [p](std::int64_t i) {
          return Trade{p * kPerProducer + i, static_cast<float>(p), static_cast<float>(i),
                       static_cast<std::uint8_t>(p & 1)};
        };
        std::vector<Trade> batch;
        for (std::int64_t i = 0; i < kPerProducer;) {
          if (p % 2 == 0) {  // single pushes
            if (trade_ring_push(*ring, make(i))) stored[p].push_back(i);
            ++i;
            continue;
          }
          batch.clear();
          const std::int64_t n = std::min<std::int64_t>(1 + (i * 7919) % 61, kPerProducer - i);
          for (std::int64_t k = 0; k < n; ++k) batch.push_back(make(i + k));
          const std::size_t took = trade_ring_push_batch(*ring, batch);
          for (std::size_t k = 0; k < took; ++k) stored[p].push_back(i + static_cast<std::int64_t>(k));
          i += n;
        }
        running.fetch_sub(1);
      });
    }
    std::vector<std::vector<std::int64_t>> received(kProducers);
    auto take = [&](const Trade& t) {
      const int p = static_cast<int>(t.price);
      ASSERT_GE(p, 0);
      ASSERT_LT(p, kProducers);
      const auto i = static_cast<std::int64_t>(t.size);
      ASSERT_EQ(t.time, p * kPerProducer + i);
      ASSERT_EQ(t.side, p & 1);
      received[p].push_back(i);
    };
    std::vector<Trade> block;
    for (;;) {
      const bool last = running.load() == 0;  // read before the drain: nothing can follow it
      if (mode.block_drain) {
        ASSERT_EQ(trade_ring_drain_into(*ring, block, kTradeRingSlots), 0u);
        for (const auto& t : block) take(t);
      } else {
        Trade t;
        while (trade_ring_try_pop(*ring, t)) take(t);
      }
      if (last) break;
      if (mode.slow) std::this_thread::yield();
    }
    for (auto& th : producers) th.join();
    EXPECT_EQ(trade_ring_len(*ring), 0u);
    std::size_t total = 0;
    for (int p = 0; p < kProducers; ++p) {
      EXPECT_EQ(received[p], stored[p]) << "producer " << p;
      total += stored[p].size();
    }
    EXPECT_GT(total, 0u);
  }
}

}  // namespace
}  // namespace korvane::market
