/*
 * Checks the live price connection from its message texts up to whole sessions against a local
 * websocket server. The first tests cover the pure parts: building and parsing messages, sending
 * subscription changes and computing reconnect pauses. The fixture then starts td_ws_spawn, which
 * takes the sending end of a price channel and returns a sender for the wanted symbol set; ticks
 * come out of the channel's receiver. Those sessions run in real time on a two-thread runtime, so
 * the tests poll with a time limit for a state instead of expecting it at once.
 */
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/feed/twelvedata/price_socket.h"
#include "korvane-core/net/channel_async.h"
#include "testing/vendor_fake.h"
#include "testing/wait.h"
#include "testing/ws_server.h"

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>
#include "korvane-core/kit/log.h"

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <thread>

namespace korvane::twelvedata {
namespace {

using namespace std::chrono_literals;
using korvane::testing::TestWsServer;
using korvane::testing::vendor_price_event;
using korvane::testing::WsAction;

TEST(PriceSocketMessages, ClientMessages) {
  // Just one leading dollar sign is removed per symbol, so "$$X" goes out as "$X" while "AAPL" is
  // unchanged.
  EXPECT_EQ(td_ws_subscribe_message({"$SPX", "$$X", "AAPL"}),
            R"({"action":"subscribe","params":{"symbols":"SPX,$X,AAPL"}})");
  EXPECT_EQ(td_ws_unsubscribe_message({"a\"b"}), R"({"action":"unsubscribe","params":{"symbols":"a\"b"}})");
  EXPECT_EQ(td_ws_heartbeat_message(), R"({"action":"heartbeat"})");
}

TEST(PriceSocketMessages, PriceEvents) {
  auto t = td_ws_parse_price(R"({"event":"price","symbol":"AAPL","price":"187.5","day_volume":"1200","timestamp":1})");
  ASSERT_TRUE(t);
  // Price and volume may arrive as text, and the timestamp is turned from seconds into
  // milliseconds: 1 becomes 1000.
  EXPECT_EQ(*t, (PriceTick{"AAPL", 187.5, 1200, 1000}));
  // A fractional timestamp is not used; the tick gets the current time instead. Reading the clock
  // before parsing gives a lower bound to compare with.
  const auto before = now_unix_ms();
  auto frac = td_ws_parse_price(R"({"event":"price","symbol":"A","price":2,"timestamp":1.5,"day_volume":null})");
  ASSERT_TRUE(frac);
  EXPECT_GE(frac->ts_ms, before);
  EXPECT_EQ(frac->day_volume, 0);
  // A tick needs the exact event name, a symbol and a price above zero. Anything else gives no
  // tick, including text that is not JSON or not an object.
  for (const char* none :
       {R"({"event":"price","symbol":"A","price":0})", R"({"event":"price","symbol":"A","price":-1})",
        R"({"event":"price","symbol":"A","price":"abc"})", R"({"event":"price","price":1})",
        R"({"event":"Price","symbol":"A","price":1})", R"({"event":"heartbeat"})", "[1]", "7", "not json"})
    EXPECT_FALSE(td_ws_parse_price(none)) << none;
  // An unreadable volume does not cost the tick: it counts as 0 and the price is kept.
  EXPECT_EQ(td_ws_parse_price(R"({"event":"price","symbol":"A","price":1,"day_volume":"x"})")->day_volume, 0);
}

// Stands in for the socket's send function and keeps the texts in sending order. The function from
// fn() holds a pointer to this object, so the recorder must outlive it.
struct Recorder {
  std::vector<std::string> sent;
  bool fail_first = false;
  WsSendFn fn() {
    return [this](std::string text) -> net::Task<std::expected<void, std::string>> {
      // The text is stored before the failure is decided, so a failed send still counts in sent.
      sent.push_back(text);
      if (fail_first && sent.size() == 1) co_return std::unexpected(std::string("broken pipe"));
      co_return std::expected<void, std::string>{};
    };
  }
};

