/*
 * Tests the Binance feed from its parts up to the whole: polled quotes turned into ticks, recent
 * trades pushed onto a bounded tape, then the feed object against fake REST and WebSocket servers.
 * In the live run REST supplies the history, the seed trades, the depth snapshot and the polled
 * quotes, the socket adds a trade and a depth update, and the live data meets in the shared
 * targets. Hosts and timing are global, so the fixture sets and resets them around each test.
 */
#include "korvane-core/feed/binance_feed.h"
#include "korvane-core/feed/binance_rest.h"

#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_binance.h"
#include "testing/fake_binance_stream.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane::feed {
namespace {

using namespace std::chrono_literals;

Ticker24h ticker(double last) {
  Ticker24h t;
  t.symbol = "BTCUSDT";
  t.last_price = last;
  return t;
}

TEST(BinanceFeed, TickerPollTicksCompareWithThePreviousQuote) {
  auto quote = std::make_shared<Locked<std::optional<Ticker24h>, std::shared_mutex>>();
  market::TradeRing ring;
  // The first quote has no predecessor and counts as a buy. Then 639 after 640.5 is a sell, and
  // 640.5 after 639 is a buy again.
  apply_ticker_poll(ticker(640.5), quote, ring, 1);
  apply_ticker_poll(ticker(639), quote, ring, 2);
  apply_ticker_poll(ticker(640.5), quote, ring, 3);
  apply_ticker_poll(ticker(0), quote, ring, 4);    // discarded
  apply_ticker_poll(ticker(NAN), quote, ring, 5);  // discarded
  const std::vector<market::Trade> want = {{1, 640.5f, 0, market::kTradeSideBuy},
                                           {2, 639.0f, 0, market::kTradeSideSell},
                                           {3, 640.5f, 0, market::kTradeSideBuy}};
  for (const auto& w : want) EXPECT_EQ(market::trade_ring_pop(ring), w);
  // The discarded quotes leave no tick and do not replace the stored quote either, so a later poll
  // would still be compared with 640.5.
  EXPECT_EQ(market::trade_ring_len(ring), 0u);
  ASSERT_TRUE(quote->get());
  EXPECT_EQ(quote->get()->last_price, 640.5);
}

TEST(BinanceFeed, RecentTradesFillTheTapeInOrder) {
  auto tape = trade_tape_new();
  // The 9800 buys and 500 sells make 10300 trades for a tape that holds 10000, so buys 0 to 299
  // fall off the old end.
  for (std::uint64_t i = 0; i < 9800; ++i) trade_tape_push(tape, TapeTrade{0, i, 1, 1, std::nullopt, true});
  std::vector<RecentTrade> trades;
  for (std::uint64_t i = 0; i < 500; ++i) trades.push_back({10000 + i, std::int64_t(i), 2, 0.5f, false});
  push_recent_trades(tape, trades);
  EXPECT_EQ(tape.trades.size(), trade_tape_capacity);
  EXPECT_EQ(tape.trades.front().trade_id, 10499u);  // the last received is newest
  EXPECT_EQ(tape.trades.back().trade_id, 300u);     // 300 of the oldest dropped
  // The totals follow the evictions: 9800 buys of size 1 less the 300 dropped leave 9500, and 500
  // sells of 0.5 make 250.
  EXPECT_FLOAT_EQ(tape.buy_volume, 9500.0f);
  EXPECT_FLOAT_EQ(tape.sell_volume, 250.0f);
}

class BinanceFeedLive : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.add_symbol("BTCUSDT", 100);
    set_binance_hosts({fake.base_url(), fake.base_url()});
    set_binance_stream_hosts({testing::binance_stream_base(ws), testing::binance_stream_base(ws)});
    BinanceTiming t;
    // A short poll interval lets a quote arrive well within the waits of the live test.
    t.ticker_poll = 50ms;
    set_binance_timing(t);
  }
  void TearDown() override {
    // The runtime stops first, so that no live task is still polling or connecting while the hosts
    // and timing change under it.
    rt.shutdown();
    set_binance_hosts({});
    set_binance_stream_hosts({});
    set_binance_timing({});
  }
  // Members are destroyed in reverse order, so the feed and the runtime go before the servers they
  // talk to.
  testing::FakeBinanceRest fake;
  testing::TestWsServer ws;
  net::Runtime rt{2};
  BinanceFeed feed;
};

