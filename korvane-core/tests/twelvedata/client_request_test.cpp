/*
 * Checks the common path that vendor requests take, from building a client to the final answer or
 * error. vendor_get_body picks a route, either direct with the API key or through the relay with a
 * token, takes credits once, then sends and retries by policy. An answer is classified from its
 * status and its body together, and vendor_get adds the decoding. The fixture supplies a fake
 * vendor server and a manual clock, so retry pauses can be compared exactly without real waiting.
 * Hosts, relay settings and the news address are process-wide, so tests that change them affect
 * whatever runs until they are set back.
 */
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/feed/twelvedata/news.h"
#include "korvane-core/tests/twelvedata/vendor_test_util.h"
#include "testing/fake_relay.h"
#include "testing/hostile_http.h"

#include <gtest/gtest.h>

namespace korvane::twelvedata::test {
namespace {

using namespace std::chrono_literals;
using korvane::testing::Reply;

// Shortens the calls below with default parameters and a cost of one credit. It is no coroutine
// itself: it moves its arguments into vendor_get_body and returns that task, which the caller
// still has to run.
net::Task<AttemptResult> get(TwelvedataClient c, std::string path, QueryParams p = {}, std::uint32_t cost = 1) {
  return vendor_get_body(std::move(c), std::move(path), std::move(p), cost);
}

TEST(VendorClientBuild, KeyAndEligibility) {
  TwelvedataConfig none;
  EXPECT_EQ(build_twelvedata_client(none).error().to_string(), "missing TWELVEDATA_API_KEY");

  TwelvedataConfig relay_only;
  // Eligibility for the relay is enough to build a client without a key. Both routes then share a
  // single HTTP client, while a client with a key gets two different ones, as the last case shows.
  relay_only.broker_eligible = true;
  relay_only.plan = TwelvedataPlan::Basic;
  auto c = build_twelvedata_client(relay_only);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->vendor_http, c->relay_http);
  EXPECT_EQ(c->limiter->capacity(), 8u);

  TwelvedataConfig lf;
  // A line break cannot stand in a header value, so the key is refused when the client is built
  // and not at the first request. A tab and bytes above ASCII, as used further down, are accepted.
  lf.api_key = "abc\n";
  EXPECT_EQ(build_twelvedata_client(lf).error().to_string(), "http error: failed to parse header value");

  TwelvedataConfig odd;
  odd.api_key = "a\tb\xC3\xA9";
  odd.plan = TwelvedataPlan::Ultra;
  auto o = build_twelvedata_client(odd);
  ASSERT_TRUE(o);
  EXPECT_NE(o->vendor_http, o->relay_http);
  EXPECT_EQ((*o->vendor_headers)[0].value, "apikey a\tb\xC3\xA9");
  EXPECT_EQ(o->limiter->capacity(), 10946u);

  // Copies share one limiter.
  auto copy = *o;
  ASSERT_EQ(copy.limiter->try_take(10), std::nullopt);
  // The 10 credits taken through the copy are missing here too: 10946 - 10 = 10936.
  EXPECT_EQ(o->limiter->credits_left(), 10936u);
}

TEST(VendorErrorBody, ObjectAndArrayForms) {
  // Blanks around the object and unknown members are accepted.
  auto o = parse_api_error_body(R"( {"code":429,"message":"m","status":"error","x":[1]} )");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->code, 429);
  EXPECT_EQ(o->message, "m");
  // In the array form the position decides: code, message, status. The null leaves the status
  // empty.
  auto a = parse_api_error_body(R"([401,"bad key",null])");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->code, 401);
  EXPECT_FALSE(a->status);
  // Refused are, among others, a code given as text, a code given twice, a code too large for its
  // field, a message that is not text, and anything after the closing brace.
  for (const char* bad : {"", "  ", "[1,2]", R"({"code":"500"})", R"({"code":1,"code":2})", R"({"code":70000})", "42",
                          R"({"message":1})", R"({} x)"})
    EXPECT_FALSE(parse_api_error_body(bad)) << bad;
}

