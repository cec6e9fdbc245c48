#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/feed/relay/broker_router.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_relay.h"
#include "testing/relay_ws.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <fmt/format.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <sstream>

namespace korvane::relay {
namespace {

using namespace std::chrono_literals;
using testing::FakeRelayWs;
using testing::wait_until;
namespace be = broker_event;

// Events the client delivered, in order.
struct Events {
  std::mutex mu;
  std::vector<BrokerEvent> list;
  // Expires once every copy of the sink is gone, i.e. the client's task has ended.
  std::weak_ptr<void> sink_held;

  BrokerEventSink sink() {
    auto held = std::make_shared<int>(0);
    sink_held = held;
    return [this, held](BrokerEvent e) {
      std::lock_guard lk(mu);
      list.push_back(std::move(e));
    };
  }
  std::vector<BrokerEvent> snapshot() {
    std::lock_guard lk(mu);
    return list;
  }
  template <class T>
  std::vector<T> of() {
    std::vector<T> out;
    for (auto& e : snapshot())
      if (auto* p = std::get_if<T>(&e)) out.push_back(*p);
    return out;
  }
};

// Time runs 50 times faster than real time: every wait is that much shorter and the clock
// reads real time elapsed times 50, so waits that overlap (the ping interval and the watch)
// never add up. The silence limit is four times the usual, so a pong has more than a second
// of real time to come back: a loaded machine that holds one back for a few hundred ms would
// otherwise end a connection a test is reading (the limit itself is tested on the manual
// clock below).
class FastClock final : public kit::Clock {
 public:
  static constexpr int kScale = 50;
  Mono now_mono() const override { return origin_ + elapsed(); }
  Wall now_wall() const override {
    return Wall{std::chrono::milliseconds{1'700'000'000'000}} + std::chrono::duration_cast<Wall::duration>(elapsed());
  }

 private:
  std::chrono::steady_clock::duration elapsed() const { return (std::chrono::steady_clock::now() - origin_) * kScale; }
  Mono origin_ = std::chrono::steady_clock::now();
};

struct FastTime {
  std::shared_ptr<FastClock> clock = std::make_shared<FastClock>();
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::int64_t>> sleeps = std::make_shared<std::vector<std::int64_t>>();

  BrokerTiming timing() {
    BrokerTiming t;
    t.clock = clock;
    t.silence_limit = 4 * t.silence_limit;
    t.sleep = [mu = mu, sleeps = sleeps](std::chrono::milliseconds d) {
      {
        std::lock_guard lk(*mu);
        sleeps->push_back(d.count());
      }
      return net::sleep_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(d) / FastClock::kScale);
    };
    return t;
  }
  std::vector<std::int64_t> recorded() {
    std::lock_guard lk(*mu);
    return *sleeps;
  }
};

std::size_t ping_messages(const std::vector<std::string>& received) {
  return static_cast<std::size_t>(std::count(received.begin(), received.end(), R"({"op":"ping"})"));
}

std::vector<std::string> without_pings(std::vector<std::string> v) {
  std::erase(v, std::string(R"({"op":"ping"})"));
  return v;
}

struct RelayClientTest : ::testing::Test {
  FakeRelayWs relay{"tok"};
  Events events;
  FastTime time;
  // Declared last so it stops first: the client's threads are joined before what its sink and
  // its sockets use goes.
  net::Runtime rt{2};

