// The gates in the running frame update: the sign-in screen until a session is held, the
// start-up checklist until the cloud bootstrap completes, then the terminal.
#include <fstream>
#include <future>
#include <thread>

#include "korvane-app/app/event_pump.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;

// In a 1600 x 900 window the sign-in card spans y 335.5 to 707.5; the offline link is below it.
const ImVec2 kOfflineLink{800, 335.5f + 372 + 18 + 6};
const ImVec2 kPrimaryButton{800, 335.5f + 28 + 22 + 4 + 12.5f + 22 + 61.5f + 14 + 61.5f + 14 + 4 + 23};

class SignInGate : public AppFixture {
 protected:
  App& make_signed_out_app(std::optional<auth::AuthClient> client = std::nullopt) {
    AppDeps d = offline_deps();
    d.load_session = {};
    d.backend_client = [client] { return client; };
    d.session_storage = auth::SessionStorage{nullptr, config_dir() / "korvane" / "session.json"};
    app_ = std::make_unique<App>(std::move(d));
    start_gui();
    return *app_;
  }
  // Frames of `step` on the manual clock, one every 10 ms of real time for the tasks, until
  // `done` holds; the bound only catches a hang (a loaded machine answers the double slowly).
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds step = 16ms) {
    const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
    while (std::chrono::steady_clock::now() < end) {
      run_frame(step);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Signs in through the screen against the double; the app once the session is held.
  App& signed_in_app(auth::test::BackendDouble& d) {
    d.fake.add_user("a@x.io", "pw");
    App& app = make_signed_out_app(d.client());
    app.account.sign_in.form = {"a@x.io", "pw", {}, false, false};
    run_frame();
    click(kPrimaryButton);
    EXPECT_TRUE(frames_until([&] { return auth::is_signed_in(app.account.sign_in.state); }));
    return app;
  }
  void click(ImVec2 at) {
    gui_->click(at, [&] {
      clock_->advance(16ms);
      FrameContext frame(gui_->ctx(), clock_->now_mono());
      app_update(*app_, frame);
    });
  }

  // Outlives the App (released in TearDown), so no task of the App still talks to a double
  // that is gone.
  auth::test::BackendDouble& backend() {
    if (!backend_) backend_ = std::make_unique<auth::test::BackendDouble>();
    return *backend_;
  }

  auth::test::ScopedEnv no_keyring_{"KORVANE_NO_KEYRING", "1"};
  std::unique_ptr<auth::test::BackendDouble> backend_;
};

TEST_F(SignInGate, WithoutSessionOnlyTheSignInScreenRunsAndOfflineIsOneClick) {
  App& app = make_signed_out_app();
  for (int i = 0; i < 80; ++i) {
    FrameContext f = run_frame(100ms);
    EXPECT_EQ(f.kind(), kSignInFrame);
    EXPECT_EQ(f.repaint_after(), std::optional(0ms));
  }
  // Nothing after the gate ran: no state save.
  EXPECT_FALSE(std::filesystem::exists(data_folder() / "app_state.json"));

  click(kOfflineLink);
  ASSERT_TRUE(auth::is_signed_in(app.account.sign_in.state));
  EXPECT_EQ(run_frame().kind(), kFullFrame);
  EXPECT_FALSE(app.account.sign_in.refresh_in_flight);
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "korvane" / "session.json"));
}

TEST_F(SignInGate, UnconfiguredBackendSaysSo) {
  App& app = make_signed_out_app();
  app.account.sign_in.form.email = "a@x.io";
  app.account.sign_in.form.password = "pw";
  run_frame();
  click(kPrimaryButton);
  ASSERT_TRUE(std::holds_alternative<auth::auth_state::Failed>(app.account.sign_in.state));
  EXPECT_EQ(std::get<auth::auth_state::Failed>(app.account.sign_in.state).message, auth::kBackendNotConfigured);
}

