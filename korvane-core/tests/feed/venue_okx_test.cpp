/*
 * Drives the OKX candle, ticker and instrument calls against a fake venue and checks both ends:
 * the query that goes out and the series, values or error text that come back. The fixture points
 * the venue hosts at the fake before each test and resets hosts and relay afterwards, as both
 * settings outlive a test. Calls go straight to the fake until use_relay puts the relay in
 * between. A test states the outcome it expects by wrapping the call in run or fail.
 */
#include "korvane-core/feed/history_errors.h"
#include "korvane-core/feed/okx_rest.h"
#include "korvane-core/tests/feed/venue_fixture.h"

using namespace korvane;
using namespace korvane::feed;
using namespace korvane::feed::venue_test;
using korvane::market::Timeframe;
using korvane::market::TimeframeKind;
using korvane::testing::Reply;

namespace {

using Okx = VenueFixture<korvane::testing::FakeOkxRest>;

const market::VenueSymbol kSwap{"BTC-USDT-SWAP", "BTC", "USDT", true};

}  // namespace

// Pages are fetched newest first but the series ascends in time: page one fills s.time[400] to
// s.time[699], page two 100 to 399, page three the oldest 100.
TEST_F(Okx, PagesAskForBarsOlderThanTheAnchor) {
  const std::int64_t end = kLast - 5 * kMin;
  auto s = run(okx_candles(kSwap, TimeframeKind::M1, 700, end));
  ASSERT_EQ(s.time.size(), 700u);
  EXPECT_EQ(s.time.back(), end - kMin);  // "after" excludes the end itself
  expect_contiguous(s, kMin);

  auto reqs = requests_to("/api/v5/market/candles");
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].param("limit"), "300");
  EXPECT_EQ(reqs[1].param("limit"), "300");
  EXPECT_EQ(reqs[2].param("limit"), "100");
  EXPECT_EQ(reqs[0].param("after"), std::to_string(end));
  // The oldest bar of page one is the next anchor. As "after" is exclusive, that bar does not come
  // back on page two.
  EXPECT_EQ(reqs[1].param("after"), std::to_string(s.time[400]));
  EXPECT_EQ(reqs[0].param("instId"), "BTC-USDT-SWAP");
  EXPECT_EQ(reqs[0].param("bar"), "1m");
}

TEST_F(Okx, FormingBarIsLeftOutAndRelayPath) {
  fake.set_forming_newest(true);
  auto s = run(okx_candles(kSwap, TimeframeKind::M1, 10, std::nullopt));
  ASSERT_EQ(s.time.size(), 10u);
  // The bar at kLast is still forming, so the newest one returned is a minute older, and the count
  // asked for is still met.
  EXPECT_EQ(s.time.back(), kLast - kMin);

  use_relay();
  s = run(okx_candles(kSwap, TimeframeKind::H2, 20, std::nullopt));
  EXPECT_EQ(s.time.size(), 20u);
  auto reqs = relay.server().requests();
  // The first call went out before use_relay, so the relay's log holds just the second.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/okx/candles");
  EXPECT_EQ(reqs[0].param("bar"), "2H");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer relay-token");
}

// The text "0" in the ninth column marks a forming bar. The 60000 row is dropped for it; 120000
// (flag "1"), 180000 (no flag) and 240000 (the number 0, not text) stay. The row with time "x" is
// dropped too.
TEST(OkxRows, ConfirmFlagAndBars) {
  auto v = kit::parse_json(R"([
    ["60000","1","2","0.5","1.5","10","0","0","0"],
    ["120000","1","2","0.5","1.5","10","0","0","1"],
    ["180000","1","2","0.5","1.5","10","0","0"],
    ["240000","1","2","0.5","1.5","10","0","0",0],
    ["x","1","2","0.5","1.5","10"]])");
  auto bars = decode_okx_candle_row(v->items());
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].time, 120000);
  EXPECT_EQ(bars[2].time, 240000);

  EXPECT_EQ(okx_bar(TimeframeKind::H2), "2H");
  // From six hours up the plain codes open at UTC+8; the chart's axis is UTC.
  EXPECT_EQ(okx_bar(TimeframeKind::H6), "6Hutc");
  EXPECT_EQ(okx_bar(TimeframeKind::H12), "12Hutc");
  EXPECT_EQ(okx_bar(TimeframeKind::D1), "1Dutc");
  EXPECT_EQ(okx_bar(TimeframeKind::W1), "1Wutc");
  EXPECT_EQ(okx_bar(TimeframeKind::MN1), "1Mutc");
  EXPECT_FALSE(okx_bar(TimeframeKind::W3));
}

