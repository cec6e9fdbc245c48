// The terminal after a session the server ended, against the backend double: the next user
// sees, sends and fires nothing of the previous one whichever of their loads fails or comes
// late, and the previous user's next sign-in brings back what the server holds.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/price_alerts.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/net/task_census.h"
#include "korvane-core/trading/sim/account.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class NextUser : public AppFixture {
 protected:
  void TearDown() override {
    end_case();
    AppFixture::TearDown();
  }

  // A double of its own with two users, and a signed-out terminal against it.
  void start_case() {
    end_case();
    double_ = std::make_unique<auth::test::BackendDouble>();
    a_ = double_->fake.add_user("a@x.io", "pw");
    b_ = double_->fake.add_user("b@x.io", "pw");
    AppDeps d = offline_deps();
    d.load_session = {};
    auto client = double_->client();
    d.backend_client = [client] { return std::optional<auth::AuthClient>(client); };
    d.session_storage = auth::SessionStorage{nullptr, config_dir() / "korvane" / "session.json"};
    app_ = std::make_unique<App>(std::move(d));
    start_gui();
  }
  // The held answer goes first, then the terminal, then the double it talks to.
  void end_case() {
    release_held();
    stop_gui();
    app_.reset();
    double_.reset();
  }
  // The next GET of `path` answers "[]" once the test lets it go.
  void hold_next_read(const std::string& path) {
    held_.emplace();
    korvane::testing::Reply r = korvane::testing::Reply::json("[]");
    r.held_until = held_->get_future().share();
    double_->fake.inject("GET", path, r, 1);
  }
  void release_held() {
    if (held_) held_->set_value();
    held_.reset();
  }
  void fail_next_read(const std::string& path) {
    double_->fake.inject("GET", path, korvane::testing::Reply::json(R"({"message":"unavailable"})", 503), 1);
  }

  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds step = 100ms) {
    return AppFixture::frames_until(done, step);
  }
  void sign_in(const char* email) {
    apply_auth_action(*app_, auth::auth_action::SignIn{email, "pw"});
    ASSERT_TRUE(frames_until([&] { return auth::is_signed_in(app_->account.sign_in.state); }));
  }
  bool trading_loaded() {
    const auto& ct = app_->account.cloud_trading;
    return ct.trading_hydrated() && ct.closed_trades_hydrated && cloud_bootstrap_complete(*app_, clock_->now_mono());
  }
  bool alerts_settled() { return app_->alert_store.loaded || app_->alert_store.load_error.has_value(); }
  // The writes sent have ended (refused ones may wait for their retry).
  bool writes_ended() {
    for (const auto& s : app_->account.cloud_trading.status())
      if (s.in_flight > 0) return false;
    return net::running_tasks(*app_->runtime, "alert_fires mirror") == 0 &&
           net::running_tasks(*app_->runtime, "alert op") == 0;
  }
  // A few frames for the sync to send what it will, then until those writes have ended.
  void settle() {
    for (int i = 0; i < 5; ++i) run_frame(100ms);
    EXPECT_TRUE(frames_until([&] { return writes_ended(); }));
  }
  void terminal_notices_the_end() {
    ASSERT_TRUE(frames_until([&] { return !auth::is_signed_in(app_->account.sign_in.state); }, 250ms));
    ASSERT_TRUE(std::holds_alternative<auth::auth_state::Failed>(app_->account.sign_in.state));
    EXPECT_EQ(std::get<auth::auth_state::Failed>(app_->account.sign_in.state).message, auth::kSessionExpired);
  }

  std::vector<json> rows_of(const char* table, const std::string& user) {
    std::vector<json> out;
    for (const auto& text : double_->fake.rows(table))
      if (json r = json::parse(text); r.value("user_id", "") == user) out.push_back(std::move(r));
    return out;
  }
  std::set<std::string> ids_of(const char* table, const std::string& user) {
    std::set<std::string> out;
    for (const json& r : rows_of(table, user)) {
      if (std::string_view(table) == "orders" && r.value("status", "") != "Pending" &&
          r.value("status", "") != "Open" && r.value("status", "") != "PartiallyFilled")
        continue;  // what the working orders' load reads
      out.insert(r.value("id", ""));
    }
    return out;
  }
  template <class Rows>
  static std::set<std::string> ids_in(const Rows& rows) {
    std::set<std::string> out;
    for (const auto& r : rows) out.insert(r.id.to_string());
    return out;
  }
  kit::Uuid place(trading::SimOrder order) {
    auto id = trading::submit_order(app_->paper.account, std::move(order));
    EXPECT_TRUE(id);
    return id.value_or(kit::Uuid{});
  }
  static trading::SimOrder limit_buy(const char* symbol, double price) {
    auto o = trading::new_order(symbol, trading::Side::Buy, 1);
    o.order_type = trading::OrderType::Limit;
    o.price = price;
    return o;
  }
  // A round trip on `symbol`: one closed trade more.
  void round_trip(const char* symbol, double qty) {
    auto& paper = app_->paper.account;
    place(trading::new_order(symbol, trading::Side::Buy, qty));
    const auto open = std::ranges::find(paper.positions, std::string_view(symbol), &trading::SimPosition::symbol);
    ASSERT_NE(open, paper.positions.end());
    ASSERT_TRUE(trading::close_position(paper, open->id));
  }
  kit::Uuid routed_alert(alerts::AlertRecord a) {
    a.channel_ids = {kit::Uuid::v4()};
    const kit::Uuid id = a.id;
    alerts::create_alert(app_->alert_store, std::move(a));
    return id;
  }

  std::unique_ptr<auth::test::BackendDouble> double_;
  std::optional<std::promise<void>> held_;
  std::string a_, b_;
  auth::test::ScopedEnv no_keyring_{"KORVANE_NO_KEYRING", "1"};
};