TEST_F(SignInGate, SignInThroughTheScreenThenTheChecklistThenTheTerminal) {
  auth::test::BackendDouble& d = backend();
  d.fake.add_user("a@x.io", "right horse");
  // The trading history is held back until the test ends.
  std::promise<void> history_held;
  korvane::testing::Reply held_history = korvane::testing::Reply::json("[]");
  held_history.held_until = history_held.get_future().share();
  d.fake.inject("/rest/v1/closed_trades", held_history);
  App& app = make_signed_out_app(d.client());
  // Three loads exist in this build: the gate waits for them.
  for (auto l : {auth::BootstrapLoad::Settings, auth::BootstrapLoad::Profile, auth::BootstrapLoad::ClosedTrades})
    app.account.bootstrap.has_loader[static_cast<std::size_t>(l)] = true;
  app.account.sign_in.form.email = " a@x.io ";
  app.account.sign_in.form.password = "right horse";
  run_frame();
  click(kPrimaryButton);
  EXPECT_TRUE(auth::is_pending(app.account.sign_in.state));

  ASSERT_TRUE(frames_until([&] { return auth::is_signed_in(app.account.sign_in.state); }));
  EXPECT_TRUE(app.account.sign_in.form.password.empty());
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "korvane" / "session.json"));

  FrameContext f = run_frame();
  EXPECT_EQ(f.kind(), kLoadingFrame);
  EXPECT_EQ(f.repaint_after(), std::optional(50ms));
  EXPECT_TRUE(app.account.sign_in.refresh_in_flight);
  app.account.bootstrap.mark_done(auth::BootstrapLoad::Settings);
  app.account.bootstrap.mark_done(auth::BootstrapLoad::Profile);
  // The paper account's loads land from the double; its trading history is held back.
  // Frames without clock steps, so the 5-second grace starts only when the test says.
  ASSERT_TRUE(frames_until([&] { return app.account.cloud_trading.trading_hydrated(); }, 0ms));
  EXPECT_EQ(run_frame(0ms).kind(), kLoadingFrame);
  // The closed trades are waited for at most 5 seconds.
  EXPECT_EQ(run_frame(5100ms).kind(), kFullFrame);
}

TEST_F(SignInGate, FailedTasksKeepTheSessionAndExpiryEndsIt) {
  auth::test::BackendDouble& d = backend();
  App& app = signed_in_app(d);
  ASSERT_TRUE(auth::is_signed_in(app.account.sign_in.state));
  ASSERT_TRUE(frames_until([&] { return cloud_bootstrap_complete(app, clock_->now_mono()); }));

  event_sender(app).send(cloud_event::TaskFailed{"network error: settings"});
  EXPECT_EQ(run_frame().kind(), kFullFrame);
  ASSERT_NE(visible_status_line(app.ui, clock_->now_mono()), nullptr);
  EXPECT_EQ(*visible_status_line(app.ui, clock_->now_mono()), "network error: settings");

  // A result of the session before a sign-out does not reach the next one.
  const EventSender before = event_sender(app);
  event_sender(app).send(cloud_event::SessionExpired{});
  EXPECT_EQ(run_frame().kind(), kSignInFrame);
  EXPECT_EQ(std::get<auth::auth_state::Failed>(app.account.sign_in.state).message, auth::kSessionExpired);
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "korvane" / "session.json"));
  EventSender(before).send(cloud_event::SessionRefreshed{auth::session_to_record(auth::offline_session())});
  run_frame();
  EXPECT_FALSE(auth::is_signed_in(app.account.sign_in.state));
}

// An administrator ends the user's sessions: every call is then refused with 401 "invalid JWT:
// session has ended". The terminal goes back to the sign-in screen with its message, keeps the
// local layout, and stops calling (no loop making the paper account again and again).
TEST_F(SignInGate, ASessionTheServerEndedReturnsToTheSignInScreenKeepingLocalData) {
  auth::test::BackendDouble& d = backend();
  App& app = signed_in_app(d);
  ASSERT_TRUE(frames_until([&] { return cloud_bootstrap_complete(app, clock_->now_mono()); }));
  const std::filesystem::path state = data_folder() / "app_state.json";
  { std::ofstream(state) << "{}"; }
  d.fake.end_sessions(auth::current_session(app.account.sign_in.state)->user.id);

  // The periodic calls (settings, positions) meet the refusal.
  ASSERT_TRUE(frames_until([&] { return !auth::is_signed_in(app.account.sign_in.state); }, 250ms));
  EXPECT_EQ(run_frame().kind(), kSignInFrame);
  EXPECT_EQ(std::get<auth::auth_state::Failed>(app.account.sign_in.state).message, auth::kSessionExpired);
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "korvane" / "session.json"));
  EXPECT_TRUE(std::filesystem::exists(state));
  auto account_writes = [&] {
    std::size_t n = 0;
    for (const auto& r : d.fake.requests()) n += r.method == "POST" && r.path == "/rest/v1/accounts";
    return n;
  };
  const std::size_t writes = account_writes();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(run_frame(1s).kind(), kSignInFrame);
  EXPECT_EQ(account_writes(), writes);
}