  BrokerClient start(std::string url, std::string token = "tok") {
    BrokerClientConfig c{std::move(url), "http://127.0.0.1:1", std::move(token), std::string(kBrokerClientLabel)};
    return broker_client_new(rt, c, events.sink(), time.timing());
  }
  // Messages of one connection other than pings, once there are at least n.
  std::vector<std::string> messages(std::size_t conn, std::size_t n) {
    wait_until([&] { return without_pings(relay.received(conn)).size() >= n; });
    return without_pings(relay.received(conn));
  }
};

TEST_F(RelayClientTest, AuthFirstThenReferenceCountedSubscriptions) {
  auto client = start(relay.url());
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Connected>().empty(); }));
  EXPECT_EQ(events.of<be::Connected>()[0], (be::Connected{"u1", "pro"}));

  broker_send_subscribe(client, BrokerStreamKey::trade("BTCUSDT"));
  broker_send_subscribe(client, BrokerStreamKey::trade("BTCUSDT"));
  broker_send_unsubscribe(client, BrokerStreamKey::trade("BTCUSDT"));
  broker_send_unsubscribe(client, BrokerStreamKey::depth("NOPE"));  // not in the table
  broker_send_unsubscribe(client, BrokerStreamKey::trade("BTCUSDT"));
  broker_send_refresh(client, BrokerStreamKey::depth("ETHUSDT"));  // new: count 1
  for (int i = 0; i < 3; ++i) broker_send_subscribe(client, BrokerStreamKey::candle("SOL", "1m"));
  broker_send_refresh(client, BrokerStreamKey::candle("SOL", "1m"));  // count stays 3
  for (int i = 0; i < 3; ++i) broker_send_unsubscribe(client, BrokerStreamKey::candle("SOL", "1m"));

  const std::vector<std::string> want{
      R"({"op":"auth","token":"tok","protocol":1,"client_label":"korvane-app/native-0.1.0"})",
      R"({"op":"subscribe","ch":"trade","sym":"BTCUSDT"})",
      R"({"op":"unsubscribe","ch":"trade","sym":"BTCUSDT"})",
      R"({"op":"subscribe","ch":"depth","sym":"ETHUSDT"})",
      R"({"op":"subscribe","ch":"candle","sym":"SOL","tf":"1m"})",
      R"({"op":"subscribe","ch":"candle","sym":"SOL","tf":"1m"})",
      R"({"op":"unsubscribe","ch":"candle","sym":"SOL","tf":"1m"})",
  };
  EXPECT_EQ(messages(0, want.size()), want);
  EXPECT_EQ(relay.auth_failures(), 0u);
  // The ping goes out at once and then every interval.
  EXPECT_TRUE(wait_until([&] { return relay.received(0).size() > want.size() + 1; }));
  EXPECT_TRUE(events.of<be::Disconnected>().empty());
}

TEST_F(RelayClientTest, FramesBecomeEventsInOrder) {
  auto client = start(relay.url());
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Connected>().empty(); }));
  relay.push("not json");
  relay.push(R"({"ev":"nope"})");
  relay.push(R"({"ev":"pong","server_ts_ms":1})");
  relay.push(R"({"ev":"trade","sym":"X","p":1.5,"v":2,"ts":10,"venue":"okx"})");
  relay.push(R"({"ev":"candle","sym":"X","tf":"1m","o":1,"h":2,"l":0.5,"c":1.5,"v":3,"ts":60000,"closed":true})");
  relay.push(R"({"ev":"quote","sym":"X","last":1.6,"ts":11})");
  relay.push(R"({"ev":"depth_snapshot","sym":"X","last_id":7,"bids":[[1,2]],"asks":[[3,4]],"ts":12})");
  relay.push(R"({"ev":"depth_delta","sym":"X","first_id":8,"last_id":9,"bids":[[1,0]],"asks":[],"ts":13})");
  relay.push(R"({"ev":"depth_unavailable","sym":"X","reason":"plan","msg":"upgrade","retry_at_ms":99})");
  relay.push(R"({"ev":"error","code":"bad","msg":"worse"})");
  relay.push(
      R"({"ev":"snapshot","ch":"trade","sym":"Y","items":[{"kind":"trade","p":1,"v":1,"ts":1},{"kind":"trade","p":2,"v":1,"ts":2},{"kind":"trade","p":3,"v":1,"ts":3}]})");
  relay.push(R"({"ev":"snapshot","ch":"candle","sym":"Y","tf":"5m","items":[["candle",1,2,0.5,1.5,10,300000]]})");
  relay.push(
      R"({"ev":"snapshot","ch":"trade","sym":"Z","items":[{"kind":"trade","p":1,"v":1,"ts":1},{"kind":"trade","p":1,"v":1,"ts":2},{"kind":"trade","p":1,"v":1}]})");
  relay.push(R"({"ev":"snapshot","ch":"quote","sym":"Y","items":[]})");
  relay.push(R"({"ev":"error","code":"end","msg":""})");
  ASSERT_TRUE(wait_until([&] { return events.of<be::Error>().size() == 2; }));

  const std::vector<BrokerEvent> want{
      be::Connected{"u1", "pro"},
      be::Trade{"X", 1.5, 2, 10, std::nullopt, std::string("okx")},
      be::Candle{"X", "1m", 1, 2, 0.5, 1.5, 3, 60000, true},
      be::Quote{"X", std::nullopt, std::nullopt, 1.6, 11},
      be::DepthSnapshot{"X", {{1, 2}}, {{3, 4}}, 7, 12},
      be::DepthDelta{"X", {{1, 0}}, {}, 8, 9, 13},
      be::DepthUnavailable{"X", "plan", "upgrade", 99},
      be::Error{"bad", "worse"},
      be::Trades{"Y",
                 {be::Trade{"Y", 1, 1, 1, std::nullopt, std::nullopt, true},
                  be::Trade{"Y", 2, 1, 2, std::nullopt, std::nullopt, true},
                  be::Trade{"Y", 3, 1, 3, std::nullopt, std::nullopt, true}}},
      be::Candle{"Y", "5m", 1, 2, 0.5, 1.5, 10, 300000, false},
      be::Error{"end", ""},
  };
  EXPECT_EQ(events.snapshot(), want);
  EXPECT_EQ(relay.connections(), 1u);  // bad frames did not close the connection
}

