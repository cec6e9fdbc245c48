/*
 * Checks the realtime client at two levels: first the functions that build and decode frames,
 * called directly with no socket, then the connection task talking to a local double over TLS.
 * Both levels deliver events into the same kind of locked collector, which also reveals when the
 * task has let go of its callback. The connection tests set up any refusals before spawning the
 * task, then wait for a condition instead of a fixed time. Back-off pauses are recorded and
 * shortened, so long waits can be compared without being lived through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "korvane-app/auth/realtime.h"
#include "korvane-app/auth/realtime_task.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/json_reader.h"
#include "testing/realtime_double.h"
#include "testing/wait.h"

namespace korvane::auth::test {
namespace {

constexpr const char* kUser = "5b1f2c3d-1111-4222-8333-944455556666";

// Gathers events from the callback, which can run on a runtime thread while the test thread reads,
// so access to the list goes through the mutex. The callback holds a plain pointer to this object,
// which must therefore outlive whoever holds the callback.
struct Collected {
  std::mutex mu;
  std::vector<RealtimeEvent> events;
  // Expires once the task holding the sink has ended.
  std::weak_ptr<const std::function<void(RealtimeEvent)>> handed_out;
  // Keeps just a weak reference to the callback it hands out, so the receiver's copies alone
  // decide how long it lives. Calling this again makes task_ended() follow the newest callback.
  RealtimeEventFn fn() {
    auto f = std::make_shared<const std::function<void(RealtimeEvent)>>([this](RealtimeEvent e) {
      std::lock_guard lk(mu);
      events.push_back(std::move(e));
    });
    handed_out = f;
    return f;
  }
  // Meaningful only after fn() has been called: an unset weak pointer counts as expired, so this
  // returns true before then as well.
  bool task_ended() const { return handed_out.expired(); }
  // Empties the list under the same lock, so no event is lost or seen twice between two calls.
  std::vector<RealtimeEvent> take() {
    std::lock_guard lk(mu);
    return std::exchange(events, {});
  }
  // Leaves the events in place, so it can be polled inside a wait and still be followed by take().
  template <class T>
  std::size_t count() {
    std::lock_guard lk(mu);
    return std::count_if(events.begin(), events.end(), [](const auto& e) { return std::holds_alternative<T>(e); });
  }
};

// Builds a change frame as the server would send it. The two records are pasted in as raw JSON, so
// the default is the JSON value null, not a string. An empty topic_table makes the topic follow
// the table; passing "alerts" with topic_table "orders" gives a frame about alerts on the topic
// realtime:public:orders.
std::string rt_frame(std::string_view table, std::string_view type, std::string_view record,
                     std::string_view old_record = "null", std::string_view topic_table = {}) {
  return fmt::format(
      R"({{"event":"postgres_changes","payload":{{"data":{{"table":"{}","type":"{}","record":{},"old_record":{}}}}},"ref":null,"topic":"realtime:public:{}"}})",
      table, type, record, old_record, topic_table.empty() ? table : topic_table);
}

TEST(RealtimeProtocol, UrlJoinAndHeartbeatFrames) {
  // Both trailing slashes must go, or the path would begin with empty segments.
  EXPECT_EQ(realtime_ws_url("https://abc.example.co//", "KEY"),
            "wss://abc.example.co/realtime/v1/websocket?apikey=KEY&vsn=1.0.0");
  // A scheme entered twice collapses to one, while the port and the base path are kept.
  EXPECT_EQ(realtime_ws_url("https://https://h:8443/base/", "k"),
            "wss://h:8443/base/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  // A local plain-http backend keeps a plain websocket.
  EXPECT_EQ(realtime_ws_url("http://127.0.0.1:54321/", "k"),
            "ws://127.0.0.1:54321/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  EXPECT_EQ(realtime_ws_url("http://[::1]:8080", "k"), "ws://[::1]:8080/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  // The comparison is on exact text, so key order matters too. The token contains a quote to prove
  // that it is escaped, and the ref is sent as the string "7", not as a number.
  EXPECT_EQ(
      build_phx_join("alert_fires", "u1", "tok\"en", 7),
      R"({"event":"phx_join","payload":{"access_token":"tok\"en","config":{"broadcast":{"ack":false,"self":false},)"
      R"("postgres_changes":[{"event":"*","filter":"user_id=eq.u1","schema":"public","table":"alert_fires"}],)"
      R"("presence":{"key":""}}},"ref":"7","topic":"realtime:public:alert_fires"})");
  EXPECT_EQ(build_heartbeat(1), R"({"event":"heartbeat","payload":{},"ref":"hb-1","topic":"phoenix"})");
}

TEST(RealtimeProtocol, DispatchTurnsFramesIntoEventsOfTheSignedInUser) {
  // The id here is not a UUID, and the upsert cases still pass, because an upsert carries the
  // record as it came. A delete has to parse its id, so a malformed one yields no event.
  const std::string own = fmt::format(R"({{"id":"0123456789abcdef","user_id":"{}","status":"New"}})", kUser);
  // Holds an id and no user_id, which is what PostgreSQL supplies for a deleted row when the
  // replica identity is the primary key. Deletes must therefore be accepted without an owner,
  // though one that names a different user is dropped.
  const std::string del_old = R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8"})";
  struct Case {
    std::string name, frame;
    int index;  // expected variant, -1: nothing
  };
  // The numbers are positions in the event variant, so reordering its alternatives breaks this
  // table. Two cases show how topic and table interact: an alerts row on the orders topic gives
  // the alert event, 7, because the data names the table, while an orders row on the unknown topic
  // "secrets" gives nothing.
  const std::vector<Case> cases = {
      {"order insert", rt_frame("orders", "INSERT", own), 0},
      {"order delete", rt_frame("orders", "DELETE", "null", del_old), 1},
      {"position update", rt_frame("positions", "UPDATE", own), 2},
      {"closed trade insert", rt_frame("closed_trades", "INSERT", own), 4},
      {"account update", rt_frame("accounts", "UPDATE", own), 5},
      {"account insert ignored", rt_frame("accounts", "INSERT", own), -1},
      {"closed trade delete ignored", rt_frame("closed_trades", "DELETE", "null", del_old), -1},
      {"lower-case type ignored", rt_frame("orders", "insert", own), -1},
      {"table from data, not topic", rt_frame("alerts", "INSERT", own, "null", "orders"), 7},
      {"alert delete", rt_frame("alerts", "DELETE", "null", del_old), 8},
      {"alert fire", rt_frame("alert_fires", "INSERT", own), 9},
      {"settings", rt_frame("user_settings", "UPDATE", own), 10},
      {"template delete braced id",
       rt_frame("chart_templates", "DELETE", "null", R"({"id":"{67e55044-10b1-426f-9247-bb680e5fe0c8}"})"), 12},
      {"delete with a non-uuid id", rt_frame("orders", "DELETE", "null", R"({"id":"abc"})"), -1},
      {"unknown topic", rt_frame("orders", "INSERT", own, "null", "secrets"), -1},
      {"join reply", R"({"event":"phx_reply","payload":{"status":"error"},"ref":"1","topic":"realtime:public:orders"})",
       -1},
      {"not an object", "[1,2]", -1},
      {"not json", "{", -1},
      {"foreign user", rt_frame("orders", "INSERT", R"({"id":"x","user_id":"someone-else"})"), -1},
      {"user id differing in case",
       rt_frame("orders", "INSERT", fmt::format(R"({{"user_id":"{}"}})", "5B1F2C3D-1111-4222-8333-944455556666")), -1},
      // A row must name the signed-in user: a null user_id does not pass, whatever the old record says.
      {"null user id, old names another",
       rt_frame("orders", "UPDATE", R"({"id":"x","user_id":null})", R"({"user_id":"other"})"), -1},
      {"upsert without user id", rt_frame("orders", "UPDATE", R"({"id":"x"})"), -1},
      {"delete naming another user",
       rt_frame("orders", "DELETE", "null", R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","user_id":"other"})"), -1},
  };
  for (const auto& c : cases) {
    // A fresh collector for each case keeps one case's events from being counted in the next.
    // Dispatch delivers before it returns, so the events can be taken straight away.
    Collected got;
    dispatch_realtime_frame(c.frame, kUser, got.fn());
    auto events = got.take();
    if (c.index < 0) {
      EXPECT_TRUE(events.empty()) << c.name;
    } else {
      ASSERT_EQ(events.size(), 1u) << c.name;
      EXPECT_EQ(static_cast<int>(events[0].index()), c.index) << c.name;
    }
  }
  // The record travels whole; a delete carries the old record's id.
  Collected got;
  dispatch_realtime_frame(rt_frame("orders", "INSERT", own), kUser, got.fn());
  auto ev = got.take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(std::get<realtime_event::OrderUpsert>(ev[0]).record.find("status")->as_string(), "New");
  // The collector is reused here. The earlier take() emptied it, so a size of one again means that
  // this frame alone produced the event.
  dispatch_realtime_frame(rt_frame("positions", "DELETE", "null", del_old), kUser, got.fn());
  ev = got.take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(std::get<realtime_event::PositionDelete>(ev[0]).id.to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
}

TEST(RealtimeProtocol, LogLinesNameShortIdsAndForeignRows) {
  LogCapture log("korvane_app::auth::realtime");
  Collected got;
  // The logged id is cut to its first eight characters, and the quantity 1.0 is printed as 1.
  dispatch_realtime_frame(
      rt_frame("positions", "UPDATE",
               fmt::format(R"({{"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","user_id":"{}","quantity":1.0}})", kUser)),
      kUser, got.fn());
  EXPECT_TRUE(log.any_contains("realtime IN: position UPDATE id=67e55044 qty=1"));
  dispatch_realtime_frame(rt_frame("orders", "INSERT", R"({"id":"ab","user_id":"intruder"})"), kUser, got.fn());
  EXPECT_TRUE(log.any_contains(fmt::format("realtime: dropping foreign row (expected user {}, got intruder)", kUser)));
  // A foreign row must be dropped before the line that reports an incoming order, so its id does
  // not show up as received.
  EXPECT_FALSE(log.any_contains("realtime IN: order INSERT id=ab"));
  dispatch_realtime_frame(rt_frame("accounts", "INSERT", "{}"), kUser, got.fn());
  EXPECT_TRUE(log.any_contains("realtime: ignoring (accounts, INSERT)"));
}

// The connection task against the realtime double over TLS.
struct RealtimeRig {
  // Member order matters: the certificate variable and the server are both built from this CA, so
  // it comes first. Destruction runs the other way, which would remove the collector before the
  // runtime whose tasks use it; the destructor deals with that.
  testing::TestCa ca;
  // Puts the test CA's file in the variable OpenSSL reads for trusted certificates. It has to be
  // set before the task connects, or the double's certificate would not verify.
  ScopedEnv cert{"SSL_CERT_FILE", ca.ca_file()};
  testing::RealtimeDouble server{ca};
  net::Runtime rt{2};
  Collected events;
  // Shared with the task, so a test can replace the token during a run and see the next join use
  // it.
  std::shared_ptr<RealtimeToken> token = std::make_shared<RealtimeToken>("token-1");
  // Optional so that a test can drop the handle early, which must stop the task just as an
  // explicit stop() does.
  std::optional<RealtimeStop> stop{std::in_place};
  std::mutex pause_mu;
  std::vector<std::chrono::milliseconds> pauses;

  // Short waits (heartbeats) pass for real; back-off pauses are recorded and pass at once.
  RealtimeTiming timing() {
    RealtimeTiming t;
    t.heartbeat = std::chrono::milliseconds(40);
    // One second separates the two kinds of wait. The 40 ms heartbeat falls below it and runs for
    // real; a 16 s back-off is recorded as 16 s but lasts 2 ms. The lock is released before the
    // sleep is created, so it is not held during the wait.
    t.sleep = [this](std::chrono::milliseconds d) -> net::Task<void> {
      if (d >= std::chrono::seconds(1)) {
        std::lock_guard lk(pause_mu);
        pauses.push_back(d);
        d = std::chrono::milliseconds(2);
      }
      return net::sleep_for(d);
    };
    return t;
  }
  // Call it after any refusals are set on the server, since the task may connect at once. The stop
  // handle must still be present, because its state is passed to the task.
  void start() {
    spawn_realtime_task(
        rt, RealtimeInputs{server.base_url(), "anon-key", kUser, token, events.fn(), stop->state(), timing()});
  }
  std::vector<std::chrono::milliseconds> pauses_seen() {
    std::lock_guard lk(pause_mu);
    return pauses;
  }
  // Signals the stop first, then shuts down the runtime while the other members are still alive,
  // because the sleep function and the callback both point into this object.
  ~RealtimeRig() {
    stop.reset();
    rt.shutdown(std::chrono::milliseconds(500));
  }
};

TEST(RealtimeConnection, JoinsNineTablesHeartbeatsAndDeliversRows) {
  RealtimeRig rig;
  rig.start();
  // One Subscribed event stands for the whole connection, not for a single table, and by then the
  // nine joins must be on record.
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.events.count<realtime_event::Subscribed>() == 1; }));
  const auto joins = rig.server.joins();
  ASSERT_EQ(joins.size(), 9u);
  for (std::size_t i = 0; i < joins.size(); ++i) {
    EXPECT_EQ(joins[i].topic, fmt::format("realtime:public:{}", kRealtimeTables[i]));
    EXPECT_EQ(joins[i].table, kRealtimeTables[i]);
    EXPECT_EQ(joins[i].ref, std::to_string(i + 1));
    EXPECT_EQ(joins[i].filter, fmt::format("user_id=eq.{}", kUser));
    EXPECT_EQ(joins[i].access_token, "token-1");
  }
  EXPECT_EQ(rig.server.targets().at(0), "/realtime/v1/websocket?apikey=anon-key&vsn=1.0.0");
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.server.heartbeats().size() >= 2; }));
  EXPECT_EQ(rig.server.heartbeats()[0], "hb-1");
  EXPECT_EQ(rig.server.heartbeats()[1], "hb-2");

  // Both changes are order inserts, but just the first names the signed-in user, so one event is
  // expected.
  rig.server.push_change("orders", "INSERT", kUser, fmt::format(R"({{"id":"o1","user_id":"{}"}})", kUser));
  rig.server.push_change("orders", "INSERT", "other-user", R"({"id":"o2","user_id":"other-user"})");
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.events.count<realtime_event::OrderUpsert>() == 1; }));

  // Stop during a live connection: one Disconnected, the socket closed, no reconnect.
  rig.stop->stop();
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.events.count<realtime_event::Disconnected>() == 1; }));
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.server.open_connections() == 0; }));
  // Once the callback has been released no further event can arrive, so the two counts below are
  // final rather than a passing state.
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.events.task_ended(); }));
  EXPECT_EQ(rig.server.connections(), 1u);
  EXPECT_EQ(rig.events.count<realtime_event::Disconnected>(), 1u);
}

TEST(RealtimeConnection, RejoinsWithTheCurrentTokenAfterTheServerCloses) {
  RealtimeRig rig;
  rig.start();
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.events.count<realtime_event::Subscribed>() == 1; }));
  // The new token is stored before the connections are closed. In the other order the task could
  // rejoin first and send the old one.
  rig.token->set("token-2");  // a refresh
  rig.server.close_all();
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.events.count<realtime_event::Subscribed>() == 2; }));
  const auto joins = rig.server.joins();
  // Nine joins for each of two connections make 18, so index 9 is the first join after the
  // reconnect. Its ref is "1" again because numbering restarts with the connection.
  ASSERT_EQ(joins.size(), 18u);
  EXPECT_EQ(joins[9].connection, 2u);
  EXPECT_EQ(joins[9].ref, "1");
  EXPECT_EQ(joins[9].access_token, "token-2");
  EXPECT_EQ(rig.events.count<realtime_event::Disconnected>(), 1u);
  // Every handshake resets the back-off.
  EXPECT_EQ(rig.pauses_seen(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
}

TEST(RealtimeConnection, BacksOffOnRefusedConnectionsAndRefusedJoins) {
  {
    RealtimeRig rig;
    rig.server.refuse_connections(true);
    LogCapture log("korvane_app::auth::realtime");
    rig.start();
    ASSERT_TRUE(rig.server.wait_until([&] { return rig.pauses_seen().size() >= 7; }));
    const auto p = rig.pauses_seen();
    // The pause doubles from 1 s; after 16 s it would be 32 s, but the ceiling holds it at 30 s
    // from then on.
    const std::vector<std::chrono::milliseconds> want = {
        std::chrono::seconds(1),  std::chrono::seconds(2),  std::chrono::seconds(4), std::chrono::seconds(8),
        std::chrono::seconds(16), std::chrono::seconds(30), std::chrono::seconds(30)};
    // The task keeps retrying while the test looks on, so the copy may hold more than seven pauses
    // and just the first seven are compared.
    EXPECT_EQ(std::vector(p.begin(), p.begin() + 7), want);
    // Disconnected reports the loss of a connection that was made; failed attempts to connect do
    // not produce it.
    EXPECT_EQ(rig.events.count<realtime_event::Disconnected>(), 0u);
    EXPECT_TRUE(log.any_contains("realtime: connect failed: "));
  }
  {
    // A refused join is a lost channel: never Subscribed, and the pauses keep growing.
    RealtimeRig rig;
    // Here the connection succeeds and the join is turned down. Pauses of 1, 2 and 4 s show that
    // merely reaching the server does not start the back-off again.
    rig.server.refuse_token("token-1");
    rig.start();
    ASSERT_TRUE(rig.server.wait_until([&] { return rig.pauses_seen().size() >= 3; }));
    const auto p = rig.pauses_seen();
    EXPECT_EQ(p[0], std::chrono::seconds(1));
    EXPECT_EQ(p[1], std::chrono::seconds(2));
    EXPECT_EQ(p[2], std::chrono::seconds(4));
    EXPECT_EQ(rig.events.count<realtime_event::Subscribed>(), 0u);
    // take() empties the collector, so it has to come after the count above.
    auto events = rig.events.take();
    ASSERT_FALSE(events.empty());
    const auto& d = std::get<realtime_event::Disconnected>(events[0]);
    EXPECT_NE(d.reason.find("join refused"), std::string::npos) << d.reason;
  }
}

TEST(RealtimeConnection, StopWhilePausedEndsWithoutEvents) {
  RealtimeRig rig;
  rig.server.refuse_connections(true);
  // The back-off outlasts the test: only the stop can end the pause.
  auto pausing = std::make_shared<std::atomic<bool>>(false);
  auto t = rig.timing();
  // Replaces the sleep but keeps the rig's short heartbeat. The flag is captured by shared pointer
  // because the task may still hold this function when the test's own locals are gone; the rig,
  // declared first, is destroyed last.
  t.sleep = [pausing](std::chrono::milliseconds d) {
    if (d < std::chrono::seconds(1)) return net::sleep_for(d);
    pausing->store(true);
    return net::sleep_for(korvane::testing::kHangBound);
  };
  spawn_realtime_task(
      rig.rt, RealtimeInputs{rig.server.base_url(), "k", kUser, rig.token, rig.events.fn(), rig.stop->state(), t});
  // Waits until the task is really inside its back-off, so the stop that follows has to interrupt
  // a pause and not a connection attempt.
  ASSERT_TRUE(rig.server.wait_until([&] { return pausing->load(); }));
  rig.stop.reset();  // dropping the handle stops the task
  // Connections are allowed again, so a task that wrongly carried on could get through and would
  // show up as a second target or as an event.
  rig.server.refuse_connections(false);
  ASSERT_TRUE(rig.server.wait_until([&] { return rig.events.task_ended(); }));
  EXPECT_EQ(rig.server.targets().size(), 1u);
  EXPECT_TRUE(rig.events.take().empty());
}

}  // namespace
}  // namespace korvane::auth::test
