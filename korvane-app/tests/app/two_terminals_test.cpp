// Two terminals signed in as one user, against the backend double and its realtime service
// (every REST row change is announced on the channel): what one does reaches the other, and
// the echoes of a terminal's own writes change nothing there.
#include <atomic>
#include <thread>

#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/realtime.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "testing/realtime_double.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;

class TwoTerminals : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    double_.fake.add_user("two@x.io", "pw");
    double_.fake.on_row_change([rt = &rt_](const korvane::testing::FakeBackend::RowChange& c) {
      rt->push_change(c.table, c.type, c.user_id, c.record, c.old_record);
    });
    start_gui();
  }
  void TearDown() override {
    // The backend's server threads outlive rt_ (declared after it): a request still being
    // answered must not push a change into a destroyed realtime double.
    double_.fake.on_row_change({});
    other_.reset();
    AppFixture::TearDown();
  }

  // `wakes` counts the realtime link's wake-ups: one per event it hands to the pump.
  std::unique_ptr<App> terminal(std::shared_ptr<std::atomic<std::size_t>> wakes) {
    AppDeps d = offline_deps();
    d.load_session = [] { return std::optional<auth::AuthSession>(); };
    auto client = double_.client();
    d.backend_client = [client] { return std::optional<auth::AuthClient>(client); };
    d.session_storage = auth::SessionStorage{nullptr, config_dir() / "korvane" / "session.json"};
    auto app = std::make_unique<App>(std::move(d));
    app->account.realtime.base_override = rt_.base_url();
    app->account.realtime.repaint = [wakes] { ++*wakes; };
    apply_auth_action(*app, auth::auth_action::SignIn{"two@x.io", "pw"});
    return app;
  }
  void frame(App& app) {
    FrameContext f(gui_->ctx(), clock_->now_mono());
    gui_->run_frame([&] { app_update(app, f); });
  }
  bool frames_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
    while (std::chrono::steady_clock::now() < until) {
      clock_->advance(16ms);
      frame(*app_);
      if (other_) frame(*other_);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Every row change the double has queued for the terminals is in their pumps, and a frame
  // more has applied it. A terminal's link wakes once for its join, then once per event the
  // realtime reader makes of a frame. The joins do not tell which terminal holds which
  // connection (one user); a terminal never has more events than its connection's frames make,
  // so only the right pairing can hold unless both are through.
  bool frames_until_changes_applied() {
    auto events_of = [](const std::vector<std::string>& frames, const std::string& user) {
      std::size_t n = 0;
      auto count = std::make_shared<const std::function<void(auth::RealtimeEvent)>>([&n](auth::RealtimeEvent) { ++n; });
      for (const auto& f : frames) auth::dispatch_realtime_frame(f, user, count);
      return n;
    };
    auto through = [&] {
      std::vector<std::size_t> conns;
      for (const auto& j : rt_.joins())
        if (std::find(conns.begin(), conns.end(), j.connection) == conns.end()) conns.push_back(j.connection);
      const std::string& user = app_->account.realtime.user_id;
      std::vector<std::size_t> wanted;
      for (std::size_t c : conns) wanted.push_back(1 + events_of(rt_.changes_pushed(c), user));
      for (std::size_t i = 0; i < wanted.size(); ++i)
        for (std::size_t k = 0; k < wanted.size(); ++k)
          if (i != k && wakes_a_->load() >= wanted[i] && wakes_b_->load() >= wanted[k]) return true;
      return false;
    };
    if (!frames_until(through)) return false;
    frame(*app_);
    frame(*other_);
    return true;
  }
  static bool ready(const App& app, std::chrono::steady_clock::time_point now) {
    const auto& ct = app.account.cloud_trading;
    return app.account.realtime.subscribed && ct.trading_hydrated() && cloud_bootstrap_complete(app, now);
  }

  auth::test::ScopedEnv no_keyring_{"KORVANE_NO_KEYRING", "1"};
  auth::test::BackendDouble double_;
  korvane::testing::RealtimeDouble rt_{double_.ca};
  std::unique_ptr<App> other_;
  std::shared_ptr<std::atomic<std::size_t>> wakes_a_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::shared_ptr<std::atomic<std::size_t>> wakes_b_ = std::make_shared<std::atomic<std::size_t>>(0);
};