TEST_F(RelayClientTest, ReconnectResubscribesEveryStreamBeforeQueuedCommands) {
  auto client = start(relay.url());
  broker_send_subscribe(client, BrokerStreamKey::trade("A"));
  broker_send_subscribe(client, BrokerStreamKey::trade("A"));
  broker_send_subscribe(client, BrokerStreamKey::depth("A"));
  broker_send_subscribe(client, BrokerStreamKey::candle("B", "1h"));
  messages(0, 4);

  relay.drop_all();
  ASSERT_TRUE(wait_until([&] { return relay.connections() == 2; }));
  broker_send_subscribe(client, BrokerStreamKey::quote("C"));
  auto second = messages(1, 5);
  ASSERT_EQ(second.size(), 5u);
  EXPECT_NE(second[0].find(R"("op":"auth")"), std::string::npos);
  std::vector<std::string> resub(second.begin() + 1, second.begin() + 4);
  std::sort(resub.begin(), resub.end());
  EXPECT_EQ(resub, (std::vector<std::string>{R"({"op":"subscribe","ch":"candle","sym":"B","tf":"1h"})",
                                             R"({"op":"subscribe","ch":"depth","sym":"A"})",
                                             R"({"op":"subscribe","ch":"trade","sym":"A"})"}));
  EXPECT_EQ(second[4], R"({"op":"subscribe","ch":"quote","sym":"C"})");

  auto gone = events.of<be::Disconnected>();
  ASSERT_EQ(gone.size(), 1u);
  // A cut link is noticed by the read, or by a ping sent before the read has failed.
  EXPECT_TRUE(gone[0].reason == "ws ended" || gone[0].reason.starts_with("ws err: ") || gone[0].reason == "send ping")
      << gone[0].reason;
  auto sleeps = time.recorded();
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 30000), sleeps.end());  // the ping interval...
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 500), sleeps.end());    // ...and a 500 ms back-off
}

TEST_F(RelayClientTest, ServerCloseAndTokenRotation) {
  // Each connection pings once, at its start: a ping sent as the close frame comes in fails
  // before the read has reported the close, and the client then leaves with "send ping".
  BrokerTiming timing = time.timing();
  timing.ping_interval = timing.probe_after = 1h;
  timing.silence_limit = 2h;
  BrokerClientConfig c{relay.url(), "http://127.0.0.1:1", "tok", std::string(kBrokerClientLabel)};
  auto client = broker_client_new(rt, c, events.sink(), timing);
  broker_send_subscribe(client, BrokerStreamKey::trade("A"));
  messages(0, 2);
  ASSERT_TRUE(wait_until([&] { return ping_messages(relay.received(0)) == 1; }));
  relay.close_all(1000);
  ASSERT_TRUE(wait_until([&] { return relay.connections() == 2; }));
  EXPECT_EQ(events.of<be::Disconnected>().at(0).reason, "server close");
  messages(1, 2);

  relay.set_token("tok2");
  broker_rotate_token(client, "tok2");
  EXPECT_EQ(client->token_copy(), "tok2");
  auto third = messages(2, 2);
  EXPECT_EQ(events.of<be::Disconnected>().at(1).reason, "token rotation");
  EXPECT_EQ(third[0], R"({"op":"auth","token":"tok2","protocol":1,"client_label":"korvane-app/native-0.1.0"})");
  EXPECT_EQ(third[1], R"({"op":"subscribe","ch":"trade","sym":"A"})");
  EXPECT_EQ(relay.auth_failures(), 0u);
}

// Time that moves only when the test moves it: a sleep ends once the manual clock passes its
// deadline.
struct ManualTime {
  struct Timer {
    kit::Clock::Mono due;
    std::function<void()> wake;
  };
  struct State {
    std::mutex mu;
    std::vector<Timer> timers;
    std::vector<std::int64_t> started;  // every sleep asked for, in ms
  };
  std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
  std::shared_ptr<State> st = std::make_shared<State>();

