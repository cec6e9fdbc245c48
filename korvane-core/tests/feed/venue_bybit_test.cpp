/*
 * Runs the Bybit REST client against a fake exchange and a fake relay. Candle tests follow the
 * backward paging: its page size, its page limit, its stop at the start of history, and the rule
 * that one failing page fails the whole call. Others cover decoding of text cells, tickers,
 * cursor-based instrument lists, error texts and the escaping of symbols. The fixture holds the
 * prepared replies and the request logs, and use_relay() switches the calls after it to the relay,
 * so the order of steps inside a test matters.
 */
#include "korvane-core/feed/bybit_rest.h"
#include "korvane-core/feed/history_errors.h"
#include "korvane-core/tests/feed/venue_fixture.h"

#include <future>

using namespace korvane;
using namespace korvane::feed;
using namespace korvane::feed::venue_test;
using korvane::market::Timeframe;
using korvane::market::TimeframeKind;
using korvane::testing::Reply;
using namespace std::chrono_literals;

namespace {

using Bybit = VenueFixture<korvane::testing::FakeBybitRest>;

const market::VenueSymbol kBybitPerp{"BTCUSDT", "BTC", "USDT", true};

// Parses a JSON array and copies its elements out, since the parsed document ends with this
// function. The result is dereferenced unchecked, so the text passed in must be valid JSON.
std::vector<kit::JsonValue> rows(std::string_view text) {
  auto v = kit::parse_json(text);
  return {v->items().begin(), v->items().end()};
}

}  // namespace

TEST_F(Bybit, PagesBackwardsWithoutGapsOrRepeats) {
  const std::int64_t end = kLast - 10 * kMin;
  // 450 bars at 200 a page need requests for 200, 200 and 50.
  auto s = run(bybit_klines(kBybitPerp, TimeframeKind::M1, 450, end));
  ASSERT_EQ(s.time.size(), 450u);
  EXPECT_EQ(s.time.back(), end);
  expect_contiguous(s, kMin);
  EXPECT_EQ(s.close.back(), static_cast<float>(korvane::testing::fake_bar(end, kMin).close));

  auto reqs = requests_to("/v5/market/kline");
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].param("limit"), "200");
  EXPECT_EQ(reqs[1].param("limit"), "200");
  EXPECT_EQ(reqs[2].param("limit"), "50");
  // The requested end is inclusive and is passed on unchanged. The first page then covers indexes
  // 250 to 449 of the finished series.
  EXPECT_EQ(reqs[0].param("end"), std::to_string(end));
  EXPECT_EQ(reqs[1].param("end"), std::to_string(s.time[250] - 1));  // 1 ms before the first page's oldest
  EXPECT_EQ(reqs[0].param("category"), "linear");
  EXPECT_EQ(reqs[0].param("interval"), "1");
  // A direct call to the exchange must carry no bearer token; only the relay test expects one.
  EXPECT_FALSE(reqs[0].header("Authorization"));
}

TEST_F(Bybit, StopsAtTwentyPagesAndAtTheStartOfHistory) {
  // Twenty pages of 200 bars are the ceiling, so a request for 5000 returns the newest 4000
  // without an error.
  auto s = run(bybit_klines(kBybitPerp, TimeframeKind::M1, 5000, std::nullopt));
  EXPECT_EQ(s.time.size(), 4000u);
  EXPECT_EQ(requests_to("/v5/market/kline").size(), 20u);

  // The log is cleared so that later request counts start from zero.
  fake.server().clear_log();
  // Both ends are included, so 249 minutes of distance make 250 bars. Asking for 1000 must end
  // with what exists.
  fake.set_history(kLast - 249 * kMin, kLast);
  s = run(bybit_klines(kBybitPerp, TimeframeKind::M1, 1000, std::nullopt));
  EXPECT_EQ(s.time.size(), 250u);
  expect_contiguous(s, kMin);

  fake.server().clear_log();
  // A limit of zero returns an empty series without contacting the server.
  s = run(bybit_klines(kBybitPerp, TimeframeKind::M1, 0, std::nullopt));
  EXPECT_EQ(s.time.size(), 0u);
  EXPECT_EQ(fake.server().requests().size(), 0u);
}

