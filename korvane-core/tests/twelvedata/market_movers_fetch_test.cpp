// The market movers request: query pairs in order with plain numbers, the count's bounds, the
// path per market, and a 429 inside a 200 answer retried.
#include "korvane-core/feed/twelvedata/market_movers_fetch.h"
#include "korvane-core/tests/twelvedata/vendor_test_util.h"

namespace korvane::twelvedata {
namespace {

using test::VendorTest;

// The unset filters leave no pair behind, while direction and outputsize are sent even at their
// defaults. Numbers are written in their short plain form: 5 without a fraction and 0.0001 without
// an exponent.
TEST(MarketMoversQuery, PairsInOrderWithPlainNumbers) {
  MarketMoversQuery q;
  q.country = "USA";
  q.price_greater_than = 5;
  q.price_lesser_than = 12.75;
  q.percent_change_lesser_than = 0.0001;
  const QueryParams p = market_movers_params(q);
  const QueryParams want = {
      {"direction", "gainers"},    {"outputsize", "50"},           {"country", "USA"},
      {"price_greater_than", "5"}, {"price_lesser_than", "12.75"}, {"percent_change_lesser_than", "0.0001"}};
  EXPECT_EQ(p, want);
  q.outputsize = 0;
  // outputsize is the second pair, hence index 1. It is held within 1 to 50, so 0 becomes 1 and 80
  // becomes 50.
  EXPECT_EQ(market_movers_params(q)[1].second, "1");
  q.outputsize = 80;
  EXPECT_EQ(market_movers_params(q)[1].second, "50");
  EXPECT_EQ(mover_market_path(MoverMarket::MutualFunds), "/market_movers/mutual_funds");
}

class MoversFetch : public VendorTest {};

TEST_F(MoversFetch, RetriesA429AnswerAndDecodesTheRows) {
  fake.set_body("/market_movers/forex", R"({"values":[{"symbol":"EUR/USD","percent_change":"0.4"}]})");
  // The injected reply is served once, ahead of the body set above. Its HTTP status is 200, so the
  // fetch has to look at the code inside the body to know it must retry; the second request then
  // gets the rows.
  fake.inject("/market_movers/forex", testing::Reply{200, R"({"code":429,"message":"slow down","status":"error"})"}, 1);
  MarketMoversQuery q;
  q.market = MoverMarket::Forex;
  q.direction = MoversDirection::Losers;
  auto rows = run(market_movers_fetch(make_client(), q));
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].percent_change, 0.4);
  EXPECT_EQ(fake.server().count("/market_movers/forex"), 2u);
}

}  // namespace
}  // namespace korvane::twelvedata