  BrokerTiming timing() {
    BrokerTiming t;
    t.clock = clock;
    t.sleep = [clock = clock, st = st](std::chrono::milliseconds d) {
      const auto due = clock->now_mono() + d;
      {
        std::lock_guard lk(st->mu);
        st->started.push_back(d.count());
      }
      return net::wait_for_wake([clock, st, due](std::function<void()> wake) {
        std::lock_guard lk(st->mu);
        if (clock->now_mono() >= due) return false;
        st->timers.push_back({due, std::move(wake)});
        return true;
      });
    };
    return t;
  }
  std::size_t sleeps_of(std::chrono::milliseconds d) {
    std::lock_guard lk(st->mu);
    return static_cast<std::size_t>(std::count(st->started.begin(), st->started.end(), d.count()));
  }
  void advance(std::chrono::milliseconds d) {
    clock->advance(d);
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lk(st->mu);
      const auto now = clock->now_mono();
      for (auto it = st->timers.begin(); it != st->timers.end();) {
        if (it->due <= now) {
          due.push_back(std::move(it->wake));
          it = st->timers.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& w : due) w();
  }
  // One second, once the link watch has woken for it and is waiting again.
  bool tick() {
    const std::size_t watches = sleeps_of(1s);
    advance(1s);
    return wait_until([&] { return sleeps_of(1s) > watches; });
  }
};

// Waits for a websocket ping round trip with the client (it does not count as heard).
bool caught_up(FakeRelayWs& relay) {
  const std::size_t pongs = relay.control_pongs_received();
  relay.ping_all();
  return wait_until([&] { return relay.control_pongs_received() > pongs; });
}

// Waits until the client has read the pong of every ping it has sent so far (at least one): a
// pong read after the test moves the manual clock would count as heard at that later time and
// push the silence limit out. Frames arrive in order, so a frame pushed after the pongs comes
// in after them.
bool heard_every_pong(FakeRelayWs& relay, Events& events) {
  if (!wait_until([&] {
        const std::size_t pings = ping_messages(relay.received(0));
        return pings > 0 && relay.pongs_sent() == pings;
      }))
    return false;
  const std::size_t errors = events.of<be::Error>().size();
  relay.push(R"({"ev":"error","code":"marker","msg":""})");
  return wait_until([&] { return events.of<be::Error>().size() > errors; });
}

// Drives a stalled relay's first connection to the silence limit: ping messages go out at 5 and
// 10 s of silence (the relay still reads them) and the link is dropped at 15 s.
void run_to_silence_limit(ManualTime& mt, FakeRelayWs& relay, Events& events) {
  const std::size_t pings = ping_messages(relay.received(0));
  for (int s = 1; s <= 15; ++s) {
    if (s < 15)
      ASSERT_TRUE(mt.tick()) << s;
    else
      mt.advance(1s);
    if (s == 5 || s == 10)
      ASSERT_TRUE(wait_until([&] { return ping_messages(relay.received(0)) == pings + s / 5; })) << s;
  }
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Disconnected>().empty(); }));
  EXPECT_EQ(events.of<be::Disconnected>()[0].reason, "ws err: nothing received for 15 s");
  ASSERT_TRUE(wait_until([&] { return mt.sleeps_of(500ms) == 1; }));  // the back-off has begun
}

// A relay that stops reading (its socket frozen, nothing answered) is dropped at the silence
// limit and replaced.
TEST_F(RelayClientTest, FrozenConnectionIsDroppedAndReplaced) {
  ManualTime mt;
  BrokerClientConfig c{relay.url(), "http://127.0.0.1:1", "tok", std::string(kBrokerClientLabel)};
  auto client = broker_client_new(rt, c, events.sink(), mt.timing());
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Connected>().empty() && mt.sleeps_of(1s) > 0; }));
  ASSERT_TRUE(heard_every_pong(relay, events));

  relay.freeze_all();
  broker_send_subscribe(client, BrokerStreamKey::trade("A"));  // the frozen side reads this, then nothing
  for (int s = 1; s < 15; ++s) ASSERT_TRUE(mt.tick()) << s;
  mt.advance(1s);
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Disconnected>().empty(); }));
  const std::string reason = events.of<be::Disconnected>()[0].reason;
  EXPECT_TRUE(reason.starts_with("ws err: ")) << reason;
  ASSERT_TRUE(wait_until([&] { return mt.sleeps_of(500ms) == 1; }));  // the back-off has begun
  mt.advance(500ms);
  ASSERT_TRUE(wait_until([&] { return relay.connections() >= 2; }));
}