TEST(PriceSocketMessages, SubscriptionDiffs) {
  net::Runtime rt(1);
  Recorder rec;
  // The first set is what the connection has, the second what is wanted. The star unwraps the
  // block_on result, so the assertion looks at the outcome of the sync itself. New symbols are
  // subscribed before old ones are dropped.
  ASSERT_TRUE(*net::block_on(rt, td_ws_sync_subscriptions(rec.fn(), {"A"}, {"B"})));
  EXPECT_EQ(rec.sent, (std::vector<std::string>{td_ws_subscribe_message({"B"}), td_ws_unsubscribe_message({"A"})}));

  rec.sent.clear();
  ASSERT_TRUE(*net::block_on(rt, td_ws_sync_subscriptions(rec.fn(), {"A", "B"}, {"A", "B"})));
  EXPECT_TRUE(rec.sent.empty());

  Recorder failing{{}, true};
  auto r = *net::block_on(rt, td_ws_sync_subscriptions(failing.fn(), {"A"}, {"B"}));
  EXPECT_EQ(r.error(), "broken pipe");
  EXPECT_EQ(failing.sent.size(), 1u) << "no unsubscribe after a failed subscribe";

  // A send that does not finish within the test: it sleeps for an hour, so only the 50 ms limit of
  // td_ws_send_timed can end the call.
  WsSendFn stuck = [](std::string) -> net::Task<std::expected<void, std::string>> {
    auto op = net::sleep_for(1h);
    co_await std::move(op);
    co_return std::expected<void, std::string>{};
  };
  auto timed = *net::block_on(rt, td_ws_send_timed(stuck, "x", "HEARTBEAT", 50ms));
  EXPECT_EQ(timed.error(), "td ws HEARTBEAT send timeout after 50ms");
}

TEST(PriceSocketBackoff, DoublesToFiveSecondsAndResetsAfterStable) {
  ReconnectBackoff b;
  std::vector<long> pauses;
  for (int i = 0; i < 6; ++i) pauses.push_back(b.next(false).count());
  EXPECT_EQ(pauses, (std::vector<long>{500, 1000, 2000, 4000, 5000, 5000}));
  // Passing true says the last connection was stable. The pause starts again at 500 ms and doubles
  // from there, so the next call gives 1000.
  EXPECT_EQ(b.next(true).count(), 500);
  EXPECT_EQ(b.next(false).count(), 1000);
}

class PriceSocketTest : public ::testing::Test {
 protected:
  // The hosts are a process-wide setting. The second address, the one for the websocket, points to
  // this test's server, and TearDown resets the pair so that later tests do not inherit it.
  void SetUp() override { set_twelvedata_hosts({"http://127.0.0.1:1", server.url("")}); }
  void TearDown() override { set_twelvedata_hosts({}); }

  // Shortens the limits so that a reconnect happens within a fraction of a second. The watchdog
  // must stay longer than the heartbeat interval, 300 ms against 100 ms, or a silent connection
  // could be dropped before its first heartbeat goes out.
  PriceSocketTiming fast() {
    PriceSocketTiming t;
    t.connect_limit = 2s;
    t.send_limit = 1s;
    t.heartbeat = 100ms;
    t.health = 200ms;
    t.watchdog = 300ms;
    t.stable_after = 5s;
    t.first_backoff = 20ms;
    t.longest_backoff = 100ms;
    return t;
  }

  template <class F>
  bool eventually(F&& f) {
    return korvane::testing::wait_until(std::forward<F>(f));
  }

  net::Runtime rt{2};
  TestWsServer server;
};

