/*
 * Covers how candle history is obtained from Binance: a request is split into pages, each page is
 * decoded row by row, the pages are merged into one ascending series, and a timeframe the exchange
 * lacks is built from a smaller native interval. The fixture tests run against a fake REST server
 * and read back the requests it recorded. The plain tests feed the decoder, the interval table and
 * the resampler directly. Hosts and broker configuration are global and are reset after each
 * fixture test.
 */
#include "korvane-core/feed/binance_history.h"

#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_binance.h"
#include "testing/fake_relay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <utility>

namespace korvane::feed {
namespace {

using market::Timeframe;
using market::TimeframeKind;

// It is 28'333'334 times 60'000 ms, so a one-minute bar opens exactly here and the last bar's time
// can be compared for equality.
constexpr std::int64_t kEnd = 1'700'000'040'000;  // a minute boundary

class BinanceHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.add_symbol("BTCUSDT", 100);
    // The fake's clock stands ten days after 1'700'000'000'000, which keeps kEnd in the past.
    fake.set_now(1'700'000'000'000 + 10LL * 86'400'000);
    set_binance_hosts({fake.base_url(), fake.base_url()});
  }
  void TearDown() override {
    set_binance_hosts({});
    clear_broker_rest_config();
  }
  // Pages are requested at the same time and may be logged in any order, so they are sorted by
  // endTime, newest first. A request without one sorts as "~", which is above the digits in ASCII,
  // and so leads. The values are compared as text, which agrees with numeric order as long as they
  // have equally many digits.
  std::vector<testing::RecordedRequest> klines() {
    std::vector<testing::RecordedRequest> out;
    for (auto& r : fake.server().requests())
      if (r.path.ends_with("/klines")) out.push_back(r);
    std::sort(out.begin(), out.end(),
              [](auto& a, auto& b) { return a.param("endTime").value_or("~") > b.param("endTime").value_or("~"); });
    return out;
  }

  testing::FakeBinanceRest fake;
  net::Runtime rt{2};
};

TEST_F(BinanceHistory, PagesGoBackwardsFromTheAnchorAllAtOnce) {
  // 2500 bars become pages of 1000, 1000 and 500. Each end lies 1000 minutes, or 60'000'000 ms,
  // before the previous one. It follows from kEnd alone, so no page has to wait for the bars of
  // another.
  auto r = net::block_on(rt, binance_klines_paged("BTCUSDT", TimeframeKind::M1, 2500, kEnd));
  ASSERT_TRUE(r && *r) << (r ? r->error() : r.error());
  const auto reqs = klines();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].param("limit"), "1000");
  EXPECT_EQ(reqs[0].param("endTime"), std::to_string(kEnd));
  EXPECT_EQ(reqs[1].param("endTime"), std::to_string(kEnd - 60'000'000));
  EXPECT_EQ(reqs[2].param("limit"), "500");
  EXPECT_EQ(reqs[2].param("endTime"), std::to_string(kEnd - 120'000'000));
  // Neighbouring pages share their boundary bar; it is kept once and the series ascends.
  const auto& s = **r;
  EXPECT_EQ(s.size(), 2500u);
  for (std::size_t i = 1; i < s.size(); ++i) ASSERT_LT(s.time[i - 1], s.time[i]);
  EXPECT_EQ(s.time.back(), kEnd);
}

TEST_F(BinanceHistory, WithoutEndTheFirstPageHasNoEndTime) {
  // One bar over the page size of 1000 brings a second request.
  auto r = net::block_on(rt, binance_klines_paged("BTCUSDT", TimeframeKind::M1, 1001, std::nullopt));
  ASSERT_TRUE(r && *r);
  auto reqs = klines();
  ASSERT_EQ(reqs.size(), 2u);
  const auto no_end = std::find_if(reqs.begin(), reqs.end(), [](auto& q) { return !q.param("endTime"); });
  ASSERT_NE(no_end, reqs.end());
  EXPECT_EQ(no_end->param("limit"), "1000");
  EXPECT_EQ(no_end->target.find("/api/v3/klines?symbol=BTCUSDT&interval=1m&limit=1000"), 0u);
}

