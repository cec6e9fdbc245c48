/*
 * Runs the BitMEX REST client against a fake exchange and, after use_relay(), a fake relay. Much
 * of it guards the shift between a bucket's stamp, which marks its end, and a bar's time, which
 * marks its opening; that shift affects decoding, the end parameter and the step from page to
 * page. The rest covers renaming between BTC and XBT, error texts, tickers and instrument lists.
 * Tests prepare replies in the fixture first, then call run() or fail(), then look at the recorded
 * requests.
 */
#include "korvane-core/feed/bitmex_rest.h"
#include "korvane-core/feed/history_errors.h"
#include "korvane-core/tests/feed/venue_fixture.h"

using namespace korvane;
using namespace korvane::feed;
using namespace korvane::feed::venue_test;
using korvane::market::Timeframe;
using korvane::market::TimeframeKind;
using korvane::testing::Reply;

namespace {

using Bitmex = VenueFixture<korvane::testing::FakeBitmexRest>;

// The pair uses BTC, as the rest of the program does; the client turns it into XBTUSD when it asks
// the exchange.
const market::VenueSymbol kPerp{"BTCUSD", "BTC", "USD", true};

}  // namespace

TEST_F(Bitmex, BarsCarryTheirOpenTimeAcrossPages) {
  // At 750 bars a page, 2000 bars take requests for 750, 750 and 500.
  auto s = run(bitmex_candles(kPerp, TimeframeKind::M1, 2000, std::nullopt));
  ASSERT_EQ(s.time.size(), 2000u);
  expect_contiguous(s, kMin);
  // The exchange stamps the newest bucket at kLast + 1 minute; the bar opens at kLast.
  EXPECT_EQ(s.time.back(), kLast);
  EXPECT_EQ(s.open.back(), static_cast<float>(korvane::testing::fake_bar(kLast, kMin).open));

  auto reqs = requests_to("/api/v1/trade/bucketed");
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].param("count"), "750");
  EXPECT_EQ(reqs[1].param("count"), "750");
  EXPECT_EQ(reqs[2].param("count"), "500");
  EXPECT_EQ(reqs[0].param("symbol"), "XBTUSD");
  // Rows are requested newest first, so a request without endTime starts from the latest bucket.
  EXPECT_EQ(reqs[0].param("reverse"), "true");
  EXPECT_FALSE(reqs[0].param("endTime"));
  // Next page: bars opening before the oldest one, i.e. buckets stamped at or before its open.
  auto oldest_first_page = s.time[2000 - 750];
  // The first page begins at index 1250. The bar before it is stamped exactly at that bar's open,
  // while the bar itself is stamped 60 seconds later. An end 59 seconds after the open therefore
  // takes in the older bucket and leaves out the one already fetched.
  EXPECT_EQ(reqs[1].param("endTime"),
            kit::format_rfc3339_ms(oldest_first_page + kMin - 1000, kit::Rfc3339Fraction::None).value());
}

TEST_F(Bitmex, EndTimeForms) {
  // 2025-11-14T00:00:00.999Z
  const std::int64_t end = 1'763'078'400'000 + 999;
  // The 999 milliseconds are cut off, not rounded up, and the second argument is added to the
  // time. Colons and the plus sign are percent-encoded, since a bare plus in a query can be read
  // as a space.
  EXPECT_EQ(bitmex_end_time_param(end, 0), "2025-11-14T00%3A00%3A00%2B00%3A00");
  EXPECT_EQ(bitmex_end_time_param(end, kMin), "2025-11-14T00%3A01%3A00%2B00%3A00");

  // The end is inclusive: the bar that opens exactly at the end is the newest one returned.
  auto s = run(bitmex_candles(kPerp, TimeframeKind::M1, 5, kLast - 10 * kMin));
  ASSERT_EQ(s.time.size(), 5u);
  EXPECT_EQ(s.time.back(), kLast - 10 * kMin);

  use_relay();
  s = run(bitmex_candles(kPerp, TimeframeKind::M1, 5, end));
  auto reqs = relay.server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/bitmex/candles");
  // The relay gets the end as plain milliseconds, without the bar shift or date text, and the pair
  // under its BTC name. Those two conversions belong to the direct route.
  EXPECT_EQ(reqs[0].param("end"), std::to_string(end));
  EXPECT_EQ(reqs[0].param("symbol"), "BTCUSD");
  EXPECT_EQ(reqs[0].param("category"), "perp");
}