TEST_F(BinanceFeedLive, OperationsAndErrorTexts) {
  EXPECT_EQ(feed.id(), "binance");
  EXPECT_EQ(feed.display_name(), "Binance");
  EXPECT_EQ(feed.capabilities(), exchange_capabilities);
  auto t = net::block_on(rt, feed.fetch_ticker("BINANCE:BTCUSDT"));
  ASSERT_TRUE(t && *t);
  // The answer keeps the symbol as the caller wrote it, prefix included.
  EXPECT_EQ((*t)->symbol, "BINANCE:BTCUSDT");
  EXPECT_EQ((*t)->last_price, 100.0);
  auto c = net::block_on(rt, feed.fetch_candles("AAPL", market::TimeframeKind::M1, 10, std::nullopt));
  EXPECT_EQ(c->error(), "unsupported Binance symbol: AAPL");
  auto tape = make_locked<TradeTape>();
  ASSERT_TRUE(net::block_on(rt, feed.load_recent_trades("BTCUSDT", tape))->has_value());
  EXPECT_EQ(tape->get().trades.size(), 500u);
  EXPECT_EQ(fake.server().requests().back().param("limit"), "500");
  EXPECT_FALSE(net::block_on(rt, feed.load_recent_trades("AAPL", tape))->has_value());
  // A failed load leaves the tape untouched, with the 500 trades of the first load.
  EXPECT_EQ(tape->get().trades.size(), 500u);
}

TEST_F(BinanceFeedLive, SymbolGoesLiveEndToEnd) {
  // The snapshot stands at update 100 and the scripted frame covers 100 to 102, so the frame joins
  // on and brings the book to 102. It has to be in place before spawn_live asks for depth.
  fake.inject("depth",
              testing::Reply::json(testing::binance_depth_snapshot_body(100, {{"99.5", "2"}}, {{"100.5", "1"}})));
  ws.script({testing::WsAction::send_text(testing::binance_trade_frame("BTCUSDT", 99999999, "101", "1", 5, false)),
             testing::WsAction::send_text(testing::binance_depth_frame("BTCUSDT", 100, 102, {{"99.6", "1"}}, {})),
             testing::WsAction::silence(5s)});
  auto history = net::block_on(rt, feed.fetch_candles("BTCUSDT", market::TimeframeKind::M1, 1500, 1'700'000'000'000));
  ASSERT_TRUE(history && *history);
  EXPECT_EQ((*history)->time.size(), 1500u);
  auto targets = live_targets_new();
  feed.spawn_live("BTCUSDT", targets, rt);
  auto eventually = [](auto f) { return korvane::testing::wait_until(f); };
  // The trade frame is scripted ahead of the depth frame, so the tape check below leans on this
  // wait as well.
  ASSERT_TRUE(eventually([&] { return targets.order_book->get().last_update_id == 102; }));
  ASSERT_TRUE(eventually([&] { return targets.latest_quote->get().has_value(); }));
  {
    ASSERT_EQ(targets.trade_tape->get().trades.size(), 501u);  // 500 seeded, then the live trade
    EXPECT_EQ(targets.trade_tape->get().trades.front().trade_id, 99999999u);
  }
  // A lower bound, because polling goes on every 50ms and may have added more ticks by now.
  EXPECT_GE(market::trade_ring_len(*targets.trade_ring), 2u);  // a poll tick and the live trade
}

}  // namespace
}  // namespace korvane::feed
