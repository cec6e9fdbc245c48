/*
 * Checks how Binance trade history is fetched: cutting a time span into windows, turning rows into
 * trades, choosing which errors to retry, and the two calls that return trades. The first tests
 * call the pure helpers directly. The later ones share a fixture that points the process-wide
 * Binance hosts at a local fake, run a call to its end on a small runtime, then compare the result
 * with the requests the fake recorded. Teardown restores the hosts, timing and relay settings,
 * since a test that sets a relay would otherwise redirect the windowed fetches of the next one.
 */
#include "korvane-core/feed/binance_trades.h"

#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_binance.h"
#include "testing/fake_relay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace korvane::feed {
namespace {

using namespace std::chrono_literals;

// Pins both sides of each step in window length. Exactly 4 hours still gives 48 windows of 5
// minutes; one millisecond more moves to 15-minute windows, 16 full ones plus a last one 1 ms
// long. Likewise one millisecond past 24 hours gives 26 windows of 55 minutes and a remainder of
// 600'001 ms.
TEST(BinanceAggWindows, LengthFollowsTheSpan) {
  struct Case {
    std::int64_t span;
    std::size_t count;
    std::int64_t len, last_len;
  };
  for (const auto& c : std::vector<Case>{{14'400'000, 48, 300'000, 300'000},
                                         {14'400'001, 17, 900'000, 1},
                                         {86'400'000, 96, 900'000, 900'000},
                                         {86'400'001, 27, 3'300'000, 86'400'001 - 26 * 3'300'000}}) {
    const auto w = agg_trade_windows(1000, 1000 + c.span);
    ASSERT_EQ(w.size(), c.count) << c.span;
    EXPECT_EQ(w.front().first, 1000);
    EXPECT_EQ(w.front().second, 1000 + c.len);
    EXPECT_EQ(w.back().second - w.back().first, c.last_len);
    // Each window starts where the previous one ends, so no trade falls in a gap and none is
    // fetched twice.
    for (std::size_t i = 1; i < w.size(); ++i) ASSERT_EQ(w[i].first, w[i - 1].second);
  }
  EXPECT_TRUE(agg_trade_windows(5, 5).empty());
}

TEST(BinanceAggRows, ConversionDropsUnusableRows) {
  EXPECT_EQ(agg_trade_row_to_trade({"1.5", 1, "2", false, 7}), (market::Trade{7, 1.5f, 2.0f, market::kTradeSideBuy}));
  EXPECT_EQ(agg_trade_row_to_trade({"1.5", 1, "2e0", true, 7})->side, market::kTradeSideSell);
  // Zero, negative, NaN and unparsable numbers lose the row, but infinity passes, whether spelled
  // out or reached by overflow as with "1e400".
  for (AggTradeRow r : {AggTradeRow{"0", 1, "1", false, 1}, AggTradeRow{"1", 1, "abc", false, 1},
                        AggTradeRow{"-1", 1, "1", false, 1}, AggTradeRow{"NaN", 1, "1", false, 1}})
    EXPECT_FALSE(agg_trade_row_to_trade(r)) << r.p << " " << r.q;
  EXPECT_TRUE(agg_trade_row_to_trade({"inf", 1, "1", false, 1}));
  EXPECT_EQ(agg_trade_row_to_trade({"1e400", 1, "1", false, 1})->price, std::numeric_limits<float>::infinity());

  // Members the decoder has no use for are ignored, while a missing "m" or a repeated "a" refuses
  // the whole reply.
  auto rows = decode_agg_trade_rows(R"([{"a":1,"p":"1","q":"2","f":0,"l":0,"T":5,"m":true,"M":true}])");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->at(0).T, 5);
  EXPECT_FALSE(decode_agg_trade_rows(R"([{"a":1,"p":"1","q":"2","T":5}])"));
  EXPECT_FALSE(decode_agg_trade_rows(R"([{"a":1,"a":2,"p":"1","q":"2","T":5,"m":true}])"));
}

TEST(BinanceAggRows, RetryRuleMatchesWordsAndStandaloneStatuses) {
  for (const char* t : {"HTTP status 429", "status 503", "operation timed out", "connection refused", "dns failure"})
    EXPECT_TRUE(agg_trades_error_is_retryable(t)) << t;
  // Matching is case-sensitive, so "Timeout" is no match. The last text holds the digits 500
  // inside a startTime, which must not pass for a status.
  for (const char* t : {"HTTP status 400", "error decoding response body", "Timeout",
                        "tls failure for url (https://h/aggTrades?startTime=1700000500123): bad certificate"})
    EXPECT_FALSE(agg_trades_error_is_retryable(t)) << t;
}

class BinanceTrades : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.add_symbol("BTCUSDT", 100);
    // Puts the fake's clock two hours past kStart, so even the longest span requested here, one
    // hour, lies in the past.
    fake.set_now(kStart + 2 * 3'600'000);
    set_binance_hosts({fake.base_url(), fake.base_url()});
    BinanceTiming t;
    t.agg_retry_base = 1ms;
    t.agg_retry_max = 4ms;
    set_binance_timing(t);
  }
  void TearDown() override {
    set_binance_hosts({});
    set_binance_timing({});
    clear_broker_rest_config();
  }
  static constexpr std::int64_t kStart = 1'700'000'000'000;
  testing::FakeBinanceRest fake;
  // Declared after the fake, so it is destroyed first, while the server still exists.
  net::Runtime rt{2};
};

