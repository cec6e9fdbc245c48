// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-core/feed/broker_rest_config.h"

#include "korvane-core/feed/venue_request.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_relay.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace korvane;
using namespace korvane::feed;
using korvane::market::Candle;
using korvane::testing::FakeRelayRest;
using korvane::testing::RecordedRequest;
using korvane::testing::Reply;
using namespace std::chrono_literals;

namespace {

// A venue answering newest first from a history of one-minute bars ending at `last`.
struct FakeHistory {
  // Open times of the oldest and the newest bar, both included; whole minutes, so that the floor
  // in fetch lands on them.
  std::int64_t first = 0;
  std::int64_t last = 0;
  // One pair of bar count and end per request, as asked: stored before ignore_end drops the end
  // and before a failure is returned.
  std::vector<std::pair<std::size_t, std::optional<std::int64_t>>> calls;
  // Counted from 1, as the call is stored before the check; -1 matches no call.
  int fail_on_call = -1;
  bool ignore_end = false;  // a venue that keeps answering the same page

  // The returned callable holds this, so the history must stay in place until the page loop is
  // done; the tests keep it on the stack and block. A page starts at the end or the newest bar,
  // whichever is older, and steps down a minute at a time until it has n bars or passes first. An
  // end before first gives an empty page.
  PageFetch fetch() {
    return [this](std::size_t n,
                  std::optional<std::int64_t> end) -> net::Task<std::expected<std::vector<Candle>, std::string>> {
      calls.emplace_back(n, end);
      if (static_cast<int>(calls.size()) == fail_on_call) co_return std::unexpected(std::string("page failed"));
      std::vector<Candle> page;
      if (ignore_end) end.reset();
      // An end 1 ms before a bar yields the bar below it: for the bar at 120000, end 119999 is
      // floored to 60000.
      for (std::int64_t t = std::min(end.value_or(last), last); t >= first && page.size() < n; t -= 60'000)
        page.push_back(Candle{t - t % 60'000, 1, 2, 0.5f, 1.5f, 10});
      co_return page;
    };
  }
};

// Pages of at most 200 bars. The next end is the anchor less 1 ms because FakeHistory includes its
// end; without the step the anchor bar would come back on the next page.
PageLoop bybit_like() {
  return PageLoop{200, true, [](std::int64_t anchor) { return anchor - 1; }};
}

using korvane::testing::wait_until;

}  // namespace

// The relay settings are process-wide, so the test clears them at both ends.
TEST(VenueRequest, TargetWithAndWithoutRelay) {
  clear_broker_rest_config();
  auto direct = venue_request_target("https://api.venue.test", "/v5/market/kline?symbol=BTCUSDT",
                                     "/v1/bybit/candles?symbol=BTCUSDT");
  EXPECT_EQ(direct.url, "https://api.venue.test/v5/market/kline?symbol=BTCUSDT");
  EXPECT_TRUE(direct.headers().empty());

  set_broker_rest_config(BrokerRestConfig::make("https://relay.test/", ""));
  // A base with an empty token keeps the request direct; setting the token afterwards switches the
  // next target to the relay.
  EXPECT_FALSE(venue_request_target("https://api.venue.test", "/a", "/v1/b").via_relay());
  set_broker_rest_token("secret");
  auto relayed = venue_request_target("https://api.venue.test", "/a", "/v1/bybit/candles?x=1");
  // The slash ending the base and the one opening the path become one.
  EXPECT_EQ(relayed.url, "https://relay.test/v1/bybit/candles?x=1");
  ASSERT_EQ(relayed.headers().size(), 1u);
  EXPECT_EQ(relayed.headers()[0].value, "Bearer secret");

  // The token never goes to a remote relay in the clear: such a base is not used.
  set_broker_rest_config(BrokerRestConfig::make("http://relay.test/", "secret"));
  EXPECT_FALSE(venue_request_target("https://api.venue.test", "/a", "/v1/b").via_relay());
  clear_broker_rest_config();
}

// Numbers are read from text, exponents included. The JSON number 3, null, an absent key and "x1"
// give 0, so a caller cannot tell a real zero from an unreadable field.
TEST(VenueRequest, NumericTextFields) {
  auto obj = parse_venue_body(R"({"a":"1.25","b":3,"c":"x1","d":"-2e3","e":null})");
  ASSERT_TRUE(obj);
  const std::pair<const char*, double> cases[] = {{"a", 1.25},  {"b", 0}, {"c", 0},
                                                  {"d", -2000}, {"e", 0}, {"missing", 0}};
  for (auto [key, want] : cases) EXPECT_DOUBLE_EQ(read_numeric_text(*obj, key), want) << key;
}

TEST(VenueRequest, PageLoopWalksBackNewestFirstPages) {
  net::Runtime rt(2);
  const std::int64_t last = 1'700'000'000'000 - 1'700'000'000'000 % 60'000;
  FakeHistory h{last - 10'000LL * 60'000, last};
  auto s = net::block_on(rt, fetch_candle_pages(bybit_like(), 450, std::nullopt, h.fetch()));
  ASSERT_TRUE(s && *s);
  const auto& series = **s;
  ASSERT_EQ(series.size(), 450u);
  EXPECT_EQ(series.time.back(), last);
  EXPECT_EQ(series.time.front(), last - 449 * 60'000);
  for (std::size_t i = 1; i < series.size(); ++i) ASSERT_EQ(series.time[i] - series.time[i - 1], 60'000);
  // 450 bars are asked for as 200 + 200 + 50.
  ASSERT_EQ(h.calls.size(), 3u);
  EXPECT_EQ(h.calls[0], std::make_pair(std::size_t{200}, std::optional<std::int64_t>{}));
  EXPECT_EQ(h.calls[1].first, 200u);
  // The oldest bar of page one opens at last minus 199 minutes; the second request ends 1 ms
  // before it.
  EXPECT_EQ(h.calls[1].second, last - 199 * 60'000 - 1);
  EXPECT_EQ(h.calls[2].first, 50u);
}

TEST(VenueRequest, PageLoopStopsOnRepeatCapEmptyAndError) {
  net::Runtime rt(2);
  // Exactly 100,000 minutes, so a history from 0 is longer than the limits asked for below.
  const std::int64_t last = 6'000'000'000;
  {  // a page with the previous page's anchor is dropped and ends the loop
    FakeHistory h{0, last, {}, -1, true};
    auto s = net::block_on(rt, fetch_candle_pages(bybit_like(), 1000, std::nullopt, h.fetch()));
    EXPECT_EQ((*s)->size(), 200u);
    // The repeated page is still requested, hence two calls for 200 bars.
    EXPECT_EQ(h.calls.size(), 2u);
  }
  {  // more than 20 pages asked: 20 requests, fewer bars
    FakeHistory h{0, last};
    auto s = net::block_on(rt, fetch_candle_pages(bybit_like(), 5000, last, h.fetch()));
    EXPECT_EQ((*s)->size(), 4000u);
    EXPECT_EQ(h.calls.size(), 20u);
  }
  {  // the start of history: an empty page ends the loop
    FakeHistory h{last - 99 * 60'000, last};
    auto s = net::block_on(rt, fetch_candle_pages(bybit_like(), 450, std::nullopt, h.fetch()));
    EXPECT_EQ((*s)->size(), 100u);
    // The short first page of 100 bars does not end the loop; it takes a second, empty one.
    EXPECT_EQ(h.calls.size(), 2u);
  }
  {  // an error on a later page fails the whole fetch
    FakeHistory h{0, last, {}, 2};
    auto s = net::block_on(rt, fetch_candle_pages(bybit_like(), 450, std::nullopt, h.fetch()));
    ASSERT_FALSE(*s);
    // The 200 bars of the first page are given up, not returned as a partial series.
    EXPECT_EQ(s->error(), "page failed");
  }
  {  // a limit of 0 asks nothing
    FakeHistory h{0, last};
    auto s = net::block_on(rt, fetch_candle_pages(bybit_like(), 0, std::nullopt, h.fetch()));
    EXPECT_TRUE((*s)->empty());
    EXPECT_TRUE(h.calls.empty());
  }
}

TEST(VenueRequest, IdenticalRelayRequestsShareOneUpstreamCall) {
  net::Runtime rt(4);
  FakeRelayRest relay("tok");
  relay.get("/v1/bybit/candles", [] {
    Reply r = Reply::json(R"({"list":[]})");
    // Holds the first request open so that the other two tasks can join it.
    r.delay = 300ms;
    return r;
  }());
  net::HttpClient client;
  const std::string url = relay.base_url() + "/v1/bybit/candles?symbol=BTCUSDT&end=1700000403000";
  std::vector<std::future<std::expected<SharedBody, std::string>>> results;
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_shared<std::promise<std::expected<SharedBody, std::string>>>();
    results.push_back(p->get_future());
    // The lambda captures nothing: its closure is gone at the end of the statement, while
    // parameters are kept in the coroutine frame. The client goes by reference and must outlive
    // the tasks, which the f.get() calls below wait for.
    rt.spawn([](net::HttpClient& c, std::string url, auto p) -> net::Task<void> {
      auto op = request_coalesce().fetch(c, url, std::string("tok"));
      auto r = co_await std::move(op);
      p->set_value(std::move(r));
    }(client, url, p));
  }
  std::vector<SharedBody> bodies;
  for (auto& f : results) {
    auto r = f.get();
    ASSERT_TRUE(r) << r.error();
    bodies.push_back(*r);
  }
  EXPECT_EQ(relay.server().count("/v1/bybit/candles"), 1u);
  EXPECT_EQ(bodies[0], bodies[1]);
  EXPECT_EQ(bodies[1], bodies[2]);
  EXPECT_EQ(bodies[0]->body, R"({"list":[]})");
  EXPECT_EQ(bodies[0]->status, 200);
  EXPECT_EQ(request_coalesce().in_flight(), 0u);
}

TEST(VenueRequest, LeaderFailureAndDropReachEveryFollower) {
  net::Runtime rt(4);
  net::HttpClient client;
  korvane::testing::TestHttpServer server;
  server.get("/v1/slow", [] {
    Reply r = Reply::json("{}");
    r.delay = 1500ms;
    return r;
  }());
  using Outcome = std::expected<SharedBody, std::string>;
  // With nothing in flight for the URL, the task started here becomes the leader instead, as the
  // first call for broken does below.
  auto follower = [&](const std::string& url) {
    auto p = std::make_shared<std::promise<Outcome>>();
    auto f = p->get_future();
    rt.spawn([](net::HttpClient& c, std::string url, std::shared_ptr<std::promise<Outcome>> p) -> net::Task<void> {
      auto op = request_coalesce().fetch(c, url, std::nullopt);
      auto r = co_await std::move(op);
      p->set_value(std::move(r));
    }(client, url, p));
    return f;
  };

  // The leader's task is dropped while its request is in flight.
  const std::string url = server.base_url() + "/v1/slow?page=1";
  auto leader = rt.spawn_cancellable([](net::HttpClient& c, std::string url) -> net::Task<void> {
    auto op = request_coalesce().fetch(c, url, std::nullopt);
    co_await std::move(op);
  }(client, url));
  // The leader's request must have reached the server before followers start, or one of them could
  // become the leader and the cancel would not test the drop.
  ASSERT_TRUE(wait_until([&] { return server.count("/v1/slow") == 1; }));
  auto f1 = follower(url);
  auto f2 = follower(url);
  // Both must have joined before the cancel; one arriving later would find no request to follow
  // and send its own.
  ASSERT_TRUE(wait_until([&] { return request_coalesce().followers(url) == 2; }));
  leader.cancel();
  // Bounded, so that a follower that is not told of the drop fails the test here instead of
  // blocking in get().
  ASSERT_EQ(f1.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(f1.get().error(), kLeaderDroppedText);
  EXPECT_EQ(f2.get().error(), kLeaderDroppedText);
  EXPECT_EQ(request_coalesce().in_flight(), 0u);

  // A failing leader hands its error text to every follower.
  server.get("/v1/broken", [] {
    Reply r = Reply::json(std::string(5000, ' '));
    // The test does not wait for a follower count this time; the 300 ms give b time to join.
    r.delay = 300ms;
    r.cut_after = 10;
    return r;
  }());
  const std::string broken = server.base_url() + "/v1/broken?x=1";
  auto a = follower(broken);
  ASSERT_TRUE(wait_until([&] { return server.count("/v1/broken") == 1; }));
  auto b = follower(broken);
  auto ra = a.get(), rb = b.get();
  ASSERT_FALSE(ra);
  ASSERT_FALSE(rb);
  EXPECT_EQ(ra.error(), rb.error());
  // Still one request: b took over the leader's error and did not try again on its own.
  EXPECT_EQ(server.count("/v1/broken"), 1u);
}