TEST_F(Bybit, ThroughTheRelayWithTheBearer) {
  use_relay();
  // 300 bars take two pages, and paging through the relay must join up without gaps just as it
  // does on the direct route. The interval is sent in minutes, so four hours is 240.
  auto s = run(bybit_klines(kBybitPerp, TimeframeKind::H4, 300, std::nullopt));
  EXPECT_EQ(s.time.size(), 300u);
  expect_contiguous(s, 4 * 60 * kMin);
  EXPECT_EQ(fake.server().requests().size(), 0u);
  auto reqs = relay.server().requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/v1/bybit/candles");
  EXPECT_EQ(reqs[0].param("interval"), "240");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer relay-token");
  EXPECT_EQ(relay.unauthorized(), 0u);
}

TEST_F(Bybit, IdenticalRelayPagesInFlightCostOneRequest) {
  use_relay();
  Reply slow = Reply::json(R"({"retCode":0,"result":{"list":[["60000","1","2","0.5","1.5","10"]]}})");
  // The delay keeps the first request open long enough for the second call to start while it is
  // still in flight. An instant reply could let the calls run one after the other, and sharing
  // would not be tested.
  slow.delay = 300ms;
  fake.inject("/v1/bybit/candles", slow);
  // Each call blocks its own thread, as block_on returns only once the work is done; on a single
  // thread the two would never overlap.
  auto first = std::async(std::launch::async,
                          [&] { return net::block_on(rt, bybit_klines(kBybitPerp, TimeframeKind::M1, 1, 120000)); });
  auto second = std::async(std::launch::async,
                           [&] { return net::block_on(rt, bybit_klines(kBybitPerp, TimeframeKind::M1, 1, 120000)); });
  auto a = first.get(), b = second.get();
  // Each result has two layers, the outer one from block_on and the inner one from the candle
  // call. Both must be checked before the series is read.
  ASSERT_TRUE(a && *a && b && *b);
  EXPECT_EQ((*a)->time, std::vector<std::int64_t>{60000});
  EXPECT_EQ((*b)->time, std::vector<std::int64_t>{60000});
  // Both callers got the full bar, yet the relay saw a single request.
  EXPECT_EQ(relay.server().count("/v1/bybit/candles"), 1u);
}

TEST_F(Bybit, IntervalsAndUnsupportedTimeframes) {
  EXPECT_EQ(bybit_interval(TimeframeKind::H4), "240");
  EXPECT_EQ(bybit_interval(TimeframeKind::D1), "D");
  EXPECT_EQ(bybit_interval(TimeframeKind::MN1), "M");
  // The list mixes named timeframes with a custom seven-minute one, since each kind must be
  // refused with its own name in the message.
  for (Timeframe tf : {Timeframe(TimeframeKind::W3), Timeframe(TimeframeKind::S1), Timeframe::custom_minutes(7)}) {
    EXPECT_EQ(fail(bybit_klines(kBybitPerp, tf, 10, std::nullopt)),
              "Bybit: unsupported timeframe " + market::timeframe_debug_text(tf));
  }
  EXPECT_EQ(fake.server().requests().size(), 0u);
}

TEST(BybitRows, DecodeSkipsBadRows) {
  // A leading plus, a minus sign and an extra seventh cell are accepted. Rows with an empty close,
  // a time in exponent form, five cells or a time sent as a number are skipped, so two of the six
  // rows remain.
  auto bars = decode_bybit_kline_row(rows(R"([
    ["+60000","1","2","0.5","1.5","10","99"],
    ["120000","1","2","0.5","","10"],
    ["1.5e5","1","2","0.5","1.5","10"],
    ["180000","1","2","0.5","1.5"],
    [240000,"1","2","0.5","1.5","10"],
    ["-60000","1","2","0.5","1.5","10"]])"));
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0], (market::Candle{60000, 1, 2, 0.5f, 1.5f, 10}));
  EXPECT_EQ(bars[1].time, -60000);
}

