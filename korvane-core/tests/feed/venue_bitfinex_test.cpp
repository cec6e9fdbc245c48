/*
 * Runs the Bitfinex REST client against a fake exchange and, after use_relay(), against a fake
 * relay. Pure helpers for symbols, timeframes and candle rows are checked without a server. The
 * other tests prepare a reply, drive a call with run() for a value or fail() for its error text,
 * then read the recorded requests to see how paging and parameters were built. Replies and request
 * logs live in the fixture, so a reply must be prepared before the call that is meant to receive
 * it.
 */
#include "korvane-core/feed/bitfinex_rest.h"
#include "korvane-core/feed/history_errors.h"
#include "korvane-core/tests/feed/venue_fixture.h"

using namespace korvane;
using namespace korvane::feed;
using namespace korvane::feed::venue_test;
using korvane::market::Timeframe;
using korvane::market::TimeframeKind;
using korvane::testing::Reply;

namespace {

using Bitfinex = VenueFixture<korvane::testing::FakeBitfinexRest>;

const market::VenueSymbol kSpot{"BTCUSD", "BTC", "USD", false};

}  // namespace

// The colon between base and quote appears once the base is longer than three characters: DOGE
// gives tDOGE:USD, BTC gives tBTCEUR. A true last field adds F0 to both sides. A slash in the base
// is percent-encoded, since the symbol becomes part of the URL path.
TEST(BitfinexSymbols, TradingSymbolsAndTimeframes) {
  EXPECT_EQ(bitfinex_trading_symbol({"DOGEUSD", "DOGE", "USD", false}), "tDOGE:USD");
  EXPECT_EQ(bitfinex_trading_symbol({"BTCEUR", "BTC", "EUR", false}), "tBTCEUR");
  EXPECT_EQ(bitfinex_trading_symbol({"BTCUST", "BTC", "UST", true}), "tBTCF0:USTF0");
  EXPECT_EQ(bitfinex_trading_symbol({"X", "AB/C", "USD", false}), "tAB%2FC:USD");
  // A week is spelled as seven days, and H4 has no spelling at all, so the helper yields no value
  // and callers must handle that.
  EXPECT_EQ(bitfinex_tf(TimeframeKind::W1), "7D");
  EXPECT_EQ(bitfinex_tf(TimeframeKind::D1), "1D");
  EXPECT_FALSE(bitfinex_tf(TimeframeKind::H4));

  // Bitfinex rows run time, open, close, high, low, volume, while Candle runs time, open, high,
  // low, close, volume. So 10,12,13,9 must come out as 10,13,9,12. The row with the fractional
  // time 8.5 and the row with five cells are dropped without failing the rest.
  auto v = kit::parse_json(R"([[7,10,12,13,9,5],[8.5,1,1,1,1,1],[9,1,1,1,1]])");
  auto bars = decode_bitfinex_candle_rows(v->items());
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0], (market::Candle{7, 10, 13, 9, 12, 5}));
}

TEST_F(Bitfinex, PagesOfTenThousandEndBeforeTheLastRow) {
  // 25000 bars need three requests at 10000 bars a page: 10000, 10000 and 5000.
  auto s = run(bitfinex_candles(kSpot, TimeframeKind::M1, 25000, std::nullopt));
  ASSERT_EQ(s.time.size(), 25000u);
  expect_contiguous(s, kMin);
  EXPECT_EQ(s.time.back(), kLast);
  // The series stores float prices, so the expected value is narrowed the same way before
  // comparing.
  EXPECT_EQ(s.close.back(), static_cast<float>(korvane::testing::fake_bar(kLast, kMin).close));

  std::vector<korvane::testing::RecordedRequest> reqs;
  for (auto& r : fake.server().requests())
    if (r.path == "/v2/candles/trade:1m:tBTCUSD/hist") reqs.push_back(r);
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].param("limit"), "10000");
  EXPECT_EQ(reqs[2].param("limit"), "5000");
  EXPECT_FALSE(reqs[0].param("end"));
  // The series is in ascending order and the first page holds its newest 10000 bars, indexes 15000
  // to 24999. The second page must end 1 ms before bar 15000, or that bar would be fetched twice.
  EXPECT_EQ(reqs[1].param("end"), std::to_string(s.time[15000] - 1));
}

