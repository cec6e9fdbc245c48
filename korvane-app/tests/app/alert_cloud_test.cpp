// Alert operations, loads and channel operations against the backend double and local
// doubles of the three channel kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "app_fixture.h"
#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/app/alert_cloud.h"
#include "korvane-app/app/alert_queues.h"
#include "korvane-app/app/event_pump.h"
#include "korvane-app/app/notification_channel_client.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-core/kit/json_reader.h"
#include "testing/fake_backend.h"
#include "testing/http_server.h"
#include "testing/test_ca.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using korvane::testing::FakeBackend;
using korvane::testing::RecordedRequest;
using korvane::testing::Reply;
using korvane::testing::TestCa;
using korvane::testing::TestHttpServer;
using Clock = std::chrono::steady_clock;

// Fixture for tests that run the app's cloud code against local servers. SetUp builds the app with
// the test CA named in SSL_CERT_FILE. A test signs in by writing a session into the app, starts
// work through the app's own functions, then calls pump_until so that the results get applied.
class AlertCloud : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The old value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    old_cert_ = std::getenv("SSL_CERT_FILE") ? std::optional<std::string>(std::getenv("SSL_CERT_FILE")) : std::nullopt;
    ::setenv("SSL_CERT_FILE", ca_.ca_file().c_str(), 1);
    // The app is made only after SSL_CERT_FILE is set, so whatever reads the variable from here on
    // finds the test CA.
    make_app();
  }
  // The base teardown runs first, while the variable still names the test CA. A variable that was
  // absent before is unset again, not left empty.
  void TearDown() override {
    AppFixture::TearDown();
    if (old_cert_)
      ::setenv("SSL_CERT_FILE", old_cert_->c_str(), 1);
    else
      ::unsetenv("SSL_CERT_FILE");
  }

  // Signs in at `base` with the session given, or (for the backend double) with a real one.
  void sign_in(std::string base, auth::AuthSession s) {
    app_->account.auth.client = auth::AuthClient::make(base, FakeBackend::kAnonKey, std::chrono::seconds(5));
    // The signed-in state is written by hand, so the session need not come from a server: the
    // ordering test passes a made-up token.
    app_->account.sign_in.state = auth::auth_state::SignedIn{std::move(s)};
  }
  // Adds the user to the double and runs the real password sign-in through a client of its own.
  // The app is not signed in by this; a test that needs that passes the result to sign_in.
  auth::AuthSession fake_session(FakeBackend& fake) {
    const std::string uid = fake.add_user("a@b.test", "pw");
    auto client = *auth::AuthClient::make(fake.base_url(), FakeBackend::kAnonKey);
    std::optional<auth::AuthSession> got;
    // The sink writes to `got` by reference, which holds because block_on finishes the sign-in
    // before this function returns.
    auto sink = [&](auth::AuthEvent e) {
      if (auto* ok = std::get_if<auth::auth_event::SignInSucceeded>(&e)) got = ok->session;
      return true;
    };
    (void)net::block_on(*app_->runtime, auth::sign_in_with_password(client, clock_, "a@b.test", "pw", sink));
    EXPECT_TRUE(got);
    EXPECT_EQ(got->user.id, uid);
    return *got;
  }
  // Applies events until `done` holds.
  template <class F>
  bool pump_until(F&& done) {
    for (const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
         std::chrono::steady_clock::now() < end;) {
      // The pump comes before the check, so `done` sees the events applied in this round. When
      // kHangBound runs out the result is false, and the caller's ASSERT_TRUE stops the test.
      cloud_event_pump(*app_);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TestCa ca_;
  std::optional<std::string> old_cert_;
};

TEST_F(AlertCloud, OperationsOfOneAlertLandInOrderWhileOtherAlertsGoAhead) {
  std::mutex mu;
  std::map<std::string, Clock::time_point> arrived;
  TestHttpServer server;  // after what its handlers write to, so it stops first
  server.route("POST", "/rest/v1/rpc/create_alert_with_channels", [&](const RecordedRequest&) {
    std::lock_guard lk(mu);
    // The time is taken on entry, before the reply's delay. The delay is set on the reply, not
    // slept here, so `mu` is free while the create is pending and the delete handler can record
    // its own arrival.
    arrived["create"] = Clock::now();
    Reply r = Reply::json("null");
    r.delay = std::chrono::milliseconds(400);
    return r;
  });
  server.route("DELETE", "/rest/v1/alerts", [&](const RecordedRequest& req) {
    std::lock_guard lk(mu);
    // The query is part of the key, so the two deletes get separate entries.
    arrived["delete " + req.query] = Clock::now();
    return Reply::json("", 204);
  });
  auth::AuthSession s;
  s.access_token = "tok";
  s.user.id = "00000000-0000-4000-8000-0000000000aa";
  sign_in(server.base_url(), s);
  alerts::AlertRecord a = alerts::price_alert_above("BTCUSDT", 1, "a");
  kit::Uuid other = kit::Uuid::v4();
  auto& ops = app_->alert_store.pending_alert_ops;
  ops.push_back({.kind = alerts::PendingAlertOp::Kind::Create, .record = a});
  ops.push_back({.kind = alerts::PendingAlertOp::Kind::Delete, .alert_id = a.id});
  ops.push_back({.kind = alerts::PendingAlertOp::Kind::Delete, .alert_id = other});
  drain_pending_alert_ops(*app_);
  // The queue is already empty here, before any event is pumped, so the order within one alert has
  // to hold after the operations have left this queue.
  EXPECT_TRUE(ops.empty());
  const std::string mine = "delete id=eq." + a.id.to_string(), theirs = "delete id=eq." + other.to_string();
  ASSERT_TRUE(pump_until([&] {
    std::lock_guard lk(mu);
    return arrived.contains(mine) && arrived.contains(theirs);
  }));
  std::lock_guard lk(mu);
  // The create is answered after 400 ms, and the same alert's delete must wait for that answer;
  // 380 leaves 20 ms for timing jitter. The other alert's delete has to arrive before that mark,
  // which shows it did not queue behind the create.
  EXPECT_GE(arrived[mine] - arrived["create"], std::chrono::milliseconds(380));
  EXPECT_LT(arrived[theirs] - arrived["create"], std::chrono::milliseconds(380));
  // The create carried the signed-in user's id in its row.
  for (const RecordedRequest& r : server.requests())
    if (r.path.ends_with("create_alert_with_channels"))
      EXPECT_NE(r.body.find("\"user_id\":\"00000000-0000-4000-8000-0000000000aa\""), std::string::npos);
}

TEST_F(AlertCloud, CreateLoadAndFailuresShownInsteadOfLost) {
  FakeBackend fake(ca_);
  const auth::AuthSession s = fake_session(fake);
  sign_in(fake.base_url(), s);
  alerts::AlertRecord a = alerts::price_alert_above("BTCUSDT", 100, "a");
  // No channel with this id is created anywhere; the test needs only the routing pair to be stored
  // and come back.
  const kit::Uuid channel = kit::Uuid::v4();
  a.channel_ids = {channel};
  alerts::create_alert(app_->alert_store, a);
  drain_pending_alert_ops(*app_);
  // The wait is on the routing row; the alert row is then checked without a wait, so it must be
  // there no later than its routing.
  ASSERT_TRUE(pump_until([&] { return fake.rows("alert_channels").size() == 1; }));
  ASSERT_EQ(fake.rows("alerts").size(), 1u);

  // A fresh load brings it back with its routing.
  app_->alert_store.alerts.clear();
  start_alert_loads(*app_);
  ASSERT_TRUE(pump_until([&] { return app_->alert_store.loaded; }));
  ASSERT_EQ(app_->alert_store.alerts.size(), 1u);
  EXPECT_EQ(app_->alert_store.alerts[0].id, a.id);
  EXPECT_EQ(app_->alert_store.alerts[0].channel_ids, std::vector<kit::Uuid>{channel});
  // The load's two queries as sent: whole alert rows, and the routing pairs.
  std::vector<std::string> selects;
  for (const RecordedRequest& r : fake.requests())
    if (r.method == "GET" && (r.path == "/rest/v1/alerts" || r.path == "/rest/v1/alert_channels"))
      selects.push_back(r.query);
  // The two queries may arrive in either order. Sorted, "select=*" comes first because '*' is
  // below 'a' in ASCII.
  std::sort(selects.begin(), selects.end());
  EXPECT_EQ(selects, (std::vector<std::string>{"select=*&user_id=eq." + s.user.id + "&order=created_at.asc",
                                               "select=alert_id,channel_id&user_id=eq." + s.user.id}));

  // A failed update marks the alert; a later success clears the mark.
  fake.inject("/rest/v1/alerts", Reply::json(R"({"message":"boom"})", 500));
  app_->alert_store.pending_alert_ops.push_back(
      {.kind = alerts::PendingAlertOp::Kind::Patch, .alert_id = a.id, .patch_json = R"({"active":false})"});
  drain_pending_alert_ops(*app_);
  ASSERT_TRUE(pump_until([&] { return app_->alert_store.save_errors.contains(a.id); }));
  EXPECT_EQ(app_->alert_store.save_errors.at(a.id), "server returned an error: boom");
  // The same patch again: the injected 500 was used up by the first one, so this one reaches the
  // stored row.
  app_->alert_store.pending_alert_ops.push_back(
      {.kind = alerts::PendingAlertOp::Kind::Patch, .alert_id = a.id, .patch_json = R"({"active":false})"});
  drain_pending_alert_ops(*app_);
  ASSERT_TRUE(pump_until([&] { return !app_->alert_store.save_errors.contains(a.id); }));
  EXPECT_NE(fake.rows("alerts")[0].find("\"active\":false"), std::string::npos);

  // A failed load keeps the list and says why.
  fake.inject("/rest/v1/alerts", Reply::json(R"({"message":"down"})", 503));
  start_alert_loads(*app_);
  // `loaded` is still true from the earlier load, so the wait has to be on load_error.
  ASSERT_TRUE(pump_until([&] { return app_->alert_store.load_error.has_value(); }));
  EXPECT_EQ(app_->alert_store.alerts.size(), 1u);
}

// Runs channel operations directly with run_channel_op on a store of its own, so these tests need
// neither the app's sign-in nor the event pump.
class ChannelDelivery : public AlertCloud {
 protected:
  void SetUp() override {
    AlertCloud::SetUp();
    // Needs the app's runtime, so the base SetUp has to come first.
    session_ = fake_session(fake_);
    owner_ = *kit::Uuid::parse(session_.user.id);
    state_ = alerts::new_notification_channel_store();
  }
  // Built anew for each operation, but every context shares `state_`, so results add up from one
  // run to the next.
  ChannelOpContext ctx() {
    return {.access_token = session_.access_token,
            .owner = owner_,
            .client = *auth::AuthClient::make(fake_.base_url(), FakeBackend::kAnonKey),
            .state = state_,
            .test_timeout = std::chrono::milliseconds(700)};
  }
  // Blocks until the operation ends, so a snapshot can be read straight after. An operation that
  // ends in an error status still passes this assertion; its outcome is read from `state_`.
  void run(alerts::ChannelOp op) { ASSERT_TRUE(net::block_on(*app_->runtime, run_channel_op(std::move(op), ctx()))); }
  alerts::NotificationChannel channel(alerts::ChannelKind kind, std::string url) {
    alerts::NotificationChannel c;
    c.id = kit::Uuid::v4();
    c.kind = kind;
    c.name = "n";
    c.url = std::move(url);
    return c;
  }
  // `ca_` belongs to the base class, so it exists before this server is built and outlives it.
  FakeBackend fake_{ca_};
  auth::AuthSession session_;
  kit::Uuid owner_;
  std::shared_ptr<alerts::ChannelsState> state_;
};

TEST_F(ChannelDelivery, TestMessagesReachEachKindAndReportTheirStatus) {
  TestHttpServer discord(ca_), telegram(ca_), hook(ca_);
  discord.route("POST", "/api/webhooks/1/tok", [](const RecordedRequest&) { return Reply::json("", 204); });
  telegram.route("POST", "/botSECRET/sendMessage",
                 [](const RecordedRequest&) { return Reply::json(R"({"ok":false})", 400); });
  hook.route("POST", "/webhook", [](const RecordedRequest&) {
    Reply r = Reply::json("{}");
    // 2000 ms is well past the 700 ms test_timeout in ctx(), so the test send gives up first.
    r.delay = std::chrono::milliseconds(2000);
    return r;
  });
  auto d = channel(alerts::ChannelKind::Discord, discord.base_url() + "/api/webhooks/1/tok");
  auto t = channel(alerts::ChannelKind::Telegram, telegram.base_url() + "/botSECRET/sendMessage");
  auto w = channel(alerts::ChannelKind::Webhook, hook.base_url() + "/webhook");
  auto plain = channel(alerts::ChannelKind::Webhook, "http://example.com/webhook");
  auto off = channel(alerts::ChannelKind::Discord, discord.base_url() + "/api/webhooks/1/tok");
  off.enabled = false;
  // Creating sends no message, and the plain http address is accepted here; it is refused only
  // when a test send is tried.
  for (const auto& c : {d, t, w, plain, off}) run(alerts::channel_op::Create{c});
  ASSERT_EQ(alerts::snapshot(*state_).channels.size(), 5u);
  EXPECT_FALSE(alerts::snapshot(*state_).status);

  run(alerts::channel_op::Test{d.id});
  auto snap = alerts::snapshot(*state_);
  // Success is an entry that holds nullopt; at() would throw if the channel had no entry at all.
  EXPECT_EQ(snap.test_results.at(d.id), std::nullopt);
  EXPECT_FALSE(snap.status);
  ASSERT_EQ(discord.requests().size(), 1u);
  EXPECT_EQ(discord.requests()[0].body, "{\"content\":\"Korvane Terminal \u2014 test message\"}");
  // The backend's key and the user's token must not go out to a channel's address.
  EXPECT_FALSE(discord.requests()[0].header("apikey"));
  EXPECT_FALSE(discord.requests()[0].header("Authorization"));

  run(alerts::channel_op::Test{t.id});  // the service refuses: its status is the result
  snap = alerts::snapshot(*state_);
  EXPECT_EQ(snap.test_results.at(t.id), "HTTP 400");
  EXPECT_EQ(snap.status, "HTTP 400");
  // channel() sets no chat id, so the field goes out as an empty string.
  EXPECT_NE(telegram.requests()[0].body.find("\"chat_id\":\"\""), std::string::npos);

  run(alerts::channel_op::Test{w.id});  // never answers within the limit
  snap = alerts::snapshot(*state_);
  ASSERT_TRUE(snap.status);
  EXPECT_TRUE(snap.status->starts_with("test send: ")) << *snap.status;
  EXPECT_EQ(snap.status->find("/webhook"), std::string::npos) << *snap.status;  // the path stays hidden

  run(alerts::channel_op::Test{plain.id});
  snap = alerts::snapshot(*state_);
  EXPECT_EQ(snap.status, "test send: address refused: only https addresses are used");

  run(alerts::channel_op::Test{off.id});
  snap = alerts::snapshot(*state_);
  EXPECT_EQ(snap.test_results.at(off.id), "disabled");
  EXPECT_EQ(snap.status, "channel is disabled");
  // `off` has the same address as `d`, so a count still at 1 shows that the disabled channel was
  // stopped before sending.
  EXPECT_EQ(discord.requests().size(), 1u);

  run(alerts::channel_op::Test{kit::Uuid::v4()});
  EXPECT_EQ(alerts::snapshot(*state_).status, "channel not found");
  run(alerts::channel_op::ClearStatus{});
  EXPECT_FALSE(alerts::snapshot(*state_).status);
}

TEST_F(ChannelDelivery, ToggleDeleteAndABadListKeepWhatIsLoaded) {
  auto d = channel(alerts::ChannelKind::Discord, "https://discord.com/api/webhooks/1/x");
  run(alerts::channel_op::Create{d});
  run(alerts::channel_op::SetEnabled{d.id, false});
  auto snap = alerts::snapshot(*state_);
  ASSERT_EQ(snap.channels.size(), 1u);
  EXPECT_FALSE(snap.channels[0].enabled);
  // channel() leaves the owner unset; it is filled in from the context's owner.
  EXPECT_EQ(snap.channels[0].owner, owner_);

  // Valid JSON with an unusable row: the load fails as a whole, and the channel already in the
  // store stays.
  fake_.inject("/rest/v1/notification_channels", Reply::json(R"([{"id":null}])"));
  run(alerts::channel_op::Load{});
  snap = alerts::snapshot(*state_);
  ASSERT_TRUE(snap.status);
  EXPECT_TRUE(snap.status->starts_with("load: network error: channels parse: ")) << *snap.status;
  EXPECT_EQ(snap.channels.size(), 1u);

  run(alerts::channel_op::Delete{d.id});
  snap = alerts::snapshot(*state_);
  EXPECT_TRUE(snap.channels.empty());
  // No ClearStatus ran in between, so the successful delete itself removed the load error.
  EXPECT_FALSE(snap.status);
  EXPECT_FALSE(snap.busy);
}

}  // namespace
}  // namespace korvane::app::testing
