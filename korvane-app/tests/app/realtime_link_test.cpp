// The realtime channel inside the running frame update: started once per sign-in, fed the
// refreshed token, its joined state shown, stopped by sign-out.
#include <atomic>
#include <thread>

#include "korvane-app/app/realtime_link.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/cloud_sync/trading_rows.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/json_writer.h"
#include "testing/realtime_double.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRealtimeUser = "0f0e0d0c-0b0a-4998-8776-655443322110";

class RealtimeLinkTest : public AppFixture {
 protected:
  App& make_signed_in_app(auth::test::BackendDouble& d, korvane::testing::RealtimeDouble& rt) {
    AppDeps deps = offline_deps();
    auth::AuthSession s;
    s.access_token = "tok-A";
    s.refresh_token = "refresh-A";
    s.token_type = "bearer";
    s.expires_in = 3600;
    s.expires_at = 4'000'000'000;  // far ahead: no refresh during the test
    s.user.id = kRealtimeUser;
    deps.load_session = [s] { return std::optional(s); };
    auto client = d.client();
    deps.backend_client = [client] { return std::optional(client); };
    deps.session_storage = auth::SessionStorage{nullptr, config_dir() / "korvane" / "session.json"};
    app_ = std::make_unique<App>(std::move(deps));
    app_->account.realtime.base_override = rt.base_url();
    app_->account.realtime.repaint = [w = wakes_] { ++*w; };
    // Back-off pauses pass at once.
    app_->account.realtime.timing.sleep = [](std::chrono::milliseconds d) {
      return net::sleep_for(d >= 1s ? std::chrono::milliseconds(5) : d);
    };
    start_gui();
    return *app_;
  }
  bool frames_until(const std::function<bool()>& done) {
    for (const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
         std::chrono::steady_clock::now() < end;) {
      run_frame();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  auth::test::ScopedEnv no_keyring_{"KORVANE_NO_KEYRING", "1"};
  std::shared_ptr<std::atomic<int>> wakes_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(RealtimeLinkTest, JoinsOncePerSignInRejoinsWithTheRefreshedTokenAndStopsAtSignOut) {
  auth::test::BackendDouble d;
  korvane::testing::RealtimeDouble rt(d.ca);
  App& app = make_signed_in_app(d, rt);
  ASSERT_TRUE(frames_until([&] { return app.account.realtime.subscribed; }));
  EXPECT_EQ(rt.joins().size(), 9u);
  EXPECT_EQ(rt.joins().front().access_token, "tok-A");
  EXPECT_EQ(rt.connections(), 1u);

  // A row change reaches the pump as a cloud event and wakes the idle frame loop.
  // The double refuses this session's REST calls: the paper account is named here.
  if (!app.account.cloud_trading.active_account_id) app.account.cloud_trading.active_account_id = kit::Uuid::v4();
  trading::SimOrder o;
  o.id = kit::Uuid::v4();
  o.symbol = "BTCUSDT";
  o.quantity = 1;
  const auto wakes_before = wakes_->load();
  kit::JsonValue row = *cloud_sync::order_row(o, {*app.account.cloud_trading.active_account_id, kRealtimeUser});
  row.set("created_at", cloud_sync::row_time(1'700'000'000'000));  // the server's column default
  rt.push_change("orders", "INSERT", kRealtimeUser, kit::to_json_text(row));
  ASSERT_TRUE(frames_until([&] { return app.paper.account.find_order(o.id) != nullptr; }));
  EXPECT_GT(wakes_->load(), wakes_before);

  // A refresh: the next join after a lost connection carries the new token.
  auth::AuthSession s = *auth::current_session(app.account.sign_in.state);
  s.access_token = "tok-B";
  event_sender(app).send(cloud_event::SessionRefreshed{auth::session_to_record(s)});
  run_frame();
  rt.close_all();
  ASSERT_TRUE(frames_until([&] { return rt.joins().size() == 18 && app.account.realtime.subscribed; }));
  EXPECT_EQ(rt.joins()[9].access_token, "tok-B");
  EXPECT_EQ(rt.connections(), 2u);  // one task: the refresh did not start another

  sign_out_and_reset(app);
  EXPECT_FALSE(app.account.realtime.started);
  EXPECT_FALSE(app.account.realtime.subscribed);
  ASSERT_TRUE(rt.wait_until([&] { return rt.open_connections() == 0; }));
}

TEST_F(RealtimeLinkTest, ARefusedJoinIsShownAsNotSynced) {
  auth::test::BackendDouble d;
  korvane::testing::RealtimeDouble rt(d.ca);
  rt.refuse_joins(true);
  App& app = make_signed_in_app(d, rt);
  ASSERT_TRUE(frames_until([&] { return !app.account.realtime.last_error.empty(); }));
  EXPECT_FALSE(app.account.realtime.subscribed);
  EXPECT_NE(app.account.realtime.last_error.find("join refused"), std::string::npos);
}

TEST_F(RealtimeLinkTest, TheOfflineSessionStartsNoChannel) {
  App& app = make_app();
  start_gui();
  for (int i = 0; i < 3; ++i) run_frame();
  EXPECT_FALSE(app.account.realtime.started);
}

}  // namespace
}  // namespace korvane::app::testing