// A quiet relay that answers ping messages stays connected; one whose stream stops while its
// socket lives (websocket pings still answered) is dropped at the silence limit, its books are
// staled at once, and the next connection subscribes again.
TEST_F(RelayClientTest, StalledStreamIsDroppedThoughControlPingsAreAnswered) {
  ManualTime mt;
  BrokerRouter router;
  auto live = feed::live_targets_new();
  router.routes->insert("A", BrokerRoute{live.trade_ring, live.latest_quote, live.trade_tape, live.order_book});
  auto route = broker_event_sink(router);
  std::mutex mu;
  std::optional<std::int64_t> lost_at_ms;
  bool stale_when_lost = false;
  auto sink = [&, record = events.sink()](BrokerEvent e) {
    route(e);
    if (std::holds_alternative<be::Disconnected>(e)) {
      std::lock_guard lk(mu);
      if (!lost_at_ms) {
        lost_at_ms = mt.clock->now_unix_ms();
        stale_when_lost = broker_depth_stale(router, "A");
      }
    }
    record(std::move(e));
  };
  BrokerClientConfig c{relay.url(), "http://127.0.0.1:1", "tok", std::string(kBrokerClientLabel)};
  // The sink refers to the locals above: the client's thread is joined before they go.
  net::Runtime one_thread{1};
  auto client = broker_client_new(one_thread, c, sink, mt.timing());
  broker_send_subscribe(client, BrokerStreamKey::depth("A"));
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Connected>().empty() && mt.sleeps_of(1s) > 0; }));

  // A minute without data: the relay's pong frames keep the link. Time moves on only once
  // every ping so far has its pong on the wire. The relay's count of pings lags what the client
  // has sent while a ping waits unread in the relay's socket (on a loaded machine for many
  // ticks, which then reach the silence limit), so a websocket ping round trip comes first:
  // the client answers it after the messages it sent before, which the relay then has read.
  auto tick_answered = [&] {
    return mt.tick() && caught_up(relay) &&
           wait_until([&] { return relay.pongs_sent() == ping_messages(relay.received(0)); });
  };
  for (int s = 1; s <= 60; ++s) ASSERT_TRUE(tick_answered()) << s;
  const std::size_t pings = ping_messages(relay.received(0));
  EXPECT_GE(pings, 8u);
  ASSERT_TRUE(tick_answered());  // a probe after the minute shows the link still up
  for (int s = 0; s < 6; ++s) ASSERT_TRUE(tick_answered());
  ASSERT_TRUE(wait_until([&] { return ping_messages(relay.received(0)) > pings; }));
  EXPECT_EQ(relay.connections(), 1u);
  EXPECT_TRUE(events.of<be::Disconnected>().empty());

  relay.push(R"({"ev":"depth_snapshot","sym":"A","last_id":5,"bids":[[100,1]],"asks":[[101,1]],"ts":1})");
  ASSERT_TRUE(wait_until([&] { return live.order_book->get().last_update_id == 5u; }));
  EXPECT_FALSE(broker_depth_stale(router, "A"));
  const std::int64_t stalled_at = mt.clock->now_unix_ms();
  relay.stall_all();
  run_to_silence_limit(mt, relay, events);
  {
    std::lock_guard lk(mu);
    ASSERT_TRUE(lost_at_ms);
    EXPECT_LE(*lost_at_ms - stalled_at, 15000);
    EXPECT_TRUE(stale_when_lost);
  }
  mt.advance(500ms);  // the back-off
  auto second = messages(1, 2);
  EXPECT_EQ(second[1], R"({"op":"subscribe","ch":"depth","sym":"A"})");
}

std::string agg_rows(const std::vector<market::Trade>& trades, std::int64_t from, std::int64_t to) {
  std::string body = "[";
  std::uint64_t id = 0;
  for (const auto& t : trades) {
    ++id;
    if (t.time < from || t.time > to) continue;
    if (body.size() > 1) body += ",";
    body += fmt::format(R"({{"a":{},"p":"{}","q":"{}","m":{},"T":{}}})", id, t.price, t.size,
                        t.side == market::kTradeSideSell ? "true" : "false", t.time);
  }
  return body + "]";
}

std::string relay_trade(const market::Trade& t) {
  return fmt::format(R"({{"ev":"trade","sym":"BTCUSDT","p":{},"v":{},"ts":{},"is_buy":{}}})", t.price, t.size, t.time,
                     t.side == market::kTradeSideBuy ? "true" : "false");
}