TEST(VendorErrorBody, CatalogCacheKey) {
  // Parameters are sorted by name, so the order in which a caller lists them does not lead to
  // separate cache entries.
  EXPECT_EQ(catalog_cache_key("stocks", {{"exchange", "NYSE"}, {"country", "US"}}), "stocks|country=US|exchange=NYSE");
  // Only names are compared, and equal names keep their order: b=1 stays ahead of b=0.
  EXPECT_EQ(catalog_cache_key("x", {{"b", "1"}, {"a", "2"}, {"b", "0"}}), "x|a=2|b=1|b=0");
  EXPECT_EQ(catalog_cache_key("etfs_us", {}), "etfs_us");
}

TEST_F(VendorTest, AnswerClassification) {
  // With status 200, a body counts as an error only if it has a code of at least 400 and a
  // message, so 399 or a missing message passes. With an error status, a readable body decides the
  // code, as 503 with code 400 gives 400. If the body cannot be read as an error, the HTTP status
  // and the raw body are reported.
  struct Case {
    Reply reply;
    std::string expect;  // "ok" or the printed error
  } cases[] = {
      {Reply::json(R"({"code":429,"message":"out of credits","status":"error"})", 429),
       "twelvedata api error 429: out of credits"},
      {Reply::json(R"({"code":404,"message":"nope","status":"error"})", 200), "twelvedata api error 404: nope"},
      {Reply::json(R"({"code":400})", 200), "ok"},
      {Reply::json(R"({"code":399,"message":"fine"})", 200), "ok"},
      {Reply::json(R"({"code":400,"message":"bad symbol"})", 503), "twelvedata api error 400: bad symbol"},
      {Reply::json(R"({"status":"error"})", 404), R"(twelvedata api error 404: {"status":"error"})"},
      {Reply::text("<html><body>Service Unavailable</body></html>", 503),
       "twelvedata api error 503: <html><body>Service Unavailable</body></html>"},
      {Reply::json(R"([401,"invalid key",null])", 401), "twelvedata api error 401: invalid key"},
      {Reply::json(R"({"code":"500","message":"x"})", 500),
       R"(twelvedata api error 500: {"code":"500","message":"x"})"},
      {Reply::json(R"({"code":401,"code":401})", 500), R"(twelvedata api error 500: {"code":401,"code":401})"},
  };
  auto c = make_client();
  for (auto& k : cases) {
    // Retryable codes are injected five times so every attempt sees the same answer.
    fake.inject("/market_state", k.reply, 5);
    auto r = run(get(c, "/market_state"));
    EXPECT_EQ(r ? std::string("ok") : r.error().to_string(), k.expect) << k.reply.body;
    // A final error uses just one of the five injected answers. The other four would otherwise be
    // served to the next case.
    fake.clear_injected();
  }
}

TEST_F(VendorTest, DecodeFailureQuotesAnExcerpt) {
  auto c = make_client();
  // Refuses any body, so the tests below see only how the failure is reported.
  Decoder<int> never = [](std::string_view) -> std::expected<int, std::string> { return std::unexpected("bad"); };
  fake.set_body("/x", "");
  auto empty = run(vendor_get<int>(c, "/x", {}, 1, never));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().to_string(), "decode error: bad: body=");

  fake.set_body("/x", std::string(256, 'a'));
  // The excerpt holds up to 256 characters. A body of exactly that length is quoted whole, while
  // one of 300 is cut and gets an ellipsis.
  EXPECT_EQ(run(vendor_get<int>(c, "/x", {}, 1, never)).error().text, "bad: body=" + std::string(256, 'a'));
  fake.set_body("/x", std::string(300, 'b'));
  EXPECT_EQ(run(vendor_get<int>(c, "/x", {}, 1, never)).error().text, "bad: body=" + std::string(256, 'b') + "\u2026");
  EXPECT_EQ(fake.server().count("/x"), 3u) << "decode errors are final";
}

TEST_F(VendorTest, DirectRequestCarriesKeyFirstAndHeader) {
  auto c = make_client();
  fake.set_body("/market_state", "[]");
  ASSERT_TRUE(run(get(c, "/market_state", {{"a", "1,2"}, {"b", "x&y"}})));
  auto req = fake.server().requests().back();
  ASSERT_EQ(req.query_params.size(), 3u);
  // The key is sent twice, as the first query parameter and in the Authorization header.
  EXPECT_EQ(req.query_params[0], (std::pair<std::string, std::string>{"apikey", "test-key"}));
  EXPECT_EQ(req.query_params[1].second, "1,2");
  EXPECT_EQ(req.query_params[2].second, "x&y");
  EXPECT_EQ(req.header("Authorization"), "apikey test-key");
  // The parameters above are compared after decoding; this looks at the query as sent, where the
  // comma inside a value is encoded.
  EXPECT_NE(req.query.find("1%2C2"), std::string::npos) << req.query;
}