TEST_F(SignInGate, TheUsersIndicatorScriptsAreListedOnceWhenTheStartUpHasSettled) {
  auth::test::BackendDouble& d = backend();
  App& app = signed_in_app(d);
  ASSERT_TRUE(frames_until([&] { return d.fake.count("/rest/v1/custom_indicators") == 1; }));
  EXPECT_TRUE(cloud_bootstrap_complete(app, clock_->now_mono())) << "not before the start-up loads are in";
  for (int i = 0; i < 20; ++i) run_frame();
  EXPECT_EQ(d.fake.count("/rest/v1/custom_indicators"), 1u);
  EXPECT_EQ(d.fake.count("/rest/v1/custom_alerts"), 0u) << "the indicator kind only";
}

TEST_F(SignInGate, ARefreshMadeByACallRestartsTheRefreshLoopFromIt) {
  auth::test::BackendDouble& d = backend();
  App& app = signed_in_app(d);
  ASSERT_TRUE(frames_until([&] { return app.account.sign_in.refresh_task != nullptr; }));
  const auto loop = app.account.sign_in.refresh_task;
  auth::AuthSession s = *auth::current_session(app.account.sign_in.state);

  // The loop's own refresh: the loop goes on.
  s.access_token = "from-the-loop";
  event_sender(app).send(cloud_event::SessionRefreshed{auth::session_to_record(s)});
  run_frame();
  EXPECT_EQ(app.account.sign_in.refresh_task, loop);

  // A call refreshed the session and used up the loop's refresh token: the loop starts again
  // from the new session.
  s.access_token = "from-a-call";
  s.refresh_token = "rotated";
  event_sender(app).send(cloud_event::SessionRefreshed{auth::session_to_record(s), /*outside_loop=*/true});
  run_frame();
  EXPECT_EQ(auth::current_session(app.account.sign_in.state)->access_token, "from-a-call");
  ASSERT_NE(app.account.sign_in.refresh_task, nullptr);
  EXPECT_NE(app.account.sign_in.refresh_task, loop);
}

TEST_F(SignInGate, SignOutReturnsToTheSignInScreen) {
  App& app = make_signed_out_app();
  run_frame();
  click(kOfflineLink);
  EXPECT_EQ(run_frame().kind(), kFullFrame);
  sign_out_and_reset(app);
  EXPECT_EQ(run_frame().kind(), kSignInFrame);
}

TEST_F(SignInGate, AccountDeletionSignsOutOnlyAfterItsSuccess) {
  App& app = make_signed_out_app();
  run_frame();
  click(kOfflineLink);
  event_sender(app).send(cloud_event::AccountDeletionFailed{"server returned an error: function crashed"});
  EXPECT_EQ(run_frame().kind(), kFullFrame);
  ASSERT_NE(visible_status_line(app.ui, clock_->now_mono()), nullptr);
  EXPECT_EQ(*visible_status_line(app.ui, clock_->now_mono()),
            "Account deletion failed: server returned an error: function crashed");
  event_sender(app).send(cloud_event::AccountDeleted{});
  EXPECT_EQ(run_frame().kind(), kSignInFrame);
}

TEST(StatusTr, CapIsReplacedEverywhereOnlyWhenAsked) {
  EXPECT_EQ(status_text_with_cap("Saved {cap} of {cap}", true, 12), "Saved 12 of 12");
  EXPECT_EQ(status_text_with_cap("Saved {cap}", false, 12), "Saved {cap}");
  EXPECT_EQ(status_text_with_cap("No placeholder", true, 3), "No placeholder");
  EXPECT_EQ(status_text_with_cap("{cap}{cap}", true, 18446744073709551615ull),
            "1844674407370955161518446744073709551615");
}

}  // namespace
}  // namespace korvane::app::testing
