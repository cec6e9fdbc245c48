// The gates in the running frame update: the sign-in screen until a session is held, the
// start-up checklist until the cloud bootstrap completes, then the terminal.
#include <fstream>
#include <future>
#include <thread>

#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/app/event_pump.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/price_alerts.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/app_state_writer.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/trading/sim/account.h"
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

// A layout of the user's own: a second tab, a floating workspace, a saved layout, a chart
// that the start-up layout lacks, the active chart and a link group.
void make_own_layout(App& app) {
  WorkspacesState& w = app.workspaces;
  AppChartStates charts(app.charts.windows);
  workspaces::new_workspace_tab(w.model, charts);
  workspaces::new_workspace_tab(w.model, charts);
  workspaces::float_workspace(w.model, 2);
  workspaces::save_workspace_as_new(w.model, charts, "Mine");
  const std::uint32_t chart = app.charts.windows.rbegin()->first;
  w.active_chart = chart;
  app.charts.active_chart = chart;
  w.links.link_members[1] = {chart};
}

void expect_start_up_layout(const App& app) {
  const WorkspacesState& w = app.workspaces;
  ASSERT_EQ(w.model.tabs.size(), 1u);
  EXPECT_EQ(w.model.tabs[0].name, "Trading");
  EXPECT_EQ(w.model.tabs[0].dock, workspaces::default_trading_layout());
  EXPECT_TRUE(w.model.floating.empty());
  EXPECT_TRUE(w.model.saved_layouts.empty());
  // The next cloud copy of the layouts applies: none of them is an edit of this user's.
  EXPECT_FALSE(w.model.saved_layouts_changed);
  std::vector<std::uint32_t> ids;
  for (const auto& [id, chart] : app.charts.windows) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(w.active_chart);
  EXPECT_FALSE(app.charts.active_chart);
  EXPECT_TRUE(w.links.link_members.empty());
}

auth::AuthSession user_session(std::string id) {
  auth::AuthSession s;
  s.access_token = "token-of-" + id;
  s.user.id = std::move(id);
  return s;
}

TEST_F(SignInGate, ResetAndSignOutLeavesTheStartUpLayoutForTheExitToWrite) {
  App& app = make_signed_out_app();
  run_frame();
  click(kOfflineLink);
  make_own_layout(app);
  sign_out_and_reset(app);
  expect_start_up_layout(app);
  // What the exit writes is that layout.
  ASSERT_TRUE(save_local_state(app));
  auto stored = state::load_app_state(data_folder() / "app_state.json");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(!stored->workspaces || stored->workspaces->size() == 0);
}

TEST_F(SignInGate, AnotherUsersSessionStartsFromTheStartUpLayoutAndARefreshKeepsTheirs) {
  App& app = make_signed_out_app();
  run_frame();
  click(kOfflineLink);
  make_own_layout(app);
  cloud_event::SignInDone other{auth::session_to_record(user_session("00000000-0000-4000-8000-00000000000b"))};
  on_sign_in_done(app, other);
  expect_start_up_layout(app);
  make_own_layout(app);
  cloud_event::SessionRefreshed same{auth::session_to_record(user_session("00000000-0000-4000-8000-00000000000b"))};
  on_session_refreshed(app, same);
  EXPECT_EQ(app.workspaces.model.saved_layouts.size(), 1u);
  EXPECT_EQ(app.workspaces.model.tabs.size(), 2u);
}

// A background save of the previous user's state, still waiting when the file is deleted,
// must not write it back.
TEST_F(SignInGate, AStateSaveStillQueuedDoesNotBringTheFileBack) {
  const std::function<void(App&)> ends[] = {
      [](App& app) { sign_out_and_reset(app); },
      [](App& app) {
        cloud_event::SignInDone other{auth::session_to_record(user_session("00000000-0000-4000-8000-00000000000b"))};
        on_sign_in_done(app, other);
      },
  };
  for (std::size_t i = 0; i < std::size(ends); ++i) {
    SCOPED_TRACE(i);
    App& app = make_signed_out_app();
    app.account.sign_in.state = auth::auth_state::SignedIn{auth::offline_session()};
    std::vector<std::function<void()>> posted;
    app.settings.writer =
        std::make_shared<state::AppStateWriter>([&](std::function<void()> job) { posted.push_back(std::move(job)); });
    const std::filesystem::path file = data_folder() / "app_state.json";
    { std::ofstream(file) << "{}"; }
    save_local_state_later(app);
    ASSERT_EQ(posted.size(), 1u);
    ends[i](app);
    EXPECT_FALSE(std::filesystem::exists(file));
    for (auto& job : posted) job();
    EXPECT_FALSE(std::filesystem::exists(file));
    stop_gui();
    app_.reset();
  }
}