// After a stall the tape holds every trade of the market once, in time order: those before the
// stall, those the stalled link never delivered (from the relay's REST trades), those the next
// connection's snapshot repeats, and the live ones after it.
TEST_F(RelayClientTest, TradesOfAStallReachTheTapeOnceInOrder) {
  ManualTime mt;
  const std::int64_t t0 = mt.clock->now_unix_ms();
  std::vector<market::Trade> market;
  for (int i = -3; i <= 17; ++i)
    market.push_back(market::Trade{t0 + i * 1000, 100.0f + static_cast<float>(i + 3) * 0.5f, 1.0f + (i & 1),
                                   (i % 3 == 0) ? market::kTradeSideSell : market::kTradeSideBuy});
  market.push_back(market::Trade{t0 + 6000, 103.0f, 2.0f, market::kTradeSideBuy});  // two at one time
  std::stable_sort(market.begin(), market.end(), [](const auto& a, const auto& b) { return a.time < b.time; });

  testing::FakeRelayRest rest("tok");
  // Holds the REST answer back until the test lets it go (and always before the double stops).
  struct Release {
    std::promise<void> p;
    bool done = false;
    void go() {
      if (!std::exchange(done, true)) p.set_value();
    }
    ~Release() { go(); }
  } release;
  std::shared_future<void> released = release.p.get_future().share();
  rest.get("/v1/agg_trades", [&, released](const testing::RecordedRequest& r) {
    released.wait();
    return testing::Reply::json(
        agg_rows(market, std::stoll(r.param("startTime").value_or("0")), std::stoll(r.param("endTime").value_or("0"))));
  });
  feed::set_broker_rest_config(feed::BrokerRestConfig::make(rest.base_url(), "tok"));
  struct Clear {
    ~Clear() { feed::clear_broker_rest_config(); }
  } clear;

  BrokerRouter router;
  router.clock = mt.clock;
  auto live = feed::live_targets_new();
  broker_route_insert(router, "BTCUSDT", BrokerRoute{live.trade_ring, live.latest_quote, live.trade_tape, nullptr});
  BrokerClientConfig c{relay.url(), rest.base_url(), "tok", std::string(kBrokerClientLabel)};
  auto client = broker_client_new(
      rt, c,
      [&, route = broker_event_sink(router), record = events.sink()](BrokerEvent e) {
        route(e);
        record(std::move(e));
      },
      mt.timing());
  broker_router_attach(router, client);
  broker_send_subscribe(client, BrokerStreamKey::trade("BTCUSDT"));
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Connected>().empty() && mt.sleeps_of(1s) > 0; }));
  auto tape_size = [&] { return live.trade_tape->read([](const feed::TradeTape& t) { return t.trades.size(); }); };

  // Before the stall: the trades up to t0.
  std::size_t i = 0;
  for (; market[i].time <= t0; ++i) relay.push(relay_trade(market[i]));
  ASSERT_TRUE(wait_until([&] { return tape_size() == i; }));
  relay.stall_all();
  for (std::size_t j = i; market[j].time <= t0 + 14000; ++j) relay.push(relay_trade(market[j]));  // lost
  run_to_silence_limit(mt, relay, events);
  mt.advance(500ms);
  ASSERT_TRUE(wait_until([&] { return events.of<be::Connected>().size() == 2; }));

  // The new connection's snapshot repeats the last three seconds, then the stream goes on.
  std::string snapshot = R"({"ev":"snapshot","ch":"trade","sym":"BTCUSDT","items":[)";
  std::size_t held = i;
  for (const auto& t : market) {
    if (t.time < t0 + 13000 || t.time > t0 + 15000) continue;
    if (snapshot.back() != '[') snapshot += ",";
    snapshot += fmt::format(R"({{"kind":"trade","p":{},"v":{},"ts":{},"is_buy":{}}})", t.price, t.size, t.time,
                            t.side == market::kTradeSideBuy ? "true" : "false");
    ++held;
  }
  relay.push(snapshot + "]}");
  for (const auto& t : market)
    if (t.time > t0 + 15000) {
      relay.push(relay_trade(t));
      ++held;
    }
  ASSERT_TRUE(wait_until([&] { return tape_size() == held; }));
  release.go();
  ASSERT_TRUE(wait_until([&] { return tape_size() == market.size(); }));
  ASSERT_TRUE(wait_until([&] { return rest.server().count("/v1/agg_trades") == 1; }));
  const auto req = rest.server().requests().back();
  EXPECT_EQ(req.param("startTime"), std::to_string(t0));
  EXPECT_EQ(req.param("symbol"), "BTCUSDT");

  // A late repeat of the span adds nothing.
  relay.push(snapshot + "]}");
  relay.push(relay_trade(market::Trade{t0 + 20000, 111.0f, 1.0f, market::kTradeSideBuy}));
  ASSERT_TRUE(wait_until([&] { return tape_size() == market.size() + 1; }));

  std::vector<market::Trade> got;
  live.trade_tape->read([&](const feed::TradeTape& t) {
    for (auto it = t.trades.rbegin(); it != t.trades.rend(); ++it)
      got.push_back(
          market::Trade{it->time_ms, it->price, it->size, it->is_buy ? market::kTradeSideBuy : market::kTradeSideSell});
  });
  ASSERT_EQ(got.size(), market.size() + 1);
  got.pop_back();
  // Trades of one time may come in either order.
  auto by_time = [](const auto& a, const auto& b) {
    return std::tie(a.time, a.price, a.size, a.side) < std::tie(b.time, b.price, b.size, b.side);
  };
  for (std::size_t k = 1; k < got.size(); ++k) EXPECT_LE(got[k - 1].time, got[k].time) << k;
  std::sort(got.begin(), got.end(), by_time);
  std::sort(market.begin(), market.end(), by_time);
  EXPECT_EQ(got, market);
}