TEST_F(PriceSocketTest, StreamsTicksAndResubscribesAfterAClose) {
  // The leading receive holds the prices back until the subscribe message has arrived. One run of
  // the script yields two ticks, since the status message is not a price, so four ticks need a
  // second connection.
  server.script({WsAction::receive(), WsAction::send_text(vendor_price_event("AAPL", 187.5, 100, 1700000000)),
                 WsAction::send_text(R"({"event":"subscribe-status","status":"ok"})"),
                 WsAction::send_text(vendor_price_event("AAPL", 188, 150, 1700000001)), WsAction::close(1000, "bye")});
  auto [tx, rx] = net::make_bounded<PriceTick>(512);
  auto wanted = td_ws_spawn("sekret", std::move(tx), rt, fast());
  ASSERT_TRUE(wanted);
  wanted->send(SymbolSet{"AAPL"});
  wanted.reset();  // the feed drops its sender; the connection keeps the set

  std::vector<PriceTick> ticks;
  ASSERT_TRUE(eventually([&] {
    while (auto t = rx.try_receive()) ticks.push_back(*t);
    return ticks.size() >= 4 && server.connections() >= 2;
  }));
  // The vendor's 1700000000 seconds reach the channel as 1700000000000 milliseconds.
  EXPECT_EQ(ticks[0], (PriceTick{"AAPL", 187.5, 100, 1700000000000}));
  EXPECT_EQ(server.targets()[0], "/v1/quotes/price?apikey=sekret");
  auto got = server.received();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], R"({"action":"subscribe","params":{"symbols":"AAPL"}})");
  EXPECT_EQ(got[1], got[0]) << "a new connection subscribes the whole wanted set again";
}

TEST_F(PriceSocketTest, HeartbeatsAndWatchdog) {
  // The two receives take the subscribe message and one heartbeat. The 5 s of silence that follow
  // are far longer than the 300 ms watchdog.
  server.script({WsAction::receive(), WsAction::receive(), WsAction::silence(5s)});
  auto [tx, rx] = net::make_bounded<PriceTick>(512);
  auto wanted = td_ws_spawn("k", std::move(tx), rt, fast());
  wanted->send(SymbolSet{"MSFT"});
  // Heartbeats flow, then the silent vendor trips the watchdog and a new connection follows.
  ASSERT_TRUE(eventually([&] { return server.connections() >= 2; }));
  auto got = server.received();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[1], R"({"action":"heartbeat"})");
}

TEST_F(PriceSocketTest, EmptyKeyStartsNothingAndClosesThePriceChannel) {
  auto [tx, rx] = net::make_bounded<PriceTick>(512);
  EXPECT_FALSE(td_ws_spawn("", std::move(tx), rt, fast()));
  // Nothing was spawned (the channel's sender is already gone), so no connection can come later.
  EXPECT_TRUE(rx.is_closed());
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(PriceSocketTest, StopsWhenNoLongerAlive) {
  server.script({WsAction::receive(), WsAction::close(1000)});
  // The connection task runs on the fixture's runtime, which outlives the test body, so the flag
  // is shared with the task and not captured by reference.
  auto alive = std::make_shared<std::atomic<bool>>(true);
  auto [tx, rx] = net::make_bounded<PriceTick>(512);
  auto wanted = td_ws_spawn("k", std::move(tx), rt, fast(), [alive] { return alive->load(); });
  wanted->send(SymbolSet{"A"});
  ASSERT_TRUE(eventually([&] { return server.connections() >= 2; }));
  const auto at_stop = server.connections();
  alive->store(false);
  // The connection task ends (dropping the price sender): no reconnect can follow it.
  ASSERT_TRUE(eventually([&] { return rx.is_closed(); }));
  EXPECT_LE(server.connections(), at_stop + 1) << "at most the dial under way when the symbol went";
}

TEST_F(PriceSocketTest, ConnectFailuresNeverShowTheKey) {
  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  auto logger = kit::logger("korvane_core::feed::twelvedata::ws");
  logger->sinks().push_back(sink);
  logger->set_level(spdlog::level::warn);
  // An address that is not a websocket URL makes the library quote it back.
  set_twelvedata_hosts({"http://127.0.0.1:1", "nonsense://127.0.0.1:1"});
  auto [tx, rx] = net::make_bounded<PriceTick>(512);
  auto wanted = td_ws_spawn("hidden-key-123", std::move(tx), rt, fast());
  // Waiting for the reconnect notice makes sure a failed connect has been logged. Without it the
  // check for the key's absence could pass on an empty log.
  ASSERT_TRUE(eventually([&] {
    sink->flush();
    return captured.str().find("reconnecting in") != std::string::npos;
  }));
  logger->sinks().pop_back();
  EXPECT_NE(captured.str().find("td ws disconnected: "), std::string::npos) << captured.str();
  EXPECT_EQ(captured.str().find("hidden-key-123"), std::string::npos) << captured.str();
}

}  // namespace
}  // namespace korvane::twelvedata