TEST_F(SignInGate, AlertOperationsQueuedAtASignOutAreDroppedWithIt) {
  App& app = make_signed_out_app(backend().client());
  run_frame();
  click(kOfflineLink);
  ASSERT_TRUE(auth::is_signed_in(app.account.sign_in.state));
  app.alert_store.pending_alert_ops.push_back({.kind = alerts::PendingAlertOp::Kind::Delete});
  app.alert_store.pending_mute_ops.push_back({.symbol = "BTCUSDT"});
  sign_out_and_reset(app);
  EXPECT_TRUE(app.alert_store.pending_alert_ops.empty());
  EXPECT_TRUE(app.alert_store.pending_mute_ops.empty());
}

// Operations left queued when the session expired wait for the same user's next sign-in; a
// sign-in of another user drops them.
TEST_F(SignInGate, AlertOperationsLeftByAnExpiredSessionReachOnlyTheSameUser) {
  auth::test::BackendDouble& d = backend();
  App& app = signed_in_app(d);
  ASSERT_TRUE(frames_until([&] { return cloud_bootstrap_complete(app, clock_->now_mono()); }));
  const auth::AuthSession mine = *auth::current_session(app.account.sign_in.state);
  auth::AuthSession other = mine;
  other.user.id = "00000000-0000-4000-8000-00000000000b";
  struct Case {
    const auth::AuthSession* next;
    bool kept;
  };
  for (const Case& c : {Case{&mine, true}, Case{&other, false}}) {
    app.alert_store.pending_alert_ops.push_back({.kind = alerts::PendingAlertOp::Kind::Delete});
    app.alert_store.pending_mute_ops.push_back({.symbol = "BTCUSDT"});
    cloud_event::SessionExpired expired;
    on_session_expired(app, expired);
    ASSERT_FALSE(auth::is_signed_in(app.account.sign_in.state));
    cloud_event::SignInDone next{auth::session_to_record(*c.next)};
    on_sign_in_done(app, next);
    EXPECT_EQ(app.alert_store.pending_alert_ops.size(), c.kept ? 1u : 0u) << c.next->user.id;
    EXPECT_EQ(app.alert_store.pending_mute_ops.size(), c.kept ? 1u : 0u) << c.next->user.id;
    app.alert_store.pending_alert_ops.clear();
    app.alert_store.pending_mute_ops.clear();
  }
}

// The account menu clicked as the user would, with its items' places noted every frame.
class SignOutItems : public SignInGate {
 protected:
  void SetUp() override {
    SignInGate::SetUp();
    std::ofstream(data_folder() / "onboarding.json") << R"({"seen": true, "current": "Done"})";
    menus::set_item_observer([this](std::string_view label, float x0, float y0, float x1, float y1) {
      seen_[std::string(label)] = ImVec2((x0 + x1) * 0.5f, (y0 + y1) * 0.5f);
    });
  }
  void TearDown() override {
    menus::set_item_observer({});
    SignInGate::TearDown();
  }
  void menu_frame() {
    seen_.clear();
    run_frame();
  }
  void click_item(const std::string& label) {
    ASSERT_TRUE(seen_.contains(label)) << label << " among " << ::testing::PrintToString(seen_);
    const ImVec2 at = seen_.at(label);
    gui_->mouse_move(at);
    gui_->mouse_button(0, true);
    menu_frame();
    gui_->mouse_button(0, false);
    menu_frame();
    menu_frame();
  }
  // Opens the account menu and clicks its items `labels` in turn (the reset item asks twice).
  void choose_account_items(const std::vector<std::string>& labels) {
    menu_frame();
    click_item("account_menu");
    for (const std::string& label : labels) click_item(label);
  }
  void sign_in_as_first_user(App& app) {
    app.account.sign_in.form.email = "a@x.io";
    app.account.sign_in.form.password = "pw";
    run_frame();
    click(kPrimaryButton);
    ASSERT_TRUE(frames_until([&] { return auth::is_signed_in(app.account.sign_in.state); }));
    ASSERT_TRUE(frames_until([&] {
      return cloud_bootstrap_complete(app, clock_->now_mono()) && app.account.cloud_trading.trading_hydrated() &&
             app.alert_store.loaded;
    }));
  }
  std::map<std::string, ImVec2> seen_;
};

