#include "korvane-core/market/trade_ring.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <thread>
#include <utility>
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

// Stream tasks (each through its own writer), ticker polls (the shared lane) and batch decoders
// push into one ring at once while the frame update drains it. Producers never retry, so the ring overflows now and
// then: every trade a push reported stored arrives exactly once, intact and in its producer's order, and no dropped one
// ever arrives.
TEST(TradeRing, ConcurrentProducersWithLiveConsumer) {
  struct Mode {
    const char* name;
    bool block_drain;
    bool slow;  // the reader lags, so the ring fills up now and then
  };
  for (const Mode mode : {Mode{"pop", false, false}, Mode{"drain", true, false}, Mode{"slow drain", true, true}}) {
    SCOPED_TRACE(mode.name);
    auto ring = trade_ring_new();
    constexpr int kProducers = 6;  // 0 and 1 share lane 0; the others have writers
    constexpr std::int64_t kPerProducer = 300000;
    std::vector<std::vector<std::int64_t>> stored(kProducers);
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        TradeRingWriter writer = p >= 2 ? trade_ring_writer(ring) : TradeRingWriter{};
        auto push_one = [&](const Trade& t) { return p >= 2 ? writer.push(t) : trade_ring_push(*ring, t); };
        auto push_many = [&](std::span<const Trade> t) {
          return p >= 2 ? writer.push_batch(t) : trade_ring_push_batch(*ring, t);
        };
        auto make = [p](std::int64_t i) {
          return Trade{p * kPerProducer + i, static_cast<float>(p), static_cast<float>(i),
                       static_cast<std::uint8_t>(p & 1)};
        };
        std::vector<Trade> batch;
        for (std::int64_t i = 0; i < kPerProducer;) {
          if (p % 2 == 0) {  // single pushes
            if (push_one(make(i))) stored[p].push_back(i);
            ++i;
            continue;
          }
          batch.clear();
          const std::int64_t n = std::min<std::int64_t>(1 + (i * 7919) % 61, kPerProducer - i);
          for (std::int64_t k = 0; k < n; ++k) batch.push_back(make(i + k));
          const std::size_t took = push_many(batch);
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
        ASSERT_EQ(trade_ring_drain_into(*ring, block, kTradeRingSlots * kTradeRingLanes), 0u);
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

// Writers take lanes 1..7, an eighth falls back to the shared lane, and a dropped writer's lane
// (with the trades it left) goes to the next writer. Each lane holds kTradeRingSlots - 1.
TEST(TradeRing, WriterLanesFillReuseAndFallBack) {
  auto ring = trade_ring_new();
  std::vector<TradeRingWriter> writers;
  for (std::size_t i = 1; i < kTradeRingLanes; ++i) {
    writers.push_back(trade_ring_writer(ring));
    EXPECT_TRUE(writers.back().has_own_lane());
  }
  TradeRingWriter spare = trade_ring_writer(ring);
  EXPECT_FALSE(spare.has_own_lane());
  EXPECT_TRUE(spare.push(trade_at(1)));
  EXPECT_EQ(ring->head(), 1u);  // on the shared lane

  std::vector<Trade> full;
  for (std::int64_t i = 0; i < 131100; ++i) full.push_back(trade_at(i));
  EXPECT_EQ(writers[0].push_batch(full), 131071u);
  EXPECT_FALSE(writers[0].push(trade_at(5)));
  EXPECT_TRUE(writers[1].push(trade_at(2)));  // other lanes are unaffected
  EXPECT_EQ(trade_ring_len(*ring), 131073u);

  writers[0] = TradeRingWriter{};  // frees lane 1; its trades stay
  TradeRingWriter next = trade_ring_writer(ring);
  EXPECT_TRUE(next.has_own_lane());
  EXPECT_FALSE(next.push(trade_at(6)));  // the same lane, still full
  std::vector<Trade> out;
  EXPECT_EQ(trade_ring_drain_into(*ring, out, kTradeRingSlots * kTradeRingLanes), 0u);
  EXPECT_EQ(out.size(), 131073u);
  EXPECT_TRUE(next.push(trade_at(7)));
  EXPECT_EQ(trade_ring_len(*ring), 1u);

  TradeRingWriter none = trade_ring_writer(nullptr);
  EXPECT_FALSE(none.push(trade_at(1)));
  EXPECT_EQ(none.push_batch(full), 0u);
}

// With several lanes pending, pops and drains take the oldest trade first, shed the oldest by
// time across lanes, and keep each lane's order among equal times.
TEST(TradeRing, LanesMergeByTimeOnPopAndShed) {
  auto ring = trade_ring_new();
  TradeRingWriter a = trade_ring_writer(ring);
  TradeRingWriter b = trade_ring_writer(ring);
  for (std::int64_t t : {1, 4, 4, 9}) a.push(Trade{t, static_cast<float>(t), 1, kTradeSideBuy});
  for (std::int64_t t : {2, 4, 8}) b.push(Trade{t, static_cast<float>(t), 2, kTradeSideSell});
  trade_ring_push(*ring, Trade{3, 3, 0, kTradeSideBuy});

  std::vector<std::pair<std::int64_t, float>> popped;
  for (Trade t; trade_ring_try_pop(*ring, t);) popped.emplace_back(t.time, t.size);
  const std::vector<std::pair<std::int64_t, float>> want{{1, 1}, {2, 2}, {3, 0}, {4, 1},
                                                         {4, 1}, {4, 2}, {8, 2}, {9, 1}};
  EXPECT_EQ(popped, want);

  for (std::int64_t t = 0; t < 100; ++t) a.push(trade_at(2 * t));      // even times
  for (std::int64_t t = 0; t < 100; ++t) b.push(trade_at(2 * t + 1));  // odd times
  auto batch = trade_ring_drain(*ring, 50);
  EXPECT_EQ(batch.dropped, 150u);
  ASSERT_EQ(batch.trades.size(), 50u);
  for (std::size_t i = 0; i < batch.trades.size(); ++i)
    EXPECT_EQ(batch.trades[i].time, 150 + static_cast<std::int64_t>(i));
  EXPECT_EQ(trade_ring_len(*ring), 0u);
}

}  // namespace
}  // namespace korvane::market
