/*
 * Follows the 24-hour ticker from a symbol to a decoded Ticker24h, telling the spot, futures and
 * relay routes apart by the targets the fake servers log. The symbol is resolved to a market
 * first. The request then goes to the relay if a usable broker token is set and to the exchange if
 * not, and the body counts for more than the status. Hosts and broker configuration are global, so
 * the fixture sets and clears them around each test.
 */
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "testing/fake_binance.h"
#include "testing/fake_relay.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::feed;
using korvane::testing::FakeBinanceRest;
using korvane::testing::FakeRelayRest;
using korvane::testing::Reply;

namespace {

class BinanceRest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared here as well as in TearDown, because a configuration left by another test would
    // divert these requests from the fake exchange to its relay.
    clear_broker_rest_config();
    fake.add_symbol("BTCUSDT", 40000);
    fake.add_symbol("ETHUSDT", 2000);
    set_binance_hosts({fake.base_url(), fake.base_url()});
  }
  void TearDown() override {
    clear_broker_rest_config();
    set_binance_hosts({});
  }
  // Peels off the outer result of block_on, so the tests deal only with the ticker or its error
  // text.
  std::expected<Ticker24h, std::string> ticker(std::string symbol) {
    auto r = net::block_on(rt, binance_ticker_24h(std::move(symbol)));
    EXPECT_TRUE(r) << r.error();
    return *r;
  }

  net::Runtime rt{2};
  FakeBinanceRest fake;
};

}  // namespace

TEST_F(BinanceRest, TickerGoesToTheMarketOfTheSymbol) {
  auto spot = ticker("btcusdt");
  ASSERT_TRUE(spot) << spot.error();
  // The query carries BTCUSDT in upper case, but the ticker keeps the caller's spelling, so an
  // answer can be matched to what was asked.
  EXPECT_EQ(spot->symbol, "btcusdt");
  EXPECT_DOUBLE_EQ(spot->last_price, 40000);
  EXPECT_DOUBLE_EQ(spot->price_change_percent, 1.25);
  EXPECT_DOUBLE_EQ(spot->volume, 12345.678);

  auto fut = ticker("BINANCE-FUTURES:ETHUSDT");
  ASSERT_TRUE(fut) << fut.error();
  EXPECT_EQ(fut->symbol, "BINANCE-FUTURES:ETHUSDT");
  auto log = fake.server().requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].target, "/api/v3/ticker/24hr?symbol=BTCUSDT");
  EXPECT_EQ(log[1].target, "/fapi/v1/ticker/24hr?symbol=ETHUSDT");
  EXPECT_FALSE(log[1].header("Authorization"));
}

TEST_F(BinanceRest, ErrorsAndStatusHandling) {
  auto unsupported = ticker("OKX:BTC-USDT");
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error(), "unsupported Binance symbol: OKX:BTC-USDT");
  EXPECT_TRUE(fake.server().requests().empty()) << "no request for an unresolved symbol";

  // Error status with the exchange's error object: fails as an undecodable body.
  fake.rate_limit("ticker/24hr");
  auto limited = ticker("BTCUSDT");
  ASSERT_FALSE(limited);
  EXPECT_NE(limited.error().find("error decoding response body"), std::string::npos) << limited.error();

  // Error status but a complete ticker: succeeds; a 503 is not repeated.
  fake.set_ticker_body(
      "ETHUSDT", R"({"lastPrice":"1","priceChangePercent":"2","highPrice":"3","lowPrice":"0.5","volume":"9"})", 503);
  fake.server().clear_log();
  auto odd = ticker("ETHUSDT");
  ASSERT_TRUE(odd) << odd.error();
  EXPECT_DOUBLE_EQ(odd->high_price, 3);
  fake.inject("ticker/24hr", Reply::text("<html>Service Unavailable</html>", 503));
  // Emptying the log limits the counts below to the next request: one hit on the spot path means
  // no retry, and none on the futures path means no fallback.
  fake.server().clear_log();
  auto gateway = ticker("BTCUSDT");
  ASSERT_FALSE(gateway);
  // With a body that is not JSON the status leads the message, whereas the rate-limited JSON
  // object above was reported as a decode error.
  EXPECT_EQ(gateway.error(), "HTTP status 503: <html>Service Unavailable</html>");
  EXPECT_EQ(fake.server().count("/api/v3/ticker/24hr"), 1u);
  EXPECT_EQ(fake.server().count("/fapi/v1/ticker/24hr"), 0u);
}