// Either sign-out item leaves nothing of the user for whoever continues offline, on screen or
// on disk; the user's next sign-in brings it all back from the backend.
TEST_F(SignOutItems, EachItemLeavesNothingOfTheUserAndTheirSignInBringsItBack) {
  auth::test::BackendDouble& d = backend();
  App& app = signed_in_app(d);
  ASSERT_TRUE(
      frames_until([&] { return cloud_bootstrap_complete(app, clock_->now_mono()) && app.alert_store.loaded; }));

  // A filled market order, a working limit order, and two alerts of which one has fired.
  auto& paper = app.paper.account;
  paper.client_matching = true;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  ASSERT_TRUE(trading::submit_order(paper, trading::new_order("BTCUSDT", trading::Side::Buy, 0.01)));
  auto limit = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 50;
  ASSERT_TRUE(trading::submit_order(paper, limit));
  alerts::create_alert(app.alert_store, alerts::price_alert_above("BTCUSDT", 150, "above 150"));
  alerts::create_alert(app.alert_store, alerts::price_alert_below("BTCUSDT", 20, "below 20"));
  begin_price_alert_pass(app);
  evaluate_price_alerts(app, "BTCUSDT", 100, clock_->now_unix_ms());
  evaluate_price_alerts(app, "BTCUSDT", 160, clock_->now_unix_ms());
  finish_price_alert_pass(app, clock_->now_unix_ms());
  ASSERT_EQ(app.alert_store.recent_triggers.size(), 1u);
  ASSERT_TRUE(frames_until([&] {
    return d.fake.rows("positions").size() == 1 && d.fake.rows("orders").size() >= 1 &&
           d.fake.rows("alerts").size() == 2;
  }));
  make_own_layout(app);
  ASSERT_TRUE(save_local_state(app));
  const std::filesystem::path state = data_folder() / "app_state.json";
  ASSERT_TRUE(std::filesystem::exists(state));

  const std::vector<std::vector<std::string>> items = {
      {"Sign out"},
      {"Reset workspaces & sign out###reset_sign_out", "Click again to reset workspaces & sign out###reset_sign_out"}};
  for (const std::vector<std::string>& item : items) {
    SCOPED_TRACE(item.front());
    choose_account_items(item);
    ASSERT_EQ(run_frame().kind(), kSignInFrame);
    EXPECT_FALSE(std::filesystem::exists(state));
    // The start-up layout (its panels: the dock keeps the sizes the frame gave it).
    const WorkspacesState& w = app.workspaces;
    ASSERT_EQ(w.model.tabs.size(), 1u);
    EXPECT_EQ(docking::all_tabs(w.model.tabs[0].dock), docking::all_tabs(workspaces::default_trading_layout()));
    EXPECT_TRUE(w.model.floating.empty());
    EXPECT_TRUE(w.model.saved_layouts.empty());
    EXPECT_TRUE(w.links.link_members.empty());
    EXPECT_EQ(app.charts.windows.size(), 4u);

    click(kOfflineLink);
    ASSERT_EQ(run_frame().kind(), kFullFrame);
    const trading::SimAccount& fresh = app.paper.account;
    EXPECT_TRUE(fresh.positions.empty());
    EXPECT_TRUE(fresh.orders.empty());
    EXPECT_TRUE(fresh.closed_trades.empty());
    EXPECT_EQ(fresh.balance, 100000.0);
    EXPECT_TRUE(app.alert_store.alerts.empty());
    EXPECT_TRUE(app.alert_store.recent_triggers.empty());
    EXPECT_TRUE(app.alert_engine.notices.toasts.empty());
    // What the exit writes for the next person holds none of it either.
    ASSERT_TRUE(save_local_state(app));
    auto stored = state::load_app_state(state);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(!stored->workspaces || stored->workspaces->size() == 0);

    // Back to the sign-in screen, and the first user again.
    choose_account_items({"Sign out"});
    ASSERT_EQ(run_frame().kind(), kSignInFrame);
    sign_in_as_first_user(app);
    ASSERT_EQ(app.paper.account.positions.size(), 1u);
    EXPECT_EQ(app.paper.account.positions[0].symbol, "BTCUSDT");
    EXPECT_DOUBLE_EQ(app.paper.account.positions[0].quantity, 0.01);
    ASSERT_EQ(app.paper.account.orders.size(), 1u);
    EXPECT_EQ(app.paper.account.orders[0].id, limit.id);
    std::vector<std::string> names;
    for (const auto& a : app.alert_store.alerts) names.push_back(a.name);
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"above 150", "below 20"}));
  }
}

TEST_F(SignInGate, TheChecklistWaitsForTheProfileSoTheTerminalOpensWithTheAdministratorsItems) {
  auth::test::BackendDouble& d = backend();
  const std::string id = d.fake.add_user("op@x.io", "pw");
  d.fake.make_admin(id);
  std::promise<void> profile_held;
  korvane::testing::Reply held = korvane::testing::Reply::json(
      R"([{"id":")" + id + R"(","email":"op@x.io","display_name":null,"role":"admin","suspended":false}])");
  held.held_until = profile_held.get_future().share();
  d.fake.inject("GET", "/rest/v1/profiles", held, 1);
  App& app = make_signed_out_app(d.client());
  app.account.sign_in.form = {"op@x.io", "pw", {}, false, false};
  run_frame();
  click(kPrimaryButton);
  ASSERT_TRUE(frames_until([&] { return auth::is_signed_in(app.account.sign_in.state); }));
  ASSERT_TRUE(frames_until([&] { return app.account.cloud_trading.trading_hydrated(); }));
  EXPECT_EQ(run_frame().kind(), kLoadingFrame);
  EXPECT_FALSE(app.account.bootstrap.is_done(auth::BootstrapLoad::Profile));
  profile_held.set_value();
  ASSERT_TRUE(frames_until([&] { return cloud_bootstrap_complete(app, clock_->now_mono()); }));
  EXPECT_EQ(run_frame().kind(), kFullFrame);
  EXPECT_TRUE(app.paper.is_admin);
}

}  // namespace
}  // namespace korvane::app::testing