TEST_F(Okx, DailyBarsAskForTheUtcCode) {
  auto s = run(okx_candles(kSwap, TimeframeKind::D1, 5, std::nullopt));
  EXPECT_EQ(s.time.size(), 5u);
  // A day opening at midnight UTC+8 starts at 16:00 UTC and would leave 57,600,000 here.
  for (auto t : s.time) EXPECT_EQ(t % 86'400'000, 0);
  EXPECT_EQ(requests_to("/api/v5/market/candles").back().param("bar"), "1Dutc");
}

TEST_F(Okx, ErrorsAndEmptyData) {
  EXPECT_EQ(fail(okx_candles(kSwap, TimeframeKind::W3, 10, std::nullopt)), "OKX: unsupported timeframe W3");
  EXPECT_TRUE(fake.server().requests().empty());

  fake.inject("/api/v5/market/candles", Reply::json(R"({"code":"50011","msg":"Too Many Requests","data":[]})", 429));
  auto e = fail(okx_candles(kSwap, TimeframeKind::M1, 10, std::nullopt));
  EXPECT_NE(e.find("Too Many Requests"), std::string::npos) << e;
  // history_error_text gets nothing but a label and this text, so the rate limit has to be
  // recognisable from the text.
  EXPECT_EQ(history_error_text("OKX:BTC-USDT", e), "OKX:BTC-USDT: rate limit reached. Pause a few seconds and retry.");

  fake.inject("/api/v5/market/candles",
              Reply::json(R"({"code":"51001","msg":"Instrument ID does not exist","data":[]})"));
  // The reply carries no HTTP error status; the code in its body is what makes the call fail.
  EXPECT_EQ(fail(okx_candles(kSwap, TimeframeKind::M1, 10, std::nullopt)),
            "okx candles: Instrument ID does not exist (code 51001)");

  fake.inject("/api/v5/market/candles", Reply::json(R"({"msg":"x"})"));
  EXPECT_EQ(fail(okx_candles(kSwap, TimeframeKind::M1, 10, std::nullopt)), "okx candles: missing data");

  fake.inject("/api/v5/market/candles", Reply::json(R"({"code":"0","msg":"","data":[]})"));
  // An empty data array is a success with no bars, unlike the reply above without a data field.
  EXPECT_EQ(run(okx_candles(kSwap, TimeframeKind::M1, 10, std::nullopt)).time.size(), 0u);
}

TEST_F(Okx, TickerAndInstruments) {
  fake.set("/api/v5/market/ticker", Reply::json(R"({"code":"0","data":[
      {"instId":"BTC-USDT-SWAP","last":"99","open24h":"100","high24h":"101","low24h":"98","vol24h":"7"}]})"));
  auto t = run(okx_ticker(kSwap));
  EXPECT_EQ(t.symbol, "BTC-USDT-SWAP");
  EXPECT_DOUBLE_EQ(t.price_change_percent, -1);
  EXPECT_DOUBLE_EQ(t.high_price, 101);
  EXPECT_DOUBLE_EQ(t.volume, 7);

  fake.set("/api/v5/market/ticker", Reply::json(R"({"code":"0","data":[{"last":"5","open24h":"0"}]})"));
  // An open of 0 gives 0 percent instead of a division by zero.
  EXPECT_DOUBLE_EQ(run(okx_ticker(kSwap)).price_change_percent, 0);
  fake.set("/api/v5/market/ticker", Reply::json(R"({"code":"0","data":[]})"));
  EXPECT_EQ(fail(okx_ticker(kSwap)), "okx ticker: empty data");

  fake.set("/api/v5/public/instruments", Reply::json(R"({"code":"0","data":[
      {"instId":"BTC-USDT-SWAP","ctValCcy":"BTC","settleCcy":"USDT","baseCcy":"","quoteCcy":""},
      {"instId":"BTC-EUR-SWAP","ctValCcy":"BTC","settleCcy":"EUR"},
      {"instId":"ETH-USD-SWAP","baseCcy":"ETH","quoteCcy":"USD"},
      {"instId":"X-USDT-SWAP","ctValCcy":"","settleCcy":"USDT"}]})"));
  auto list = run(okx_instruments(true));
  // Row one falls back to ctValCcy and settleCcy because its baseCcy and quoteCcy are empty; row
  // three uses its own pair. The EUR row and the row with an empty base are dropped.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (market::VenueSymbol{"BTC-USDT-SWAP", "BTC", "USDT", true}));
  EXPECT_EQ(list[1].base, "ETH");
  EXPECT_EQ(requests_to("/api/v5/public/instruments").back().param("instType"), "SWAP");

  fake.set("/api/v5/public/instruments", Reply::json(R"({"code":"0"})"));
  EXPECT_EQ(fail(okx_instruments(false)), "okx instruments: missing data array");
}