// A trades and sets an alert; the server ends A's sessions; A trades and sets another alert
// before the terminal notices; the terminal shows the expiry and B signs in, with one of B's
// loads failing or, for the closed trades, answering past the 5 s the start-up waits.
TEST_F(NextUser, NothingOfThePreviousUserIsListedStoredOrFiredForTheNextAndTheirSignInBringsItBack) {
  struct Case {
    const char* name;
    const char* path;  // the read of B's that fails or is held
    bool held;
  };
  const Case cases[] = {
      {"orders load fails", "/rest/v1/orders", false},
      {"positions load fails", "/rest/v1/positions", false},
      {"closed trades load fails", "/rest/v1/closed_trades", false},
      {"closed trades past 5 s", "/rest/v1/closed_trades", true},
      {"alerts load fails", "/rest/v1/alerts", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_case();
    sign_in("a@x.io");
    ASSERT_TRUE(frames_until([&] { return trading_loaded() && app_->alert_store.loaded; }));
    auto& paper = app_->paper.account;
    paper.client_matching = true;
    for (const char* s : {"BTCUSDT", "ETHUSDT", "SOLUSDT"}) trading::on_price_tick(paper, s, 100);
    place(trading::new_order("BTCUSDT", trading::Side::Buy, 0.01));
    const kit::Uuid working = place(limit_buy("BTCUSDT", 50));
    round_trip("ETHUSDT", 3);
    const kit::Uuid alert = routed_alert(alerts::price_alert_above("BTCUSDT", 150, "above 150"));
    ASSERT_TRUE(frames_until([&] {
      return rows_of("positions", a_).size() == 1 && ids_of("orders", a_).size() == 1 &&
             rows_of("closed_trades", a_).size() == 1 && rows_of("alerts", a_).size() == 1 && writes_ended() &&
             app_->account.cloud_trading.mirrors.idle();
    }));

    double_->fake.end_sessions(a_);
    place(limit_buy("BTCUSDT", 40));
    place(limit_buy("ETHUSDT", 40));
    place(trading::new_order("SOLUSDT", trading::Side::Buy, 2));
    round_trip("ETHUSDT", 1);
    routed_alert(alerts::price_alert_below("BTCUSDT", 20, "below 20"));
    terminal_notices_the_end();
    ASSERT_EQ(run_frame().kind(), kSignInFrame);

    std::set<std::string> of_a = ids_in(paper.orders);
    of_a.merge(ids_in(paper.positions));
    of_a.merge(ids_in(paper.closed_trades));
    of_a.merge(ids_in(app_->alert_store.alerts));
    ASSERT_EQ(app_->alert_store.alerts.size(), 2u);
    const char* tables[] = {"orders", "positions", "closed_trades", "alerts"};
    std::map<std::string, std::set<std::string>> a_on_server;
    for (const char* t : tables) a_on_server[t] = ids_of(t, a_);

    if (c.held)
      hold_next_read(c.path);
    else
      fail_next_read(c.path);
    sign_in("b@x.io");
    if (c.held) {
      ASSERT_TRUE(frames_until([&] { return app_->account.cloud_trading.trading_hydrated() && alerts_settled(); }));
      run_frame(5100ms);
      ASSERT_TRUE(cloud_bootstrap_complete(*app_, clock_->now_mono())) << "the history is waited for 5 s at most";
      settle();
      release_held();
    }
    ASSERT_TRUE(frames_until([&] { return trading_loaded() && alerts_settled(); }));
    // A price past both of A's levels.
    begin_price_alert_pass(*app_);
    for (double price : {100.0, 160.0, 10.0}) evaluate_price_alerts(*app_, "BTCUSDT", price, clock_->now_unix_ms());
    finish_price_alert_pass(*app_, clock_->now_unix_ms());
    settle();

    const std::set<std::string> listed[] = {ids_in(paper.orders), ids_in(paper.positions), ids_in(paper.closed_trades),
                                            ids_in(app_->alert_store.alerts)};
    for (const auto& ids : listed)
      for (const std::string& id : ids) EXPECT_FALSE(of_a.contains(id)) << "A's row " << id << " listed for B";
    EXPECT_TRUE(app_->alert_store.recent_triggers.empty()) << "an alert of A fired for B";
    EXPECT_TRUE(app_->alert_engine.notices.toasts.empty());
    for (const char* t : {"orders", "positions", "closed_trades", "alerts", "alert_channels", "alert_fires"})
      for (const json& r : rows_of(t, b_)) ADD_FAILURE() << t << " row stored under B: " << r.dump();

    sign_out_and_reset(*app_);
    sign_in("a@x.io");
    ASSERT_TRUE(frames_until([&] { return trading_loaded() && app_->alert_store.loaded; }));
    for (const char* t : tables) EXPECT_EQ(ids_of(t, a_), a_on_server[t]) << t << " of A changed on the server";
    EXPECT_EQ(ids_in(paper.orders), a_on_server["orders"]);
    EXPECT_EQ(ids_in(paper.positions), a_on_server["positions"]);
    EXPECT_EQ(ids_in(paper.closed_trades), a_on_server["closed_trades"]);
    EXPECT_EQ(ids_in(app_->alert_store.alerts), a_on_server["alerts"]);
    EXPECT_TRUE(a_on_server["orders"].contains(working.to_string()));
    EXPECT_TRUE(a_on_server["alerts"].contains(alert.to_string()));
  }
}

// The same user after the expiry, with one table's load failing: the other table, whose load
// did not fail, holds what the server holds, and a row removed on another machine meanwhile
// does not come back from the local list.
TEST_F(NextUser, ATableWhoseOwnLoadDidNotFailHoldsWhatTheServerHolds) {
  struct Case {
    const char* failing;
    const char* held;  // answered only once the failure is in
    const char* table;
  };
  const Case cases[] = {
      {"/rest/v1/orders", "/rest/v1/positions", "positions"},
      {"/rest/v1/positions", "/rest/v1/orders", "orders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    start_case();
    sign_in("a@x.io");
    ASSERT_TRUE(frames_until([&] { return trading_loaded(); }));
    auto& paper = app_->paper.account;
    paper.client_matching = true;
    trading::on_price_tick(paper, "BTCUSDT", 100);
    place(trading::new_order("BTCUSDT", trading::Side::Buy, 0.01));
    const kit::Uuid working = place(limit_buy("BTCUSDT", 50));
    ASSERT_EQ(paper.positions.size(), 1u);
    const kit::Uuid position = paper.positions[0].id;
    ASSERT_TRUE(frames_until([&] {
      return rows_of("positions", a_).size() == 1 && ids_of("orders", a_).size() == 1 &&
             app_->account.cloud_trading.mirrors.idle();
    }));
    double_->fake.end_sessions(a_);
    terminal_notices_the_end();

    // Another machine of A's removes the row while this terminal is signed out.
    const std::string removed = std::string_view(c.table) == "orders" ? working.to_string() : position.to_string();
    auto gone = net::block_on(double_->rt, auth::rest_delete(double_->client(), double_->fake.access_token_for(a_),
                                                             std::string(c.table) + "?id=eq." + removed));
    ASSERT_TRUE(gone && *gone);
    ASSERT_FALSE(ids_of(c.table, a_).contains(removed));

    fail_next_read(c.failing);
    hold_next_read(c.held);
    sign_in("a@x.io");
    ASSERT_TRUE(frames_until([&] { return app_->account.cloud_trading.account_loads_retry_at.has_value(); }, 16ms));
    release_held();
    ASSERT_TRUE(frames_until([&] { return trading_loaded(); }));
    settle();
    const std::set<std::string> listed =
        std::string_view(c.table) == "orders" ? ids_in(paper.orders) : ids_in(paper.positions);
    EXPECT_FALSE(listed.contains(removed)) << "the removed row came back";
    EXPECT_FALSE(ids_of(c.table, a_).contains(removed)) << "the removed row was written again";
  }
}

}  // namespace
}  // namespace korvane::app::testing
