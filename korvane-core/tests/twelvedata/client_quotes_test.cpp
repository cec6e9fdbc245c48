/*
 * Checks single and batched quote requests against a fake vendor server. A request strips the
 * index prefix from its symbols, takes credits from the client's limiter and sends one call to
 * /quote; the answer is then keyed by the symbols the caller wrote. The tests look at both ends:
 * the parameters the server recorded and the map that comes back. Injected replies take the place
 * of the stored quotes for a set number of requests. Credits are compared on the client's side and
 * on the server's side.
 */
#include "korvane-core/feed/twelvedata/price_requests.h"
#include "korvane-core/tests/twelvedata/vendor_test_util.h"

#include <gtest/gtest.h>

namespace korvane::twelvedata::test {
namespace {

using korvane::testing::FakeVendorRest;
using korvane::testing::Reply;

class QuoteTest : public VendorTest {
 protected:
  void SetUp() override {
    VendorTest::SetUp();
    fake.set_quote("SPX", FakeVendorRest::quote_json("SPX", 4500, 4490, true));
    fake.set_quote("AAPL", FakeVendorRest::quote_json("AAPL", 190, 188, true));
  }
  // A failed fetch marks the test as failed but gives an empty map, so the remaining checks still
  // run.
  QuoteMap batch(std::vector<std::string> symbols) {
    auto r = run(fetch_quote_batch(client, std::move(symbols)));
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? *r : QuoteMap{};
  }
  // Returns the decoded parameter of the latest request, so a list shows plain commas here. At
  // least one request must have been recorded, as back() needs a non-empty list.
  std::string last_symbol_param() { return fake.server().requests().back().param("symbol").value_or("?"); }
  TwelvedataClient client = make_client();
};

TEST_F(QuoteTest, SingleQuoteReadsVendorNumbers) {
  auto q = run(fetch_quote(client, "$SPX"));
  ASSERT_TRUE(q) << q.error().to_string();
  EXPECT_EQ(last_symbol_param(), "SPX");
  EXPECT_EQ(q->close, 4500.0);
  EXPECT_FALSE(q->percent_change) << "\"N/A\" stays empty";
  // The default client has 144 credits, and one symbol costs one.
  EXPECT_EQ(client.limiter->credits_left(), 143u);
}

TEST_F(QuoteTest, BatchKeysFollowTheCallersSymbols) {
  EXPECT_TRUE(batch({}).empty());
  EXPECT_TRUE(fake.server().requests().empty()) << "an empty list sends nothing";

  auto one = batch({"$SPX"});
  EXPECT_EQ(last_symbol_param(), "SPX");
  EXPECT_TRUE(one.contains("$SPX"));

  auto two = batch({"$SPX", "AAPL"});
  EXPECT_EQ(last_symbol_param(), "SPX,AAPL");
  // The raw query shows what went over the wire: the comma between symbols is percent-encoded.
  EXPECT_NE(fake.server().requests().back().query.find("SPX%2CAAPL"), std::string::npos);
  EXPECT_EQ(two.size(), 2u);
  EXPECT_TRUE(two.contains("$SPX") && two.contains("AAPL"));

  // The repeated symbol gives one entry but is still charged twice, as the total below shows.
  auto dup = batch({"AAPL", "AAPL"});
  EXPECT_EQ(dup.size(), 1u);
  // Both forms strip to SPX, so they compete for the same answer and only one key can remain.
  auto later = batch({"$SPX", "SPX"});
  EXPECT_TRUE(later.contains("SPX") && !later.contains("$SPX")) << "the later caller form wins";
  // 1 + 2 + 2 + 2 credits.
  EXPECT_EQ(client.limiter->credits_left(), 144u - 7u);
  EXPECT_EQ(fake.credits_spent(), 7u);
}

TEST_F(QuoteTest, BatchDropsBadEntriesAndKeepsForeignKeys) {
  auto r = batch({"AAPL", "NOPE"});
  EXPECT_EQ(r.size(), 1u) << "the error object under NOPE is dropped";
  EXPECT_TRUE(r.contains("AAPL"));

  // The lower-case key matches no requested symbol, so it cannot be mapped back to a caller's form
  // and is kept as it came.
  fake.inject("/quote", Reply::json(R"({"aapl":)" + FakeVendorRest::quote_json("AAPL", 1, 1, false) + "}"), 1);
  auto foreign = batch({"AAPL", "MSFT"});
  EXPECT_TRUE(foreign.contains("aapl"));

  // The reply is a bare quote instead of a map of quotes. Its symbol SPX is still turned back into
  // the caller's "$SPX".
  fake.inject("/quote", Reply::json(FakeVendorRest::quote_json("SPX", 1, 1, false)), 1);
  auto single = batch({"$SPX", "AAPL"});
  EXPECT_TRUE(single.contains("$SPX")) << "a lone quote is keyed by its own symbol";

  fake.inject("/quote", Reply::json("{}"), 1);
  EXPECT_TRUE(batch({"A", "B"}).empty());

  for (const char* body : {R"("text")", "42", "[1,2]"}) {
    fake.inject("/quote", Reply::json(body), 1);
    auto bad = run(fetch_quote_batch(client, {"A", "B"}));
    ASSERT_FALSE(bad) << body;
    // rfind with position 0 matches only at the start, so this compares the beginning of the
    // message and leaves its tail open.
    EXPECT_EQ(bad.error().to_string().rfind("decode error: data did not match any variant of untagged enum Resp", 0),
              0u)
        << bad.error().to_string();
  }
}

TEST_F(QuoteTest, BatchKeepsQuotesWhoseExtendedTimestampIsText) {
  auto with_stamp = [](const std::string& symbol, const std::string& stamp) {
    std::string q = FakeVendorRest::quote_json(symbol, 10, 9, false);
    q.pop_back();  // the closing brace
    return q + R"(,"extended_timestamp":)" + stamp + "}";
  };
  // A number written as text is read as that number, while text that is no number leaves the field
  // empty. Neither case drops the quote.
  fake.inject("/quote",
              Reply::json(R"({"AAPL":)" + with_stamp("AAPL", R"("1704465000")") + R"(,"MSFT":)" +
                          with_stamp("MSFT", R"("n/a")") + "}"),
              1);
  auto r = batch({"AAPL", "MSFT"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r.at("AAPL").extended_timestamp, 1704465000);
  EXPECT_FALSE(r.at("MSFT").extended_timestamp);
  EXPECT_EQ(r.at("MSFT").close, 10.0);
}

TEST_F(QuoteTest, SymbolStripping) {
  EXPECT_EQ(strip_index_prefix("$$X"), "$X");
  EXPECT_EQ(strip_index_prefix("$"), "");
  EXPECT_EQ(strip_index_prefix("AAPL"), "AAPL");
}

TEST_F(QuoteTest, RetryableFailuresSpendCreditsOnce) {
  // Five replies cover the five attempts. Three symbols cost 3 credits for the whole call and not
  // per attempt: 144 - 3 = 141.
  fake.inject("/quote", Reply::json(R"({"code":500,"message":"x"})", 500), 5);
  auto r = run(fetch_quote_batch(client, {"AAPL", "SPX", "MSFT"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, 500);
  EXPECT_EQ(client.limiter->credits_left(), 141u);
  EXPECT_EQ(fake.server().count("/quote"), 5u);
}

TEST_F(QuoteTest, StaysWithinTheCreditBudget) {
  auto basic = make_client("test-key", TwelvedataPlan::Basic);
  // The fake vendor counts its own credit windows on the same manual clock, so its limit and the
  // client's limiter move on together.
  fake.set_clock(clock);
  fake.set_credit_limit(8);
  // 20 single quotes on an 8-credit plan: the limiter spreads them over three windows and
  // the vendor never answers 429.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(run(fetch_quote(basic, "AAPL"))) << i;
  // Eight quotes go out at 0 s, eight at 60 s and the last four at 120 s.
  EXPECT_EQ(elapsed(), std::chrono::minutes(2));
  EXPECT_EQ(fake.credits_spent(), 20u);
}

}  // namespace
}  // namespace korvane::twelvedata::test