TEST(BitmexRows, DecodersSkipBadRows) {
  // A stamp of 00:02 with one-minute bars gives an open time of one minute. A null volume reads as
  // 0, but a null close or a timestamp that is not a date drops the row.
  auto buckets = kit::parse_json(R"([
    {"timestamp":"1970-01-01T00:02:00.000Z","open":1,"high":2,"low":0.5,"close":1.5,"volume":null},
    {"timestamp":"1970-01-01T00:03:00Z","open":1,"high":2,"low":0.5,"close":null,"volume":3},
    {"timestamp":"yesterday","open":1,"high":2,"low":0.5,"close":1,"volume":3}])");
  auto b = decode_bitmex_bucket_rows(buckets->items(), kMin);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0], (market::Candle{kMin, 1, 2, 0.5f, 1.5f, 0}));

  // Of the two rows with time 5, one bar comes out. A close given as text drops its row, while a
  // negative time is kept.
  auto generic =
      kit::parse_json(R"([[5.0,1,2,0.5,1.5,10],[5,1,2,0.5,1.5,10,99],[6,1,2,0.5,"1.5",10],[-7,1,2,0.5,1.5,10]])");
  auto g = decode_candle_rows(generic->items());
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0], (market::Candle{5, 1, 2, 0.5f, 1.5f, 10}));
  EXPECT_EQ(g[1].time, -7);

  // Spot symbols join base and quote with an underscore and use XBT for BTC; a perpetual keeps its
  // pair form without one.
  EXPECT_EQ(bitmex_contract_symbol({"BTCUSDT", "BTC", "USDT", false}), "XBT_USDT");
  EXPECT_EQ(bitmex_contract_symbol({"ETHUSD", "ETH", "USD", true}), "ETHUSD");
}

TEST_F(Bitmex, ErrorsAndShapes) {
  EXPECT_EQ(fail(bitmex_candles(kPerp, TimeframeKind::H4, 10, std::nullopt)), "BitMEX: unsupported timeframe H4");
  // The timeframe is checked before anything is sent, so an unsupported one costs no request.
  EXPECT_TRUE(fake.server().requests().empty());

  // The candle call expects an array, so this error object is reported as a wrong shape. The text
  // after that prefix must still let history_error_text recognise the rate limit.
  fake.inject(
      "/api/v1/trade/bucketed",
      Reply::json(R"({"error":{"message":"Rate limit exceeded, retry in 1 seconds.","name":"RateLimitError"}})", 429));
  auto e = fail(bitmex_candles(kPerp, TimeframeKind::M1, 10, std::nullopt));
  EXPECT_TRUE(e.starts_with("bitmex candles: unexpected response shape")) << e;
  EXPECT_EQ(history_error_text("BITMEX:XBTUSD", e),
            "BITMEX:XBTUSD: rate limit reached. Pause a few seconds and retry.");

  fake.inject("/api/v1/trade/bucketed", Reply::json(R"({"x":1})"));
  EXPECT_EQ(fail(bitmex_candles(kPerp, TimeframeKind::M1, 10, std::nullopt)),
            "bitmex candles: unexpected response shape");
}