TEST(BinanceTickerDecode, RowShapes) {
  struct Case {
    const char* body;
    bool ok;
    double pct;
  };
  // A volume sent as a bare 10 or left out, or a repeated lastPrice, fails the decode. A percent
  // change of "abc" merely reads as 0, and the extra count field is ignored.
  const Case cases[] = {
      {R"({"symbol":"X","lastPrice":"1.5","priceChangePercent":"-2.5","highPrice":"2","lowPrice":"1","volume":"10","count":3})",
       true, -2.5},
      {R"({"lastPrice":"1.5","priceChangePercent":"abc","highPrice":"2","lowPrice":"1","volume":"10"})", true, 0},
      {R"({"lastPrice":"1.5","priceChangePercent":"1","highPrice":"2","lowPrice":"1","volume":10})", false, 0},
      {R"({"lastPrice":"1.5","priceChangePercent":"1","highPrice":"2","lowPrice":"1"})", false, 0},
      {R"({"lastPrice":"1.5","lastPrice":"1.6","priceChangePercent":"1","highPrice":"2","lowPrice":"1","volume":"1"})",
       false, 0},
      {R"({"code":-1121,"msg":"Invalid symbol."})", false, 0},
      {"<html>bad gateway</html>", false, 0},
  };
  for (const auto& c : cases) {
    auto t = decode_ticker_24h(c.body, "S");
    ASSERT_EQ(t.has_value(), c.ok) << c.body;
    if (t) {
      EXPECT_DOUBLE_EQ(t->price_change_percent, c.pct);
      EXPECT_DOUBLE_EQ(t->last_price, 1.5);
    } else {
      // Malformed JSON and a wrong field share this prefix, so callers see one kind of decode
      // error.
      EXPECT_TRUE(t.error().starts_with("error decoding response body: ")) << t.error();
    }
  }
}

TEST_F(BinanceRest, RelayFormCarriesMarketAndTheCurrentToken) {
  FakeRelayRest relay("tok-1");
  relay.get("/v1/ticker_24h",
            Reply::json(R"({"lastPrice":"7","priceChangePercent":"0","highPrice":"8","lowPrice":"6","volume":"1"})"));
  // The base URL ends in two slashes, yet the logged target starts with a single one, so trailing
  // slashes are trimmed.
  set_broker_rest_config(BrokerRestConfig::make(relay.base_url() + "//", "tok-1"));

  auto t = ticker("BINANCE-FUTURES:ETHUSDT");
  ASSERT_TRUE(t) << t.error();
  EXPECT_DOUBLE_EQ(t->last_price, 7);
  auto log = relay.server().requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, "/v1/ticker_24h?symbol=ETHUSDT&market=futures");
  EXPECT_EQ(log[0].header("Authorization"), "Bearer tok-1");

  // Both sides change token while the relay address stays as configured. With no unauthorized
  // reply counted, the token must be looked up for each request and not kept from the first.
  relay.set_token("tok-2");
  set_broker_rest_token("tok-2");
  EXPECT_TRUE(ticker("BTCUSDT"));
  EXPECT_EQ(relay.unauthorized(), 0u);
  EXPECT_EQ(relay.server().requests().back().target, "/v1/ticker_24h?symbol=BTCUSDT&market=spot");

  // Requests without a relay form always go to the exchange.
  auto sym = parse_binance_symbol_or_err("BTCUSDT");
  // Passing nullopt says there is no relay form. Even with the relay configured, the URL is built
  // on the exchange host with the spot prefix /api/v3, and no bearer is attached.
  auto depth = binance_request_target(*sym, "/depth?symbol=BTCUSDT&limit=5", std::nullopt);
  EXPECT_EQ(depth.url, fake.base_url() + "/api/v3/depth?symbol=BTCUSDT&limit=5");
  EXPECT_FALSE(depth.bearer);

  // A blank token sends everything back to Binance without a credential.
  set_broker_rest_token(" ");
  EXPECT_TRUE(ticker("BTCUSDT"));
  // The count is 1 because the earlier BTCUSDT ticker went to the relay; this is the first ticker
  // of the test to reach the exchange.
  EXPECT_EQ(fake.server().count("/api/v3/ticker/24hr"), 1u);
  EXPECT_FALSE(fake.server().requests().back().header("Authorization"));
}