TEST_F(TwoTerminals, AnOrderPlacedInOneAppearsInTheOtherAndItsCancelToo) {
  // The second terminal starts once the first has made the user's paper account.
  app_ = terminal(wakes_a_);
  ASSERT_TRUE(frames_until([&] { return app_->account.cloud_trading.active_account_id.has_value(); }));
  other_ = terminal(wakes_b_);
  App& a = *app_;
  App& b = *other_;
  ASSERT_TRUE(frames_until([&] { return ready(a, clock_->now_mono()) && ready(b, clock_->now_mono()); }));
  ASSERT_EQ(a.account.cloud_trading.active_account_id, b.account.cloud_trading.active_account_id);

  auto& paper = a.paper.account;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  auto limit = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 50;
  ASSERT_TRUE(trading::submit_order(paper, limit));
  ASSERT_TRUE(frames_until([&] { return b.paper.account.find_order(limit.id) != nullptr; }))
      << "placed here: " << a.paper.account.orders.size() << ", on the server: " << double_.fake.rows("orders").size();
  EXPECT_EQ(b.paper.account.find_order(limit.id)->price, 50);
  // Its own echo left the placing terminal with the one order it placed.
  EXPECT_EQ(a.paper.account.orders.size(), 1u);

  // Cancelled in the second terminal: it leaves the first one too.
  ASSERT_TRUE(trading::cancel_order(b.paper.account, limit.id));
  ASSERT_TRUE(frames_until([&] { return a.paper.account.find_order(limit.id) == nullptr; }));
  // Nothing brings it back in either terminal: not the echoes of the cancel.
  ASSERT_TRUE(frames_until_changes_applied());
  EXPECT_EQ(a.paper.account.find_order(limit.id), nullptr);
  EXPECT_EQ(b.paper.account.find_order(limit.id), nullptr);
}

TEST_F(TwoTerminals, DrawingsDrawnInOneReachTheOtherAndTheEchoesSettle) {
  // The second terminal starts once the first has made the user's paper account.
  app_ = terminal(wakes_a_);
  ASSERT_TRUE(frames_until([&] { return app_->account.cloud_trading.active_account_id.has_value(); }));
  other_ = terminal(wakes_b_);
  App& a = *app_;
  App& b = *other_;
  ASSERT_TRUE(frames_until([&] {
    return ready(a, clock_->now_mono()) && ready(b, clock_->now_mono()) && a.settings.cloud_row_read &&
           b.settings.cloud_row_read;
  }));
  auto& drawn = a.charts.windows.at(1);
  drawn.drawings.shapes.push_back(drawing::HorizontalLine{drawing::ShapeId::v4(), 123.0f, {}});
  drawing::mark_drawings_changed(drawn.drawings);
  drawn.drawings_changed = true;
  // Past the next settings tick of both terminals.
  clock_->advance(5100ms);
  ASSERT_TRUE(frames_until([&] { return b.charts.windows.at(1).drawings.shapes.size() == 1; }));
  EXPECT_EQ(b.charts.windows.at(1).drawings_edited_at_ms, a.charts.windows.at(1).drawings_edited_at_ms);
  EXPECT_GT(a.charts.windows.at(1).drawings_edited_at_ms, 0);

  // Both upload the same drawings from now on: their echoes change neither.
  const auto rev_a = a.charts.windows.at(1).drawings.revision;
  const auto rev_b = b.charts.windows.at(1).drawings.revision;
  clock_->advance(5100ms);
  const auto posts = double_.fake.count("/rest/v1/user_settings");
  ASSERT_TRUE(frames_until([&] { return double_.fake.count("/rest/v1/user_settings") >= posts + 2; }));
  ASSERT_TRUE(frames_until_changes_applied());
  EXPECT_EQ(a.charts.windows.at(1).drawings.revision, rev_a);
  EXPECT_EQ(b.charts.windows.at(1).drawings.revision, rev_b);
}

}  // namespace
}  // namespace korvane::app::testing