TEST_F(Bybit, ErrorAnswersAreErrorsNotEmptyHistory) {
  // A refusal with an empty list names the venue's message; a rate limit reads as one.
  fake.inject("/v5/market/kline", Reply::json(R"({"retCode":10006,"retMsg":"Too many visits!","result":{"list":[]}})"));
  // This refusal came with a successful HTTP status and a well-formed empty list, so the client
  // has to look at retCode before it trusts the list.
  auto e = fail(bybit_klines(kBybitPerp, TimeframeKind::M1, 10, std::nullopt));
  EXPECT_NE(e.find("Too many visits!"), std::string::npos) << e;
  EXPECT_EQ(history_error_text("BYBIT:BTCUSDT", e),
            "BYBIT:BTCUSDT: rate limit reached. Pause a few seconds and retry.");

  fake.inject("/v5/market/kline", Reply::json(R"({"retCode":10001,"retMsg":"params error","result":{}})", 400));
  EXPECT_EQ(fail(bybit_klines(kBybitPerp, TimeframeKind::M1, 10, std::nullopt)),
            "bybit kline: params error (code 10001)");

  // Without retCode there is no venue error to report, so the message names the absent list.
  fake.inject("/v5/market/kline", Reply::json(R"({"result":{}})"));
  EXPECT_EQ(fail(bybit_klines(kBybitPerp, TimeframeKind::M1, 10, std::nullopt)), "bybit kline: missing result.list");

  // A failure on a later page discards the earlier pages.
  Reply pass;
  // A status of 0 lets the request through to the fake's normal answer. The first page therefore
  // succeeds and the second gets the 502.
  pass.status = 0;
  fake.inject("/v5/market/kline", pass);
  fake.inject("/v5/market/kline", Reply::text("<html>502 Bad Gateway</html>", 502));
  e = fail(bybit_klines(kBybitPerp, TimeframeKind::M1, 450, std::nullopt));
  // The body is HTML, so the error comes from the JSON parser, which reports the position where it
  // stopped.
  EXPECT_NE(e.find("line 1"), std::string::npos) << e;

  fake.inject("/v5/market/kline", Reply::text("<html>Too Many Requests</html>", 429));
  e = fail(bybit_klines(kBybitPerp, TimeframeKind::M1, 10, std::nullopt));
  // The status number must stay in the text even when the body cannot be parsed, because
  // history_error_text looks for it.
  EXPECT_NE(e.find("429"), std::string::npos) << e;
}

TEST_F(Bybit, TickerAndInstruments) {
  // Bybit sends numbers as text, so each field has to be converted; the change is (110 - 100) /
  // 100, or 10 percent.
  fake.set("/v5/market/tickers", Reply::json(R"({"retCode":0,"result":{"list":[
      {"symbol":"BTCUSDT","lastPrice":"110","prevPrice24h":"100","highPrice24h":"120","lowPrice24h":"90",
       "volume24h":"1234.5"}]}})"));
  auto t = run(bybit_ticker(kBybitPerp));
  EXPECT_EQ(t.symbol, "BTCUSDT");
  EXPECT_DOUBLE_EQ(t.last_price, 110);
  EXPECT_DOUBLE_EQ(t.price_change_percent, 10);
  EXPECT_DOUBLE_EQ(t.high_price, 120);
  EXPECT_DOUBLE_EQ(t.low_price, 90);
  EXPECT_DOUBLE_EQ(t.volume, 1234.5);

  // A previous price of zero gives a change of 0, not a division by zero, and an absent high also
  // reads as 0.
  fake.set("/v5/market/tickers",
           Reply::json(R"({"retCode":0,"result":{"list":[{"lastPrice":"5","prevPrice24h":"0"}]}})"));
  t = run(bybit_ticker(kBybitPerp));
  EXPECT_DOUBLE_EQ(t.price_change_percent, 0);
  EXPECT_DOUBLE_EQ(t.high_price, 0);

  fake.set("/v5/market/tickers", Reply::json(R"({"retCode":0,"result":{"list":[]}})"));
  EXPECT_EQ(fail(bybit_ticker(kBybitPerp)), "bybit ticker: empty list");

  // A row with no status counts as tradable, while Closed is dropped. A BTC quote is accepted and
  // EUR is not. The empty base and the bare string are skipped without failing the list.
  fake.set("/v5/market/instruments-info", Reply::json(R"({"retCode":0,"result":{"list":[
      {"symbol":"BTCUSDT","baseCoin":"BTC","quoteCoin":"USDT","status":"Trading"},
      {"symbol":"ETHBTC","baseCoin":"ETH","quoteCoin":"BTC"},
      {"symbol":"OLDUSDT","baseCoin":"OLD","quoteCoin":"USDT","status":"Closed"},
      {"symbol":"BTCEUR","baseCoin":"BTC","quoteCoin":"EUR","status":"Trading"},
      {"symbol":"XUSDT","baseCoin":"","quoteCoin":"USDT"},
      "junk"]}})"));
  auto list = run(bybit_instruments(true));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (market::VenueSymbol{"BTCUSDT", "BTC", "USDT", true}));
  EXPECT_EQ(list[1].pair, "ETHBTC");
  EXPECT_EQ(requests_to("/v5/market/instruments-info").back().param("category"), "linear");
}