TEST_F(BinanceHistory, LimitZeroAndUnsupportedInputs) {
  // A limit of 0 gives an empty series before the symbol is looked at, yet after the interval is
  // checked: the malformed symbol passes, while W3 still fails.
  EXPECT_EQ(net::block_on(rt, binance_klines_paged("NOT A SYMBOL", TimeframeKind::M1, 0, kEnd))->value().size(), 0u);
  EXPECT_EQ(net::block_on(rt, binance_klines_paged("BTCUSDT", TimeframeKind::W3, 0, kEnd))->error(),
            "Unsupported native Binance interval: 3w");
  EXPECT_EQ(net::block_on(rt, binance_klines_paged("AAPL", TimeframeKind::M1, 10, kEnd))->error(),
            "unsupported Binance symbol: AAPL");
  EXPECT_TRUE(fake.server().requests().empty());
}

TEST_F(BinanceHistory, FailedPageFailsTheFetchWithStatusText) {
  fake.rate_limit("klines", 1);
  auto r = net::block_on(rt, binance_klines_paged("BTCUSDT", TimeframeKind::M1, 10, kEnd));
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_NE(r->error().find("kline fetch "), std::string::npos);
  // The status is tested before the body is decoded, so the exchange's own error object is quoted
  // after the reason phrase.
  EXPECT_NE(r->error().find(" -> 429 Too Many Requests: {\"code\":-1003"), std::string::npos);

  // A body that is not JSON fails under the decode prefix instead of the fetch one, and the
  // message quotes its beginning.
  fake.inject("klines", testing::Reply::text("<html>oops</html>"));
  r = net::block_on(rt, binance_klines_paged("BTCUSDT", TimeframeKind::M1, 10, kEnd));
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().find("kline decode "), 0u);
  EXPECT_NE(r->error().find("; body head: <html>oops</html>"), std::string::npos);
}

// Every registered status reads with its reason phrase; any other code as its number alone.
TEST_F(BinanceHistory, FailedPageNamesItsStatusWithItsReasonPhrase) {
  // Each expected text runs from the arrow through the body, so a missing or extra word between
  // the number and the body breaks the match.
  const std::pair<int, std::string_view> cases[] = {{405, " -> 405 Method Not Allowed: no"},
                                                    {409, " -> 409 Conflict: no"},
                                                    {451, " -> 451 Unavailable For Legal Reasons: no"},
                                                    {422, " -> 422 Unprocessable Content: no"},
                                                    {412, " -> 412 Precondition Failed: no"},
                                                    {499, " -> 499: no"}};
  for (const auto& [status, said] : cases) {
    fake.inject("klines", testing::Reply::text("no", status));
    auto r = net::block_on(rt, binance_klines_paged("BTCUSDT", TimeframeKind::M1, 10, kEnd));
    ASSERT_TRUE(r);
    ASSERT_FALSE(*r) << status;
    EXPECT_NE(r->error().find(said), std::string::npos) << r->error();
  }
}

TEST_F(BinanceHistory, RelayPagesCarryMarketAndToken) {
  testing::FakeRelayRest relay("tok");
  relay.get("/v1/klines", testing::Reply::json("[]"));
  set_broker_rest_config(BrokerRestConfig::make(relay.base_url() + "//", "tok"));
  // This calls the single-page function, which takes the interval as text and the market as a
  // flag; true becomes market=futures. The empty list is enough of an answer, since the request is
  // what is checked.
  auto r = net::block_on(rt, binance_klines_page("ETHUSDT", "1h", 3, kEnd, true));
  ASSERT_TRUE(r);
  const auto reqs = relay.server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target,
            "/v1/klines?symbol=ETHUSDT&interval=1h&limit=3&market=futures&endTime=" + std::to_string(kEnd));
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok");
}