TEST_F(BinanceTrades, WindowsPageByIdAndMergeSorted) {
  // 15 minutes: 3 windows of 5 minutes, 3000 trades each (1000 by time, then by id).
  auto progress = std::make_shared<AggTradesProgress>();
  auto r = net::block_on(rt, binance_agg_trades_windowed("BTCUSDT", kStart, kStart + 900'000, progress));
  // Two results are nested: the outer error comes from running the task, the inner one from the
  // fetch itself.
  ASSERT_TRUE(r && *r) << (r ? r->error() : r.error());
  const auto& trades = **r;
  ASSERT_EQ(trades.size(), 9'000u);
  EXPECT_EQ(trades.front().time, kStart);
  EXPECT_EQ(trades.back().time, kStart + 900'000 - 100);
  for (std::size_t i = 1; i < trades.size(); ++i) ASSERT_EQ(trades[i].time - trades[i - 1].time, 100);
  EXPECT_EQ(progress->total.load(), 3u);
  EXPECT_EQ(progress->done.load(), 3u);
  EXPECT_EQ(progress->retries.load(), 0u);
  const auto reqs = fake.server().requests();
  std::size_t by_time = 0;
  for (auto& q : reqs) by_time += q.param("startTime").has_value();
  EXPECT_EQ(by_time, 3u);
  const auto first = std::find_if(reqs.begin(), reqs.end(), [](auto& q) { return q.param("startTime").has_value(); });
  // The remainder makes the check hold whichever window was requested first: offsets 299'999,
  // 599'999 and 899'999 all leave 299'999.
  EXPECT_EQ((std::stoll(*first->param("endTime")) - kStart) % 300'000, 299'999);  // 1 ms before the window end
}

TEST_F(BinanceTrades, RetryableFailuresRetryOthersEndTheWindow) {
  auto progress = std::make_shared<AggTradesProgress>();
  // Four refusals use up four retries and the fifth attempt succeeds. Five refusals, as in the
  // next run, exhaust the window.
  fake.rate_limit("aggTrades", 4, 429);
  auto r = net::block_on(rt, binance_agg_trades_windowed("BTCUSDT", kStart, kStart + 60'000, progress));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->size(), 600u);
  EXPECT_EQ(progress->retries.load(), 4u);

  fake.rate_limit("aggTrades", 5, 418);
  r = net::block_on(rt, binance_agg_trades_windowed("BTCUSDT", kStart, kStart + 60'000, progress));
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error(), "aggTrades fetch failed for all 1 windows (likely rate-limited)");

  fake.inject("aggTrades", testing::Reply::json(R"({"code":-1100,"msg":"bad"})", 400));
  r = net::block_on(rt, binance_agg_trades_windowed("BTCUSDT", kStart, kStart + 60'000, progress));
  ASSERT_FALSE(*r);
  // A refused request ends its window at once, without retry waits.
  EXPECT_EQ(r->error(), "aggTrades fetch failed for all 1 windows (likely rate-limited)");
  // The same progress object read 4 after the first run, so each run starts its count afresh.
  EXPECT_EQ(progress->retries.load(), 0u);
  EXPECT_EQ(fake.server().count("/api/v3/aggTrades"), 5u + 5u + 1u);
}

TEST_F(BinanceTrades, PartialFailureKeepsTheOtherWindows) {
  // One hour makes 12 windows; 11 are refused without retry, and the one left brings its 3000
  // trades.
  fake.inject("aggTrades", testing::Reply::json("{}", 400), 11);
  auto r = net::block_on(rt, binance_agg_trades_windowed("BTCUSDT", kStart, kStart + 3'600'000, nullptr));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->size(), 3000u);
}

TEST_F(BinanceTrades, EmptySpanAndBadSymbol) {
  // An empty span succeeds even for a symbol the fake was never given, and sends no request.
  EXPECT_TRUE(net::block_on(rt, binance_agg_trades_windowed("NOPE", 10, 10, nullptr))->value().empty());
  EXPECT_EQ(net::block_on(rt, binance_agg_trades_windowed("AAPL", 0, 10, nullptr))->error(),
            "unsupported Binance symbol: AAPL");
  EXPECT_TRUE(fake.server().requests().empty());
}

TEST_F(BinanceTrades, RelayWindowsSendThePairAndTheMarket) {
  testing::FakeRelayRest relay("tok");
  relay.get("/v1/agg_trades", testing::Reply::json("[]"));
  set_broker_rest_config(BrokerRestConfig::make(relay.base_url(), "tok"));
  struct Case {
    const char* symbol;
    const char* market;
  };
  for (auto [symbol, market] : {Case{"BINANCE-FUTURES:ETHUSDT", "futures"}, Case{"BINANCE:BTCUSDT", "spot"}}) {
    auto r = net::block_on(rt, binance_agg_trades_windowed(symbol, kStart, kStart + 1000, nullptr));
    ASSERT_TRUE(r && *r) << symbol;
    const auto reqs = relay.server().requests();
    ASSERT_FALSE(reqs.empty());
    // The relay gets the pair without its prefix; the prefix decides the market parameter instead.
    EXPECT_EQ(reqs.back().param("symbol"), std::string(symbol).substr(std::string(symbol).find(':') + 1));
    EXPECT_EQ(reqs.back().param("market"), market);
  }
}

TEST_F(BinanceTrades, RecentTradesAlwaysDirectCappedAndLenient) {
  testing::FakeRelayRest relay("tok");
  set_broker_rest_config(BrokerRestConfig::make(relay.base_url(), "tok"));
  auto r = net::block_on(rt, binance_recent_trades("BTCUSDT", 5000));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->size(), 1000u);
  EXPECT_EQ(fake.server().requests().back().param("limit"), "1000");
  EXPECT_FALSE(fake.server().requests().back().header("Authorization"));
  EXPECT_TRUE(relay.server().requests().empty());

  // Unlike the aggregated rows, a row with a zero price or unreadable quantity is kept, with 0 in
  // place of the bad number.
  fake.inject("trades", testing::Reply::json(
                            R"([{"id":3,"price":"0","qty":"abc","time":9,"isBuyerMaker":true,"isBestMatch":true}])"));
  r = net::block_on(rt, binance_recent_trades("BTCUSDT", 10));
  ASSERT_TRUE(r && *r);
  ASSERT_EQ((*r)->size(), 1u);
  EXPECT_EQ((*r)->at(0).price, 0.0f);
  EXPECT_EQ((*r)->at(0).qty, 0.0f);
  EXPECT_FALSE((*r)->at(0).is_buy);

  fake.inject("trades", testing::Reply::json(R"({"code":-1100,"msg":"bad"})", 400));
  r = net::block_on(rt, binance_recent_trades("BTCUSDT", 10));
  ASSERT_FALSE(*r);
  // The refusal surfaces as a decoding error, because its body is an object and not a list of
  // trades.
  EXPECT_NE(r->error().find("decoding"), std::string::npos);
}

}  // namespace
}  // namespace korvane::feed
