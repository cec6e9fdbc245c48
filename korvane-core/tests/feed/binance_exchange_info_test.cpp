/*
 * Checks how an exchange listing becomes BinanceInstrument rows: which symbols pass the spot and
 * futures filters, how the price step is read, and where the request is sent. The decoder tests
 * build small JSON bodies by hand and need no network. The last test makes the full call against a
 * fake exchange and then a fake relay; hosts and broker configuration are global, so it resets
 * both at its end.
 */
#include "korvane-core/feed/binance_exchange_info.h"

#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_binance.h"
#include "testing/fake_relay.h"

#include <gtest/gtest.h>

namespace korvane::feed {
namespace {

std::string body(const std::string& symbols) { return R"({"timezone":"UTC","symbols":[)" + symbols + "]}"; }
// The contract text is pasted in as raw JSON, so a caller supplies the quotes of a string or a
// bare null. A null pointer leaves the key out, which keeps "absent" and "JSON null" as separate
// cases.
std::string sym(const char* name, const char* status, const char* contract) {
  std::string ct = contract ? std::string(R"(,"contractType":)") + contract : "";
  return std::string(R"({"symbol":")") + name + R"(","baseAsset":"B","quoteAsset":"Q","status":")" + status + "\"" +
         ct + "}";
}

TEST(BinanceExchangeInfo, FiltersTradableAndPerpetual) {
  // The status must match TRADING exactly, so B and the lower-case F go in both modes. Futures
  // mode also looks at the contract type: it drops the quarterly C, takes the lower-case perpetual
  // of D, and keeps A and E, whose type is absent or null.
  const auto all = body(sym("A", "TRADING", nullptr) + "," + sym("B", "BREAK", nullptr) + "," +
                        sym("C", "TRADING", "\"CURRENT_QUARTER\"") + "," + sym("D", "TRADING", "\"perpetual\"") + "," +
                        sym("E", "TRADING", "null") + "," + sym("F", "trading", nullptr));
  auto names = [](const std::vector<BinanceInstrument>& v) {
    std::vector<std::string> out;
    for (auto& i : v) out.push_back(i.symbol);
    return out;
  };
  auto spot = decode_exchange_info(all, false);
  ASSERT_TRUE(spot);
  EXPECT_EQ(names(*spot), (std::vector<std::string>{"A", "C", "D", "E"}));
  auto fut = decode_exchange_info(all, true);
  ASSERT_TRUE(fut);
  EXPECT_EQ(names(*fut), (std::vector<std::string>{"A", "D", "E"}));
  EXPECT_TRUE(fut->front().is_futures);
  EXPECT_TRUE(decode_exchange_info(body(""), false)->empty());
  // A row without a status, or a repeated symbols key, fails the whole decode instead of costing
  // one row.
  EXPECT_FALSE(decode_exchange_info(R"({"symbols":[{"symbol":"A","baseAsset":"B","quoteAsset":"Q"}]})", false));
  EXPECT_FALSE(decode_exchange_info(R"({"symbols":[],"symbols":[]})", false));
}

TEST(BinanceExchangeInfo, PriceStepFromThePriceFilter) {
  // The step is a hint: an odd or missing filter leaves it unknown and keeps the listing.
  const std::pair<const char*, double> cases[] = {
      {R"("filters":[{"filterType":"LOT_SIZE","stepSize":"0.1"},{"filterType":"PRICE_FILTER","tickSize":"0.00100000"}])",
       0.001},
      {R"("filters":[{"filterType":"PRICE_FILTER","tickSize":0.5}])", 0.5},
      {R"("filters":[{"filterType":"PRICE_FILTER","tickSize":"0.00000000"}])", 0},
      {R"("filters":[{"filterType":"PRICE_FILTER","tickSize":"-1"}])", 0},
      {R"("filters":[{"filterType":"PRICE_FILTER","tickSize":"0.01x"}])", 0},
      {R"("filters":[{"filterType":"PRICE_FILTER"}])", 0},
      {R"("filters":[7,"x",{"tickSize":"1"}])", 0},
      {R"("filters":{"filterType":"PRICE_FILTER","tickSize":"1"})", 0},
      {R"("filters":null)", 0},
  };
  // Unknown is stored as 0. The first case lists LOT_SIZE ahead of PRICE_FILTER, so the filter has
  // to be found by its type and not by position.
  for (const auto& [filters, want] : cases) {
    const std::string text =
        body(std::string(R"({"symbol":"A","baseAsset":"B","quoteAsset":"Q","status":"TRADING",)") + filters + "}");
    auto r = decode_exchange_info(text, false);
    ASSERT_TRUE(r && r->size() == 1) << filters;
    // The comparison is exact: the text 0.00100000 must parse to the same double as the literal
    // 0.001.
    EXPECT_EQ(r->front().tick_size, want) << filters;
  }
}

TEST(BinanceExchangeInfo, RequestFormsAndErrorBodies) {
  testing::FakeBinanceRest fake;
  fake.add_symbol("BTCUSDT", 1);
  // Spot and futures share one fake here, so the path in the request log is what tells them apart.
  set_binance_hosts({fake.base_url(), fake.base_url()});
  net::Runtime rt(1);
  auto r = net::block_on(rt, binance_exchange_info(true));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->at(0), (BinanceInstrument{"BTCUSDT", "BTC", "USDT", true, 0.01}));
  EXPECT_EQ(fake.server().requests().back().target, "/fapi/v1/exchangeInfo");

  fake.rate_limit("exchangeInfo");
  r = net::block_on(rt, binance_exchange_info(false));
  ASSERT_FALSE(*r);
  // The match is on the key the decoder looks for, not on a status code.
  EXPECT_NE(r->error().find("symbols"), std::string::npos);

  testing::FakeRelayRest relay("tok");
  relay.get("/v1/exchange_info", testing::Reply::json(body(sym("X", "TRADING", nullptr))));
  // Once a broker configuration is set, the same call goes to the relay, and the market moves from
  // the path into a query parameter.
  set_broker_rest_config(BrokerRestConfig::make(relay.base_url() + "/", "tok"));
  r = net::block_on(rt, binance_exchange_info(false));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(relay.server().requests().back().target, "/v1/exchange_info?market=spot");
  clear_broker_rest_config();
  set_binance_hosts({});
}

}  // namespace
}  // namespace korvane::feed