TEST_F(RelayClientTest, BackOffDoublesUpToThirtySeconds) {
  // A port held bound but not listening: every connect is refused, and no server of another
  // test (in this process or one running beside it) can be given the port meanwhile.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket held(io, boost::asio::ip::tcp::v4());
  held.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
  const int port = held.local_endpoint().port();
  auto client = start("ws://127.0.0.1:" + std::to_string(port) + "/ws");
  ASSERT_TRUE(wait_until([&] { return time.recorded().size() >= 8; }));
  auto sleeps = time.recorded();
  sleeps.resize(8);
  EXPECT_EQ(sleeps, (std::vector<std::int64_t>{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000}));
  for (const auto& d : events.of<be::Disconnected>()) EXPECT_TRUE(d.reason.starts_with("connect: ")) << d.reason;
}

TEST_F(RelayClientTest, RefusedTokenBacksOffToTheMaximumAndLogsOnce) {
  auto text = std::make_shared<std::ostringstream>();
  auto logger = kit::logger("korvane::broker_client");
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*text);
  sink->set_pattern("%l %v");
  logger->sinks().push_back(sink);
  struct Restore {
    std::shared_ptr<spdlog::logger> l;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> s;
    ~Restore() { std::erase(l->sinks(), s); }
  } restore{logger, sink};

  BrokerTiming timing = time.timing();
  timing.ping_interval = 20000ms;  // told apart from the back-off waits
  BrokerClientConfig c{relay.url(), "http://127.0.0.1:1", "bad", std::string(kBrokerClientLabel)};
  auto client = broker_client_new(rt, c, events.sink(), timing);
  auto backoff_waits = [&] {
    std::vector<std::int64_t> out;
    for (auto d : time.recorded())
      if (d != 20000 && d != 1000) out.push_back(d);  // neither ping nor watch intervals
    return out;
  };
  ASSERT_TRUE(wait_until([&] { return backoff_waits().size() >= 3; }));
  const auto backoffs = backoff_waits();
  EXPECT_GE(relay.auth_failures(), 3u);
  for (auto d : backoffs) EXPECT_EQ(d, 30000);
  EXPECT_FALSE(events.of<be::Error>().empty());
  EXPECT_TRUE(events.of<be::Connected>().empty());
  logger->flush();
  const std::string log = text->str();
  std::size_t errors = 0;
  for (std::size_t at = log.find("error "); at != std::string::npos; at = log.find("error ", at + 1)) ++errors;
  EXPECT_EQ(errors, 1u) << log;
  EXPECT_NE(log.find("refused the access token"), std::string::npos) << log;
  EXPECT_EQ(log.find("bad"), std::string::npos) << log;  // the token itself never

  // Once the relay takes the token, its welcome resets the back-off.
  relay.set_token("bad");
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Connected>().empty(); }));
  const std::size_t before = time.recorded().size();
  relay.drop_all();
  ASSERT_TRUE(wait_until([&] {
    auto all = time.recorded();
    return std::find(all.begin() + before, all.end(), 500) != all.end();
  }));
}

TEST_F(RelayClientTest, RefusedUpgradeIsAConnectFailure) {
  relay.refuse(true);
  auto client = start(relay.url());
  ASSERT_TRUE(wait_until([&] { return events.of<be::Disconnected>().size() >= 2; }));
  EXPECT_TRUE(events.of<be::Disconnected>()[0].reason.starts_with("connect: "));
  relay.refuse(false);
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Connected>().empty(); }));
}