TEST(BinanceKlines, OddRowsReadAsZeros) {
  // No row is dropped here. The second has bare numbers where strings are expected, so its prices
  // read as 0 while its time 2 stays. The third is the reverse: 1.5 is not an integer time and
  // reads as 0, while its open "1" survives.
  auto s = decode_klines(R"([[1,"1.5","2","1","1.75","3"],[2,1.5,2],[1.5,"1"],"x",[]])");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 5u);
  EXPECT_EQ(market::candle_series_get(*s, 0), (market::Candle{1, 1.5f, 2, 1, 1.75f, 3}));
  EXPECT_EQ(market::candle_series_get(*s, 1), (market::Candle{2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(market::candle_series_get(*s, 2), (market::Candle{0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(s->time[3], 0);
  EXPECT_FALSE(decode_klines(R"({"code":-1})"));
}

TEST(BinanceBaseInterval, Table) {
  // An empty want means there is no base to build from, either because the timeframe is native,
  // like H4, or because its length is zero.
  struct Case {
    Timeframe tf;
    std::optional<std::pair<Timeframe, std::uint64_t>> want;
  };
  // In the minute cases the base is the largest listed minute step below the period that divides
  // it: 45 is 3 times 15, 10 is 2 times 5, and 7 falls back to single minutes. A custom 60 minutes
  // gives 2 times M30 and not H1, and a custom 24 hours gives 2 times H12 and not D1.
  const std::vector<Case> cases = {
      {Timeframe::custom_minutes(90), std::pair{Timeframe(TimeframeKind::M30), 3ull}},
      {Timeframe::custom_minutes(45), std::pair{Timeframe(TimeframeKind::M15), 3ull}},
      {Timeframe::custom_minutes(10), std::pair{Timeframe(TimeframeKind::M5), 2ull}},
      {Timeframe::custom_minutes(7), std::pair{Timeframe(TimeframeKind::M1), 7ull}},
      {Timeframe::custom_minutes(60), std::pair{Timeframe(TimeframeKind::M30), 2ull}},
      {Timeframe::custom_hours(8), std::pair{Timeframe(TimeframeKind::H4), 2ull}},
      {Timeframe::custom_hours(3), std::pair{Timeframe(TimeframeKind::H1), 3ull}},
      {Timeframe::custom_hours(24), std::pair{Timeframe(TimeframeKind::H12), 2ull}},
      {Timeframe::custom_days(7), std::pair{Timeframe(TimeframeKind::D1), 7ull}},
      {Timeframe(TimeframeKind::W3), std::pair{Timeframe(TimeframeKind::W1), 3ull}},
      {Timeframe::custom_seconds(0), std::nullopt},
      {Timeframe(TimeframeKind::H4), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(binance_base_interval(c.tf), c.want) << market::timeframe_debug_text(c.tf);
}

TEST(BinanceResample, MergesIntoEpochBucketsAndSkipsNaNHighs) {
  // A 45-minute bucket is 2'700'000 ms, so the bars at 2'700'000 and 3'600'000 share one and the
  // bar at 5'400'000 opens the next.
  auto in = market::candle_series_with_capacity(3);
  market::candle_series_push(in, {2'700'000, 1, NAN, 0.5f, 1.2f, 1.5f});
  market::candle_series_push(in, {2'700'000 + 900'000, 1.1f, 5, 0.7f, 1.3f, 2});
  market::candle_series_push(in, {5'400'000, 2, 3, 1, 2.5f, 1});
  auto out = candle_series_resample(in, Timeframe::custom_minutes(45));
  ASSERT_EQ(out.size(), 2u);
  // The open comes from the first bar, the close 1.3 from the last, the low is the smaller 0.5,
  // and the volumes add up to 3.5. The NaN high gives way to 5.
  EXPECT_EQ(market::candle_series_get(out, 0), (market::Candle{2'700'000, 1, 5, 0.5f, 1.3f, 3.5f}));
  EXPECT_EQ(out.time[1], 5'400'000);
}

TEST_F(BinanceHistory, NonNativeTimeframeFetchesBaseAndKeepsNewest) {
  auto r = net::block_on(rt, binance_fetch_candles("BTCUSDT", Timeframe::custom_minutes(45), 100, kEnd));
  ASSERT_TRUE(r && *r);
  const auto reqs = klines();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].param("interval"), "15m");
  // Three 15-minute bars make one 45-minute bar, so 100 bars need 300, and two more are requested.
  // 302 bars touch at least 101 buckets, and the oldest surplus is cut to leave 100.
  EXPECT_EQ(reqs[0].param("limit"), "302");
  const auto& s = **r;
  EXPECT_EQ(s.size(), 100u);
  // Buckets are counted from the epoch, not from the first bar fetched, so each start is a
  // multiple of 45 minutes.
  for (auto t : s.time) ASSERT_EQ(t % 2'700'000, 0);
}

}  // namespace
}  // namespace korvane::feed