TEST_F(Bitfinex, RelayPathAndErrorArrays) {
  EXPECT_EQ(fail(bitfinex_candles(kSpot, TimeframeKind::H4, 10, std::nullopt)), "Bitfinex: unsupported timeframe H4");

  // An injected reply answers one request and is then used up, so each failing call below needs
  // its own.
  fake.inject("/v2/candles", Reply::json(R"(["error",11010,"ratelimit: error"])", 429));
  auto e = fail(bitfinex_candles(kSpot, TimeframeKind::M1, 10, std::nullopt));
  // The exchange's wording has to survive in the error, because history_error_text works from that
  // text to choose the rate-limit message.
  EXPECT_NE(e.find("ratelimit: error"), std::string::npos) << e;
  EXPECT_EQ(history_error_text("BITFINEX:BTCUSD", e),
            "BITFINEX:BTCUSD: rate limit reached. Pause a few seconds and retry.");

  // The error array holds a marker, a code and a message; the last two are turned into "message
  // (code N)".
  fake.inject("/v2/candles", Reply::json(R"(["error",10020,"symbol: invalid"])", 500));
  EXPECT_EQ(fail(bitfinex_candles(kSpot, TimeframeKind::M1, 10, std::nullopt)),
            "bitfinex candles: symbol: invalid (code 10020)");

  fake.inject("/v2/candles", Reply::json(R"({"x":1})"));
  EXPECT_EQ(fail(bitfinex_candles(kSpot, TimeframeKind::M1, 10, std::nullopt)),
            "bitfinex candles: unexpected response shape");

  // From here on requests go to the relay, with its own path and the parameters tf and category.
  use_relay();
  auto s = run(bitfinex_candles(kSpot, TimeframeKind::H1, 30, kLast - 120 * kMin));
  ASSERT_EQ(s.time.size(), 30u);
  const std::int64_t end = kLast - 120 * kMin;
  // The end need not fall on an hour, so the newest bar is the one opening at the end rounded down
  // to a whole hour.
  EXPECT_EQ(s.time.back(), end - end % (60 * kMin));
  expect_contiguous(s, 60 * kMin);
  auto reqs = relay.server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/bitfinex/candles");
  EXPECT_EQ(reqs[0].param("tf"), "1h");
  EXPECT_EQ(reqs[0].param("category"), "spot");
}

TEST_F(Bitfinex, TickerAndPairLists) {
  // Cells count from zero: 5 is the change as a fraction, 6 the last price, 7 the volume, 8 the
  // high and 9 the low. The fraction 0.025 becomes 2.5 percent.
  fake.set("/v2/ticker/tBTCUSD", Reply::json("[1,2,3,4,5,0.025,100,7,110,90]"));
  auto t = run(bitfinex_ticker(kSpot));
  EXPECT_EQ(t.symbol, "BTCUSD");
  EXPECT_DOUBLE_EQ(t.price_change_percent, 2.5);
  EXPECT_DOUBLE_EQ(t.last_price, 100);
  EXPECT_DOUBLE_EQ(t.volume, 7);
  EXPECT_DOUBLE_EQ(t.high_price, 110);
  EXPECT_DOUBLE_EQ(t.low_price, 90);

  // Nine cells are one short, which gives a ticker with a zero price and no error; an error array
  // does fail the call.
  fake.set("/v2/ticker/tBTCUSD", Reply::json("[1,2,3,4,5,0.025,100,7,110]"));
  EXPECT_DOUBLE_EQ(run(bitfinex_ticker(kSpot)).last_price, 0);
  fake.set("/v2/ticker/tBTCUSD", Reply::json(R"(["error",10020,"symbol: invalid"])", 500));
  EXPECT_EQ(fail(bitfinex_ticker(kSpot)), "bitfinex ticker: symbol: invalid (code 10020)");

  // The pairs sit in an array inside the outer array. BTCUSD is split into BTC and USD, DUSK:USD
  // is split at its colon and stored without it, and the number 5 is skipped.
  fake.set("/v2/conf/pub:list:pair:exchange", Reply::json(R"([["BTCUSD",5,"DUSK:USD","USD"]])"));
  auto spot = run(bitfinex_instruments(false));
  ASSERT_EQ(spot.size(), 2u);
  EXPECT_EQ(spot[0], (market::VenueSymbol{"BTCUSD", "BTC", "USD", false}));
  EXPECT_EQ(spot[1], (market::VenueSymbol{"DUSKUSD", "DUSK", "USD", false}));
  // The stored pair has lost its colon, so the trading symbol must be rebuilt from base and quote.
  EXPECT_EQ(bitfinex_trading_symbol(spot[1]), "tDUSK:USD");
  // An outer array with no inner list counts as no instruments, not as a failure.
  fake.set("/v2/conf/pub:list:pair:futures", Reply::json("[]"));
  EXPECT_TRUE(run(bitfinex_instruments(true)).empty());

  use_relay();
  // The relay names base and quote itself, and the symbol is kept as sent, prefix included. The
  // GBP row and the row with an empty base are left out.
  relay.get("/v1/bitfinex/instruments", Reply::json(R"({"pairs":[
      {"symbol":"tBTCUST","base":"BTC","quote":"UST"},{"symbol":"tBTCGBP","base":"BTC","quote":"GBP"},
      {"symbol":"tXUSD","base":"","quote":"USD"}]})"));
  auto perps = run(bitfinex_instruments(true));
  ASSERT_EQ(perps.size(), 1u);
  EXPECT_EQ(perps[0], (market::VenueSymbol{"tBTCUST", "BTC", "UST", true}));
  relay.get("/v1/bitfinex/instruments", Reply::json(R"({"list":[]})"));
  EXPECT_EQ(fail(bitfinex_instruments(true)), "bitfinex instruments: missing pairs");
}
