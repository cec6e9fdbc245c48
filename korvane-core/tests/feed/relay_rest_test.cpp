/*
 * Sends quote and statistics requests from a real HTTP client to a fake relay on a local port,
 * then checks both the result the caller gets and the request the relay recorded. A test sets a
 * reply on the fixture's relay, makes a client handle pointing at it, and runs the returned task
 * to its end through run(). The relay keeps its request log for the whole test, so counts and
 * indexes into it cover all requests since the start or the last clear_log().
 */
#include "korvane-core/feed/relay/broker_rest.h"
#include "testing/fake_relay.h"

#include <gtest/gtest.h>

namespace korvane::relay {
namespace {

using testing::FakeRelayRest;
using testing::RecordedRequest;
using testing::Reply;

struct RelayRestTest : ::testing::Test {
  net::Runtime rt{2};
  FakeRelayRest relay{"tok"};

  // Each call builds a fresh state, so a test that changes the token or reads rest_url later must
  // keep the handle it got.
  BrokerClient client(std::string token = "tok", std::chrono::milliseconds timeout = kBrokerRestTimeout) {
    auto c = std::make_shared<BrokerClientState>();
    c->rest_url = relay.base_url();
    net::HttpClientOptions o;
    o.timeout = timeout;
    c->rest_client = std::make_unique<net::HttpClient>(o);
    c->token = std::move(token);
    return c;
  }
  // Folds two layers of failure into one: the runtime's own error gets the prefix "task failed: ",
  // while an error from the broker call passes through unchanged.
  BrokerJsonResult run(net::Task<BrokerJsonResult> t) {
    auto r = net::block_on(rt, std::move(t));
    if (!r) return std::unexpected("task failed: " + r.error());
    return std::move(*r);
  }
};

TEST_F(RelayRestTest, UrlsAreEncodedWholeAndInOrder) {
  const std::string base = "https://relay";
  struct Case {
    std::vector<std::string> symbols;
    const char* query;
  };
  for (const auto& [symbols, query] :
       {Case{{"AAPL", "MSFT"}, "AAPL%2CMSFT"}, Case{{"BRK.B"}, "BRK.B"}, Case{{"EUR/USD"}, "EUR%2FUSD"},
        Case{{"A&B=C D"}, "A%26B%3DC%20D"}, Case{{"X", "X"}, "X%2CX"}, Case{{}, ""}})
    EXPECT_EQ(broker_quote_batch_url(base, symbols), base + "/v1/quote_batch?symbols=" + query);
  EXPECT_EQ(broker_statistics_url(base, "EUR/USD"), base + "/v1/statistics?symbol=EUR%2FUSD");
}

TEST_F(RelayRestTest, QuoteBatchAndStatisticsCarryTheBearerToken) {
  relay.get("/v1/quote_batch",
            [](const RecordedRequest& r) { return Reply::json(R"({"AAPL":{"symbol":"AAPL","close":"1.5"}})"); });
  relay.get("/v1/statistics", Reply::json(R"({"statistics":{}})"));
  auto c = client();
  auto q = run(broker_quote_batch(c, {"AAPL", "MSFT"}));
  ASSERT_TRUE(q) << q.error();
  EXPECT_TRUE(q->is_object());
  auto s = run(broker_statistics(c, "BRK.B"));
  ASSERT_TRUE(s) << s.error();
  auto reqs = relay.server().requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/v1/quote_batch?symbols=AAPL%2CMSFT");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(reqs[1].param("symbol"), "BRK.B");

  // A rotated token is used by the next request.
  relay.set_token("tok2");
  {
    // The token is changed in the shared state under its mutex, so the same handle goes on with
    // the new one and no client is rebuilt.
    std::lock_guard lk(c->token_mu);
    c->token = "tok2";
  }
  EXPECT_TRUE(run(broker_statistics(c, "X")));
  EXPECT_EQ(relay.unauthorized(), 0u);
}

TEST_F(RelayRestTest, EmptyListAndEmptyTokenStillSend) {
  relay.server().fallback([](const RecordedRequest&) { return Reply::json("null"); });
  auto r = run(broker_quote_batch(client(""), {}));
  ASSERT_TRUE(r) << r.error();
  // The body null is valid JSON, so it comes back as a value and not as an error.
  EXPECT_TRUE(r->is_null());
  auto reqs = relay.server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/v1/quote_batch?symbols=");
  auto auth = reqs[0].header("Authorization");
  ASSERT_TRUE(auth);
  EXPECT_TRUE(auth->starts_with("Bearer"));
}

TEST_F(RelayRestTest, BodiesThatAreNotJsonAreErrors) {
  relay.get("/v1/statistics", Reply::text("<html>oops</html>"));
  relay.get("/v1/quote_batch", Reply::json(""));
  auto s = run(broker_statistics(client(), "X"));
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("not JSON"), std::string::npos) << s.error();
  EXPECT_FALSE(run(broker_quote_batch(client(), {"X"})));
}

TEST_F(RelayRestTest, FailureStatusQuotesTheStartOfTheBody) {
  std::string body;
  // The body is longer than the 200 characters quoted, and its letters change from one to the
  // next, so a cut at another place would show.
  for (int i = 0; i < 500; ++i) body += static_cast<char>('a' + i % 26);
  relay.get("/v1/statistics", Reply::text(body, 404));
  auto c = client();
  auto r = run(broker_statistics(c, "X"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "broker REST " + c->rest_url + "/v1/statistics?symbol=X -> 404 Not Found: " + body.substr(0, 200));

  relay.get("/v1/quote_batch", Reply::json("{}", 503));
  auto u = run(broker_quote_batch(c, {"X"}));
  ASSERT_FALSE(u);
  EXPECT_NE(u.error().find("-> 503 Service Unavailable: {}"), std::string::npos) << u.error();
  // A batch's whole symbol list is not read out in the error the user sees.
  const std::vector<std::string> many(250, "AAPL");
  auto batch = run(broker_quote_batch(c, many));
  ASSERT_FALSE(batch);
  // 250 symbols joined by %2C take 250 * 4 + 249 * 3 = 1747 characters, so the message stays
  // within 140 past the base address only when the list is cut.
  EXPECT_LT(batch.error().size(), c->rest_url.size() + 140) << batch.error();
  EXPECT_NE(batch.error().find("/v1/quote_batch?symbols=AAPL"), std::string::npos) << batch.error();
  EXPECT_NE(batch.error().find("\u2026 -> 503 Service Unavailable"), std::string::npos) << batch.error();

  auto wrong = run(broker_statistics(client("other"), "X"));
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().find("401 Unauthorized"), std::string::npos);
}

TEST_F(RelayRestTest, StallsTimeOutAndUnsafeTokensAreNotSent) {
  Reply slow = Reply::json("{}");
  // The reply comes after 2000 ms, ten times the 200 ms the client waits.
  slow.delay = std::chrono::milliseconds(2000);
  relay.get("/v1/statistics", slow);
  auto r = run(broker_statistics(client("tok", std::chrono::milliseconds(200)), "X"));
  EXPECT_FALSE(r);

  // The stalled request was logged under the same path, so the log is emptied to let the count of
  // 0 speak for the next call alone.
  relay.server().clear_log();
  // A carriage return and line feed would end the Authorization line and begin another header, so
  // the call has to fail before a request leaves.
  auto bad = run(broker_statistics(client("tok\r\nX-Evil: 1"), "X"));
  EXPECT_FALSE(bad);
  EXPECT_EQ(relay.server().count("/v1/statistics"), 0u);
}

}  // namespace
}  // namespace korvane::relay