TEST_F(Bybit, InstrumentListFollowsThePageCursor) {
  // This handler replaces the fixed reply and answers by cursor. The cursor p=2&x contains query
  // characters on purpose: unless it is escaped, the server would read a cut-off value and take
  // the last branch.
  fake.server().get("/v5/market/instruments-info", [](const korvane::testing::RecordedRequest& r) {
    const std::string cursor = r.param("cursor").value_or("");
    if (cursor.empty())
      return Reply::json(R"({"retCode":0,"result":{"list":[{"symbol":"BTCUSDT","baseCoin":"BTC","quoteCoin":"USDT"}],
                             "nextPageCursor":"p=2&x"}})");
    if (cursor == "p=2&x")
      return Reply::json(R"({"retCode":0,"result":{"list":[{"symbol":"ETHUSDT","baseCoin":"ETH","quoteCoin":"USDT"}],
                             "nextPageCursor":"p3"}})");
    // An empty cursor marks the last page and ends the loop.
    return Reply::json(R"({"retCode":0,"result":{"list":[{"symbol":"SOLUSDT","baseCoin":"SOL","quoteCoin":"USDT"}],
                           "nextPageCursor":""}})");
  });
  auto list = run(bybit_instruments(true));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pair, "BTCUSDT");
  EXPECT_EQ(list[1].pair, "ETHUSDT");
  EXPECT_EQ(list[2].pair, "SOLUSDT");
  const auto reqs = requests_to("/v5/market/instruments-info");
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].param("cursor"), "p=2&x");
  // The category must be repeated with the cursor, or later pages would ask for a different list.
  EXPECT_EQ(reqs[1].param("category"), "linear");

  // A failing later page fails the list rather than returning part of it.
  fake.server().get("/v5/market/instruments-info", [](const korvane::testing::RecordedRequest& r) {
    if (r.param("cursor")) return Reply::text("<html>502 Bad Gateway</html>", 502);
    // The first page is empty but still names a next page, so the client must follow the cursor
    // and not stop at an empty list.
    return Reply::json(R"({"retCode":0,"result":{"list":[],"nextPageCursor":"next"}})");
  });
  EXPECT_NE(fail(bybit_instruments(true)).find("HTTP status 502"), std::string::npos);
}

TEST_F(Bybit, AnswersThatAreNotTheVenuesKeepTheirHttpStatus) {
  // The body is valid JSON but has none of Bybit's own fields, so the HTTP status is added to the
  // message. An answer with a retCode reports that code instead.
  fake.inject("/v5/market/kline", Reply::json(R"({"error":"bad gateway"})", 502));
  EXPECT_EQ(fail(bybit_klines(kBybitPerp, TimeframeKind::M1, 10, std::nullopt)),
            "bybit kline: missing result.list (HTTP status 502)");
  fake.inject("/v5/market/kline", Reply::text("<html>503 Service Unavailable</html>", 503));
  auto e = fail(bybit_klines(kBybitPerp, TimeframeKind::M1, 10, std::nullopt));
  EXPECT_NE(e.find("HTTP status 503"), std::string::npos) << e;
  // The same through the relay, whose identical pages share one request.
  use_relay();
  // The status has to survive the shared-request path too, where one answer may serve several
  // callers.
  fake.inject("/v1/bybit/candles", Reply::json("{}", 502));
  EXPECT_EQ(fail(bybit_klines(kBybitPerp, TimeframeKind::M1, 10, std::nullopt)),
            "bybit kline: missing result.list (HTTP status 502)");
}

TEST_F(Bybit, SymbolTextsCannotAddQueryParameters) {
  // Unescaped, the ampersand would begin a second parameter named limit and the hash would cut the
  // query short.
  const market::VenueSymbol odd{"BTC&limit=1#", "BTC", "USDT", false};
  fake.set("/v5/market/tickers", Reply::json(R"({"retCode":0,"result":{"list":[{"lastPrice":"1"}]}})"));
  run(bybit_ticker(odd));
  auto req = requests_to("/v5/market/tickers").back();
  EXPECT_EQ(req.param("symbol"), "BTC&limit=1#");
  // The raw query is compared as well, since param() shows the decoded value and would not reveal
  // how it was escaped.
  EXPECT_EQ(req.query, "category=spot&symbol=BTC%26limit%3D1%23");
}