TEST_F(Bitmex, TickerAndInstruments) {
  fake.set("/api/v1/instrument", Reply::json(R"([{"symbol":"XBTUSD","lastPrice":110,"prevPrice24h":100,
      "highPrice":120,"lowPrice":90,"volume24h":5}])"));
  auto t = run(bitmex_ticker(kPerp));
  EXPECT_EQ(t.symbol, "BTCUSD");
  // The percentage is worked out from the last and previous prices: (110 - 100) / 100 gives 10.
  EXPECT_DOUBLE_EQ(t.price_change_percent, 10);
  EXPECT_DOUBLE_EQ(t.volume, 5);
  EXPECT_EQ(requests_to("/api/v1/instrument").back().param("symbol"), "XBTUSD");

  // An empty answer gives a ticker with the symbol and zero prices, not an error.
  fake.set("/api/v1/instrument", Reply::json("[]"));
  t = run(bitmex_ticker(kPerp));
  EXPECT_EQ(t.symbol, "BTCUSD");
  EXPECT_DOUBLE_EQ(t.last_price, 0);

  fake.set("/api/v1/instrument", Reply::json(R"({"error":{"message":"Not Found","name":"HTTPError"}})", 404));
  // BitMEX sends a name where other venues send a number, so the name fills the code slot of the
  // message.
  EXPECT_EQ(fail(bitmex_ticker(kPerp)), "bitmex ticker: Not Found (code HTTPError)");

  // The typ field decides which list a row joins: FFWCSX rows go to the perpetuals, IFXXXP rows to
  // spot. The lower-case quote is accepted and stored as USD, XBT becomes BTC, and tickSize fills
  // the last field. The JPY row and the row with an empty symbol are dropped.
  fake.set("/api/v1/instrument/active", Reply::json(R"([
      {"symbol":"XBTUSD","typ":"FFWCSX","rootSymbol":"XBT","quoteCurrency":"usd","tickSize":0.5},
      {"symbol":"XBTJPY","typ":"FFWCSX","rootSymbol":"XBT","quoteCurrency":"JPY"},
      {"symbol":"XBT_USDT","typ":"IFXXXP","rootSymbol":"XBT","quoteCurrency":"USDT"},
      {"symbol":"","typ":"FFWCSX","rootSymbol":"ETH","quoteCurrency":"USD"}])"));
  auto perps = run(bitmex_instruments(true));
  ASSERT_EQ(perps.size(), 1u);
  EXPECT_EQ(perps[0], (market::VenueSymbol{"BTCUSD", "BTC", "USD", true, 0.5}));
  // The same reply is read again for spot, where XBT_USDT comes out as the pair BTCUSDT.
  auto spot = run(bitmex_instruments(false));
  ASSERT_EQ(spot.size(), 1u);
  EXPECT_EQ(spot[0].pair, "BTCUSDT");

  fake.set("/api/v1/instrument/active", Reply::json(R"({"x":[]})"));
  EXPECT_EQ(fail(bitmex_instruments(true)), "bitmex instruments: unexpected response shape");

  use_relay();
  // The relay uses shorter field names and a bare object in place of a list. A high that is not a
  // number reads as 0 and leaves the other fields intact; 99 against 100 gives -1 percent.
  relay.get("/v1/bitmex/tickers", Reply::json(R"({"last":99,"prev24h":100,"high":"x","volume":3})"));
  t = run(bitmex_ticker(kPerp));
  EXPECT_DOUBLE_EQ(t.price_change_percent, -1);
  EXPECT_DOUBLE_EQ(t.high_price, 0);
  EXPECT_DOUBLE_EQ(t.volume, 3);
  // Relay rows sit under pairs and name their coins underlying and quote, not rootSymbol and
  // quoteCurrency.
  relay.get("/v1/bitmex/instruments",
            Reply::json(R"({"pairs":[{"symbol":"ETHUSD","typ":"FFWCSX","underlying":"ETH","quote":"USD"}]})"));
  perps = run(bitmex_instruments(true));
  ASSERT_EQ(perps.size(), 1u);
  EXPECT_EQ(perps[0].pair, "ETHUSD");
  EXPECT_EQ(relay.server().requests().back().param("category"), "perp");
}
