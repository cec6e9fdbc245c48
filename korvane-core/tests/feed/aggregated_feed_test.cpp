/*
 * Exercises the aggregated candle feed at two levels: the JSON decoder on literal bodies, then
 * AggFeed against a fake relay that records each target and header. The broker configuration is
 * process-wide state that the feed picks up when it fetches, so a test points it at its own relay
 * first. Calls run through net::block_on, whose outer result covers the run and whose inner one
 * carries the feed's own answer or error text.
 */
#include "korvane-core/feed/aggregated_feed.h"

#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_relay.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <future>

namespace korvane::feed {
namespace {

using namespace std::chrono_literals;
using market::TimeframeKind;

TEST(AggCandles, DecodeSkipsRowsWithoutIntegerTime) {
  // Seven rows go in and two come out. The times 2.0, 1e3 and "3", the bare 5, and
  // 18446744073709551615, which is beyond a signed 64-bit integer, each cost their row.
  auto s = decode_agg_candles(
      R"({"candles":[{"t":1,"o":1.5,"h":2,"l":1,"c":1.75},{"t":2.0,"o":1},{"t":1e3},{"t":"3"},5,{"t":18446744073709551615},{"t":4,"o":"1"}]})");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ(market::candle_series_get(*s, 0), (market::Candle{1, 1.5f, 2, 1, 1.75f, 0}));
  // A price sent as a string reads as 0, like an absent field, so only a bad time drops a row.
  EXPECT_EQ(market::candle_series_get(*s, 1), (market::Candle{4, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(decode_agg_candles(R"({"candles":[]})")->empty());
  EXPECT_EQ(decode_agg_candles(R"({"bars":[]})").error(), "AGG: missing candles array");
  EXPECT_EQ(decode_agg_candles(R"({"candles":{}})").error(), "AGG: missing candles array");
}

class AggFeedTest : public ::testing::Test {
 protected:
  // The configuration outlives the fixture, and left in place it would point later tests at a
  // relay that is gone.
  void TearDown() override { clear_broker_rest_config(); }
  testing::FakeRelayRest relay{"tok"};
  net::Runtime rt{2};
};

TEST_F(AggFeedTest, RequestClampsLimitAndCarriesToken) {
  relay.get("/v1/agg/candles", testing::Reply::json(R"({"candles":[{"t":60000,"o":1,"h":1,"l":1,"c":1,"v":2}]})"));
  set_broker_rest_config(BrokerRestConfig::make(relay.base_url() + "/", "tok"));
  AggFeed feed;
  EXPECT_EQ(feed.id(), "agg");
  auto r = net::block_on(rt, feed.fetch_candles("AGG-PERP:BTCUSDT", TimeframeKind::H1, 10, std::nullopt));
  ASSERT_TRUE(r && *r) << (r ? r->error() : r.error());
  EXPECT_EQ((*r)->size(), 1u);
  r = net::block_on(rt, feed.fetch_candles("AGG-PERP:BTCUSDT", TimeframeKind::M5, 5000, -5));
  const auto reqs = relay.server().requests();
  ASSERT_EQ(reqs.size(), 2u);
  // A limit of 10 is raised to 50 and 5000 is cut to 1500. The end goes out as given, even when
  // negative, and is left out for nullopt.
  EXPECT_EQ(reqs[0].target, "/v1/agg/candles?symbol=AGG-PERP:BTCUSDT&interval=1h&limit=50");
  EXPECT_EQ(reqs[1].target, "/v1/agg/candles?symbol=AGG-PERP:BTCUSDT&interval=5m&limit=1500&end=-5");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok");

  relay.get("/v1/agg/candles", testing::Reply::json(R"({"error":"unauthorized"})", 401));
  r = net::block_on(rt, feed.fetch_candles("AGG:BTCUSDT", TimeframeKind::M1, 100, std::nullopt));
  ASSERT_FALSE(*r);
  EXPECT_NE(r->error().find("401"), std::string::npos);

  auto t = net::block_on(rt, feed.fetch_ticker("whatever"));
  EXPECT_EQ((*t)->symbol, "whatever");
  EXPECT_EQ((*t)->last_price, 0.0);
}

TEST_F(AggFeedTest, RejectsBeforeWaitingAndWaitsForTheToken) {
  AggFeed feed(300ms);
  // No token is configured yet, so a fetch that passes the symbol and timeframe checks would sit
  // out the 300ms. Getting these two messages instead shows that the checks come first.
  EXPECT_EQ(net::block_on(rt, feed.fetch_candles("BTCUSDT", TimeframeKind::M1, 1, std::nullopt))->error(),
            "AGG: unrecognised symbol BTCUSDT");
  EXPECT_EQ(net::block_on(rt, feed.fetch_candles("AGG:BTCUSDT", TimeframeKind::W3, 1, std::nullopt))->error(),
            "AGG: unsupported timeframe W3");
  EXPECT_EQ(net::block_on(rt, feed.fetch_candles("AGG:BTCUSDT", TimeframeKind::M1, 1, std::nullopt))->error(),
            "AGG: not signed in (no broker token after 10s) \xE2\x80\x94 sign in to load AGG history");

  // A token set while the fetch waits is taken up; only a hang would outwait this feed.
  relay.get("/v1/agg/candles", testing::Reply::json(R"({"candles":[]})"));
  // A token of blanks counts as none: the relay address is known, but the fetch keeps waiting.
  set_broker_rest_config(BrokerRestConfig::make(relay.base_url(), "  "));
  AggFeed patient(korvane::testing::kHangBound);
  auto pending = std::async(std::launch::async, [&] {
    return net::block_on(rt, patient.fetch_candles("AGG:BTCUSDT", TimeframeKind::M1, 1, std::nullopt));
  });
  // This holds whether or not the other thread has started, because no request goes out before
  // there is a token.
  EXPECT_EQ(relay.server().count("/v1/agg/candles"), 0u);
  set_broker_rest_token("tok");
  auto r = pending.get();
  ASSERT_TRUE(r && *r);
}

}  // namespace
}  // namespace korvane::feed
