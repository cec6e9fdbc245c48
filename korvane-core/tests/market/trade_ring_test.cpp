#include "korvane-core/market/trade_ring.h"

#include <thread>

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

// Stream task and ticker poll push into one ring at once; nothing may be lost or torn.
TEST(TradeRing, ConcurrentProducersWithLiveConsumer) {
  auto ring = trade_ring_new();
  constexpr int kProducers = 4;
  constexpr std::int64_t kPerProducer = 200000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (std::int64_t i = 0; i < kPerProducer; ++i) {
        Trade t{p * kPerProducer + i, static_cast<float>(p), static_cast<float>(i), static_cast<std::uint8_t>(p & 1)};
        while (!trade_ring_push(*ring, t)) std::this_thread::yield();
      }
    });
  }
  std::vector<std::int64_t> next(kProducers, 0);
  std::int64_t received = 0;
  while (received < kProducers * kPerProducer) {
    Trade t;
    if (!trade_ring_try_pop(*ring, t)) continue;
    int p = static_cast<int>(t.price);
    ASSERT_GE(p, 0);
    ASSERT_LT(p, kProducers);
    // Per producer, trades arrive in push order and intact.
    ASSERT_EQ(t.time, p * kPerProducer + next[p]);
    ASSERT_EQ(t.size, static_cast<float>(next[p]));
    ASSERT_EQ(t.side, p & 1);
    ++next[p];
    ++received;
  }
  for (auto& th : producers) th.join();
  EXPECT_EQ(trade_ring_len(*ring), 0u);
}

}  // namespace
}  // namespace korvane::market
