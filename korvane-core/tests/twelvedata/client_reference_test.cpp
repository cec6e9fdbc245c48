/*
 * Checks the slower-moving data: catalogs, the IPO calendar, symbol search, statements and
 * dividends. Catalog fetches go through a cache shared between calls, which is looked up before
 * the key is checked and before credits are taken. The IPO calendar reader is tested directly on
 * text because it accepts several layouts. For the other requests the tests mostly look at the
 * parameters that the fake server recorded.
 */
#include "korvane-core/feed/twelvedata/reference_requests.h"
#include "korvane-core/tests/twelvedata/vendor_test_util.h"

#include <gtest/gtest.h>

namespace korvane::twelvedata::test {
namespace {

using namespace std::chrono_literals;

class ReferenceTest : public VendorTest {
 protected:
  TwelvedataClient client = make_client();
};

TEST_F(ReferenceTest, CatalogCacheServesFreshEntriesOnly) {
  auto cache = std::make_shared<CatalogCache>();
  fake.set_body("/commodities", R"({"data":[{"symbol":"XAU/USD","name":"Gold"}]})");
  auto first = run(fetch_commodity_catalog(client, cache, kCatalogTtl));
  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_EQ(first->size(), 1u);
  auto again = run(fetch_commodity_catalog(client, cache, kCatalogTtl));
  ASSERT_TRUE(again);
  EXPECT_EQ(first->front(), again->front());
  EXPECT_EQ(fake.server().count("/commodities"), 1u) << "a fresh entry takes no credit";
  // Moving on by exactly the lifetime tests the boundary: an entry is fresh only while its age is
  // below the limit.
  clock->advance(kCatalogTtl);
  ASSERT_TRUE(run(fetch_commodity_catalog(client, cache, kCatalogTtl)));
  EXPECT_EQ(fake.server().count("/commodities"), 2u) << "at the expiry the entry is stale";

  fake.set_body("/stocks", R"({"data":[]})");
  ASSERT_TRUE(run(fetch_stock_catalog(client, cache, kCatalogTtl, "US")));
  EXPECT_EQ(fake.server().requests().back().param("country"), "US");
  // The country is part of the cache key, so the lists of different countries do not replace each
  // other.
  EXPECT_TRUE(cache->lookup("stocks_US", clock->now_mono()));

  // Being eligible for the relay lets a client be built without a key. The stock list comes from
  // the entry stored above, while the ETF list is not cached yet and so runs into the key check.
  auto no_key = make_client("", TwelvedataPlan::Grow, true);
  EXPECT_TRUE(run(fetch_stock_catalog(no_key, cache, kCatalogTtl, "US"))) << "the cache answers before the key check";
  EXPECT_EQ(run(fetch_etf_catalog(no_key, cache, kCatalogTtl)).error().to_string(), "missing TWELVEDATA_API_KEY");
}

TEST(IpoCalendar, ShapesAndOrder) {
  // Rows grouped under dates take the group's date unless they bring their own, as C does. The
  // result is sorted by date, so the input order B, A, C comes out as A, B, C.
  auto grouped = read_ipo_calendar(R"({"2024-05-02":[{"symbol":"B"}],"2024-05-01":[{"symbol":"A"},
      {"symbol":"C","date":"2024-06-01"}]})");
  ASSERT_TRUE(grouped) << grouped.error();
  ASSERT_EQ(grouped->size(), 3u);
  EXPECT_EQ((*grouped)[0].symbol, "A");
  EXPECT_EQ((*grouped)[0].date, "2024-05-01");
  EXPECT_EQ((*grouped)[2].date, "2024-06-01");

  // Wrapped rows keep their own (missing) dates instead of taking the key as one.
  auto wrapped = read_ipo_calendar(R"({"ipo_calendar":[{"symbol":"X","date":"2024-01-02"},{"symbol":"Y"}]})");
  ASSERT_TRUE(wrapped);
  EXPECT_FALSE((*wrapped)[0].date);
  // A row without a date sorts before the dated ones, so Y moves ahead of X.
  EXPECT_EQ((*wrapped)[0].symbol, "Y");
  // An extra member beside the calendar list is ignored and does not become a row.
  auto with_status = read_ipo_calendar(R"({"ipo_calendar":[{"symbol":"X"}],"status":"ok"})");
  ASSERT_TRUE(with_status);
  EXPECT_EQ(with_status->size(), 1u);

  EXPECT_TRUE(read_ipo_calendar("{}")->empty());
  EXPECT_TRUE(read_ipo_calendar("[]")->empty());
  // Plain values are refused, and so is a valid list with text after it.
  for (const char* bad : {"42", "null", R"("x")", "[] x"}) EXPECT_FALSE(read_ipo_calendar(bad)) << bad;
  EXPECT_EQ(read_ipo_calendar("42").error(), "data did not match any variant of untagged enum Wire");
}

TEST_F(ReferenceTest, SearchStatisticsAndFundamentalsParameters) {
  fake.set_body("/symbol_search", R"({"data":[{"symbol":"ABC","currency":null}]})");
  auto hits = run(search_symbols(client, "abc", 500));
  ASSERT_TRUE(hits);
  // The requested 500 is cut to the largest size the client sends, 120; the 30 below passes
  // unchanged.
  EXPECT_EQ(fake.server().requests().back().param("outputsize"), "120");
  ASSERT_TRUE(run(search_symbols(client, "abc", 30)));
  const auto q = fake.server().requests().back().query_params;
  // Position 0 holds the API key, so the request's own parameters start at 1 and keep their order.
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[1], (std::pair<std::string, std::string>{"symbol", "abc"}));
  EXPECT_EQ(q[2], (std::pair<std::string, std::string>{"outputsize", "30"}));

  // Only the recorded period matters here, so the results of the two calls are thrown away. The
  // last argument selects quarterly figures when true.
  fake.set_body("/income_statement", "{}");
  (void)run(fetch_income_statement(client, "AAPL", false));
  EXPECT_EQ(fake.server().requests().back().param("period"), "annual");
  (void)run(fetch_cash_flow(client, "AAPL", true));
  EXPECT_EQ(fake.server().requests().back().param("period"), "quarterly");

  fake.set_body("/dividends_calendar", R"({"dividends_calendar":[{"symbol":"A","amount":"0.5"}]})");
  auto cal = run(fetch_dividends_calendar(client, "2024-01-01", "2024-01-31"));
  ASSERT_TRUE(cal) << cal.error().to_string();
  // The amount arrives as text and is read as a number.
  EXPECT_EQ(cal->front().amount, 0.5);
}

}  // namespace
}  // namespace korvane::twelvedata::test