TEST_F(VendorTest, RelayRouteUsesTokenAndNeverTheKey) {
  korvane::testing::FakeRelayRest relay("tok");
  relay.get("/v1/quote", Reply::json(R"({"ok":1})"));
  // The trailing slashes are removed from the base address, so the relay sees /v1/quote and no
  // doubled slash.
  feed::set_broker_rest_config(feed::BrokerRestConfig::make(relay.base_url() + "//", "tok"));
  fake.set_body("/market_state", "[]");
  auto c = make_client("test-key", TwelvedataPlan::Grow, true);

  ASSERT_TRUE(run(get(c, "/quote", {{"symbol", "AAPL"}})));
  auto req = relay.server().requests().back();
  EXPECT_EQ(req.path, "/v1/quote");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok");
  // The client does have a key here. The relayed request must carry only the relay's token, so the
  // key may appear neither in the target nor as a parameter.
  EXPECT_EQ(req.target.find("test-key"), std::string::npos);
  EXPECT_FALSE(req.param("apikey"));

  // Not a relay path: direct, and so are near misses.
  ASSERT_TRUE(run(get(c, "/market_state")));
  EXPECT_EQ(fake.server().count("/market_state"), 1u);
  // Relay paths are matched exactly: a trailing slash or a capital letter is enough to send the
  // request directly to the vendor.
  fake.set_body("/quote/", "{}");
  fake.set_body("/Quote", "{}");
  ASSERT_TRUE(run(get(c, "/quote/")));
  ASSERT_TRUE(run(get(c, "/Quote")));
  EXPECT_EQ(fake.server().count("/quote/") + fake.server().count("/Quote"), 2u);

  // An emptied token after routing: the relayed attempt goes without credentials.
  feed::set_broker_rest_token("   ");
  auto routed = route_vendor_request(c, "/quote");
  EXPECT_TRUE(routed && !routed->token) << "a blank token counts as no relay";
}