TEST_F(RelayClientTest, DroppingTheLastHandleEndsTheTaskQuietly) {
  auto client = start(relay.url());
  ASSERT_TRUE(wait_until([&] { return !events.of<be::Connected>().empty(); }));
  client.reset();
  ASSERT_TRUE(wait_until([&] { return relay.open_connections() == 0; }));
  ASSERT_TRUE(wait_until([&] { return events.sink_held.expired(); }));
  EXPECT_EQ(relay.connections(), 1u);
  EXPECT_TRUE(events.of<be::Disconnected>().empty());
}

TEST_F(RelayClientTest, RoutedSymbolGoesLiveEndToEnd) {
  BrokerRouter router;
  auto live = feed::live_targets_new();
  router.routes->insert("BTCUSDT", BrokerRoute{live.trade_ring, live.latest_quote, live.trade_tape, live.order_book});
  BrokerClientConfig c{relay.url(), "http://127.0.0.1:1", "tok", std::string(kBrokerClientLabel)};
  auto client = broker_client_new(rt, c, broker_event_sink(router), time.timing());
  broker_router_attach(router, client);
  broker_send_subscribe(client, BrokerStreamKey::trade("BTCUSDT"));
  broker_send_subscribe(client, BrokerStreamKey::depth("BTCUSDT"));
  messages(0, 3);
  ASSERT_TRUE(wait_until([&] { return router.connected->load(); }));

  relay.push(R"({"ev":"snapshot","ch":"depth","sym":"BTCUSDT","items":[["depth_snapshot",5,[[100,1]],[[101,2]],1]]})");
  relay.push(R"({"ev":"trade","sym":"BTCUSDT","p":100.5,"v":0.25,"ts":1700000000000,"is_buy":false})");
  ASSERT_TRUE(wait_until([&] { return market::trade_ring_len(*live.trade_ring) == 1; }));
  market::Trade t;
  ASSERT_TRUE(market::trade_ring_try_pop(*live.trade_ring, t));
  EXPECT_EQ(t, (market::Trade{1700000000000, 100.5f, 0.25f, market::kTradeSideSell}));
  { EXPECT_EQ(live.order_book->get().last_update_id, 5u); }

  // A lost delta makes the client ask the relay for the depth stream again.
  relay.push(R"({"ev":"depth_delta","sym":"BTCUSDT","first_id":9,"last_id":9,"bids":[],"asks":[],"ts":2})");
  auto msgs = messages(0, 4);
  EXPECT_EQ(msgs[3], R"({"op":"subscribe","ch":"depth","sym":"BTCUSDT"})");
}

TEST(RelayClientUrls, TokenTravelsOnlyOverTlsOrLoopback) {
  struct Case {
    const char* url;
    bool ok;
  };
  for (auto [url, ok] :
       {Case{"wss://relay.example/ws", true}, Case{"ws://127.0.0.1:9000/ws", true}, Case{"ws://localhost/ws", true},
        Case{"ws://[::1]:80/ws", true}, Case{"ws://relay.example/ws", false}, Case{"ws://10.0.0.2/ws", false},
        Case{"ws://127.0.0.1.evil.example/ws", false}, Case{"http://127.0.0.1/ws", true},
        Case{"https://relay.example/", true}, Case{"http://relay.example/", false}, Case{"ftp://127.0.0.1/", false}})
    EXPECT_EQ(broker_url_may_carry_token(url), ok) << url;
}

TEST(RelayClientConfig, FromEnvironment) {
  ::setenv(kBrokerUrlEnv, "  ", 1);
  EXPECT_FALSE(broker_client_config_from_env(""));
  ::setenv(kBrokerUrlEnv, "ws://127.0.0.1:1/ws", 1);
  ::setenv(kBrokerRestEnv, "http://127.0.0.1:2//", 1);
  ::setenv(kBrokerTokenEnv, "envtok", 1);
  auto c = broker_client_config_from_env("");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ws_url, "ws://127.0.0.1:1/ws");
  EXPECT_EQ(c->rest_url, "http://127.0.0.1:2");
  EXPECT_EQ(c->token, "envtok");
  EXPECT_EQ(c->client_label, std::string(kBrokerClientLabel));
  EXPECT_EQ(broker_client_config_from_env("session")->token, "session");
  ::unsetenv(kBrokerUrlEnv);
  ::unsetenv(kBrokerRestEnv);
  ::unsetenv(kBrokerTokenEnv);
  EXPECT_EQ(broker_client_config_from_env("")->ws_url, kDefaultBrokerWsUrl);
}

}  // namespace
}  // namespace korvane::relay