TEST_F(VendorTest, RelayTokenEmptiedAfterRoutingSendsNoCredentials) {
  korvane::testing::FakeRelayRest relay("tok");
  relay.get("/v1/time_series", Reply::json("{}"));
  feed::set_broker_rest_config(feed::BrokerRestConfig::make(relay.base_url(), "tok"));
  auto c = make_client("", TwelvedataPlan::Grow, true);
  auto routed = route_vendor_request(c, "/time_series");
  ASSERT_TRUE(routed);
  // Clearing the token after the route was chosen keeps the request on the relay. It goes out with
  // neither header nor key, and the relay answers 401.
  routed->token->text.clear();
  auto r = run(send_vendor_request(*routed, {}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, 401);
  auto req = relay.server().requests().back();
  EXPECT_FALSE(req.header("Authorization"));
  EXPECT_FALSE(req.param("apikey"));
}

// The vendor's and the headlines' clients give up on a bomb, an endless body and a trickle.
TEST_F(VendorTest, HostileAnswersEndVendorAndNewsRequests) {
  auto c = make_client();
  // The news address is process-wide, so the old value is kept and put back after the loop.
  const std::string news_base = news_search_base();
  set_news_search_base(fake.base_url());
  for (const auto& answer : korvane::testing::kHostileAnswers) {
    korvane::testing::ShortLowSpeedWindow window(answer.flood);
    SCOPED_TRACE(answer.name);
    fake.server().fallback([&](const korvane::testing::RecordedRequest&) { return Reply::flooding(answer.flood); });
    // Routing and sending are called one by one here, so the limits of a single exchange are
    // tested without going through vendor_get_body.
    auto routed = route_vendor_request(c, "/hostile");
    ASSERT_TRUE(routed);
    auto vendor = run(send_vendor_request(*routed, {}));
    ASSERT_FALSE(vendor);
    EXPECT_NE(vendor.error().text.find(answer.error), std::string::npos) << vendor.error().text;
    auto news = run(news_fetch({"AAPL"}, 1));
    ASSERT_FALSE(news);
    EXPECT_NE(news.error().text.find(answer.error), std::string::npos) << news.error().text;
  }
  set_news_search_base(news_base);
}

TEST_F(VendorTest, MissingKeyFailsBeforeCredits) {
  auto c = make_client("", TwelvedataPlan::Basic, true);  // eligible, but no relay installed
  auto r = run(get(c, "/quote"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, TwelvedataErrorKind::MissingApiKey);
  // All 8 credits are still there and nothing was sent, which shows that the key check comes
  // before both steps.
  EXPECT_EQ(c.limiter->credits_left(), 8u);
  EXPECT_TRUE(fake.server().requests().empty());
}

TEST_F(VendorTest, RetriesTakeCreditsOnceAndPauseByPolicy) {
  auto c = make_client("test-key", TwelvedataPlan::Basic);
  fake.set_body("/market_state", "[]");
  // Four busy answers are followed by the stored body, so the fifth attempt succeeds. The pauses
  // before it add up to 500 + 1000 + 2000 + 4000 = 7500 ms, and the cost of 2 is taken once: 8 - 2
  // = 6.
  fake.inject("/market_state", Reply::json(R"({"code":503,"message":"busy"})", 503), 4);
  ASSERT_TRUE(run(get(c, "/market_state", {}, 2)));
  EXPECT_EQ(fake.server().count("/market_state"), 5u);
  EXPECT_EQ(elapsed(), 7500ms);
  EXPECT_EQ(c.limiter->credits_left(), 6u);

  // The log is cleared so that the count below starts from zero. The clock is not reset, so an
  // unchanged 7500 ms means that no pause was added.
  fake.server().clear_log();
  fake.inject("/market_state", Reply::json(R"({"code":404,"message":"gone"})", 404), 1);
  EXPECT_EQ(run(get(c, "/market_state")).error().code, 404);
  EXPECT_EQ(fake.server().count("/market_state"), 1u);
  EXPECT_EQ(elapsed(), 7500ms) << "a final error costs no pause";
}

TEST_F(VendorTest, TransportFailuresAreRetriedAndNeverShowTheKey) {
  set_twelvedata_hosts({"http://127.0.0.1:1", ""});
  auto c = make_client("very-secret-key");
  auto r = run(get(c, "/market_state", {{"symbol", "AAPL"}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, TwelvedataErrorKind::Http);
  // A failed connection goes through the full series of pauses before the error is returned. They
  // pass on the manual clock and take no real time.
  EXPECT_EQ(elapsed(), 7500ms);
  EXPECT_EQ(r.error().to_string().find("very-secret-key"), std::string::npos) << r.error().to_string();
}

TEST_F(VendorTest, CutBodyIsADecodeErrorWithoutRetry) {
  auto c = make_client();
  Reply cut = Reply::json(R"([{"name":"NYSE","code":"XNYS","is_market_open":true}])");
  // The reply breaks off inside the JSON. Five copies are injected, so a retry would meet the same
  // answer, and the count of 1 shows that none was made: the failure is reported as Decode and not
  // as Http, which would be retried.
  cut.cut_after = 10;
  fake.inject("/market_state", cut, 5);
  auto r = run(get(c, "/market_state"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, TwelvedataErrorKind::Decode) << r.error().to_string();
  EXPECT_EQ(fake.server().count("/market_state"), 1u);
}

TEST(VendorSecrets, MaskingCoversUrlsAndLibraryTexts) {
  // The key contains an ampersand, so in the address it appears percent-encoded as abc%26d. That
  // form must be masked too, and the parameter after it has to stay readable.
  EXPECT_EQ(mask_secrets("error for url (https://h/x?apikey=abc%26d&symbol=A): boom", "abc&d"),
            "error for url (https://h/x?apikey=***&symbol=A): boom");
  // The third argument is the relay token, which is masked wherever it stands in the text and not
  // only in an address.
  EXPECT_EQ(mask_secrets("Bearer tok rejected", "", "tok"), "Bearer *** rejected");
}

}  // namespace
}  // namespace korvane::twelvedata::test
