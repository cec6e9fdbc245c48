// The signed-in paper account through the backend double over TLS: the default account, the
// loads after sign-in, the order sync, and a restart that brings the same account back.
#include <nlohmann/json.hpp>

#include <thread>

#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/export/trading_report.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-core/trading/metrics.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class CloudTrading : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    user_ = double_.fake.add_user("a@x.io", "pw");
  }

  // A fresh App that signs in as the double's user (a restart of the program).
  App& signed_in_app(std::chrono::milliseconds timeout = auth::kBackendRequestTimeout) {
    if (app_) app_.reset();
    AppDeps d = offline_deps();
    d.load_session = {};
    auto client = double_.client(timeout);
    d.backend_client = [client] { return std::optional<auth::AuthClient>(client); };
    d.session_storage = auth::SessionStorage{nullptr, config_dir() / "korvane" / "session.json"};
    app_ = std::make_unique<App>(std::move(d));
    if (!gui_) start_gui();
    apply_auth_action(*app_, auth::auth_action::SignIn{"a@x.io", "pw"});
    EXPECT_TRUE(frames_until([&] { return auth::is_signed_in(app_->account.sign_in.state); }));
    return *app_;
  }
  // A second program signed in as the same user on another machine; from then on every frame
  // runs both.
  App& second_machine() {
    AppDeps d = offline_deps();
    d.load_session = {};
    d.data_folder = root_ / "second";
    std::filesystem::create_directories(d.data_folder);
    auto client = double_.client();
    d.backend_client = [client] { return std::optional<auth::AuthClient>(client); };
    d.session_storage = auth::SessionStorage{nullptr, root_ / "second" / "session.json"};
    other_ = std::make_unique<App>(std::move(d));
    apply_auth_action(*other_, auth::auth_action::SignIn{"a@x.io", "pw"});
    EXPECT_TRUE(frames_until([&] { return auth::is_signed_in(other_->account.sign_in.state); }));
    return *other_;
  }
  FrameContext run_frame(std::chrono::milliseconds step = 16ms) {
    FrameContext frame = AppFixture::run_frame(step);
    if (other_) {
      FrameContext second(gui_->ctx(), clock_->now_mono());
      gui_->run_frame([&] { app_update(*other_, second); });
    }
    return frame;
  }
  void TearDown() override {
    other_.reset();
    AppFixture::TearDown();
  }
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds step = 16ms) {
    // Up to 400 frames of manual time, so no timer runs further than the test means.
    for (int i = 0; i < 400; ++i) {
      run_frame(step);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    // On a loaded machine the double answers late: frames that move no clock, up to a bound.
    const auto until = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
    while (std::chrono::steady_clock::now() < until) {
      run_frame(0ms);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool hydrated(App* app = nullptr) {
    App& a = app ? *app : *app_;
    const auto& ct = a.account.cloud_trading;
    return ct.trading_hydrated() && ct.closed_trades_hydrated && cloud_bootstrap_complete(a, clock_->now_mono());
  }
  std::vector<json> rows(const char* table) {
    std::vector<json> out;
    for (const auto& r : double_.fake.rows(table)) out.push_back(json::parse(r));
    return out;
  }
  bool all_writes_landed() { return app_->account.cloud_trading.mirrors.idle(); }
  std::size_t writes_to(std::string_view path) {
    std::size_t n = 0;
    for (const auto& r : double_.fake.requests())
      if (r.path == path && r.method != "GET") ++n;
    return n;
  }

  std::unique_ptr<App> other_;
  auth::test::ScopedEnv no_keyring_{"KORVANE_NO_KEYRING", "1"};
  auth::test::BackendDouble double_;
  std::string user_;
};

TEST_F(CloudTrading, PaperAccountSurvivesARestartThroughTheBackend) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  auto accounts = rows("accounts");
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0]["name"], "Main");
  EXPECT_EQ(accounts[0]["is_default"], true);
  EXPECT_EQ(accounts[0]["balance"], 100000.0);
  const kit::Uuid account_id = *app.account.cloud_trading.active_account_id;
  EXPECT_EQ(accounts[0]["id"], account_id.to_string());

  // A filled market order opens a position; a limit order keeps working; a second position
  // is opened and closed into a closed trade.
  auto& paper = app.paper.account;
  paper.client_matching = true;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  trading::on_price_tick(paper, "ETHUSDT", 10);
  ASSERT_TRUE(trading::submit_order(paper, trading::new_order("BTCUSDT", trading::Side::Buy, 2)));
  auto limit = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 50;
  ASSERT_TRUE(trading::submit_order(paper, limit));
  ASSERT_TRUE(trading::submit_order(paper, trading::new_order("ETHUSDT", trading::Side::Buy, 3)));
  trading::SimPosition* eth = nullptr;
  for (auto& p : paper.positions)
    if (p.symbol == "ETHUSDT") eth = &p;
  ASSERT_NE(eth, nullptr);
  ASSERT_TRUE(trading::close_position(paper, eth->id));
  ASSERT_FALSE(paper.closed_trades.empty());
  const auto local_orders = paper.orders.size();

  ASSERT_TRUE(frames_until([&] {
    return rows("orders").size() == local_orders && rows("positions").size() == paper.positions.size() &&
           rows("closed_trades").size() == paper.closed_trades.size() && all_writes_landed();
  }));
  for (const auto& r : rows("orders")) {
    EXPECT_EQ(r["account_id"], account_id.to_string());
    EXPECT_EQ(r["user_id"], user_);
  }
  const auto positions_before = paper.positions;
  const auto trades_before = paper.closed_trades.size();

  // The restart: a new program signs in, finds the same account and loads it back.
  App& again = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  EXPECT_EQ(again.account.cloud_trading.active_account_id, account_id);
  EXPECT_EQ(rows("accounts").size(), 1u) << "no second default account";
  const auto& back = again.paper.account;
  ASSERT_EQ(back.orders.size(), 1u) << "only the working limit order comes back";
  EXPECT_EQ(back.orders[0].id, limit.id);
  EXPECT_EQ(back.orders[0].price, 50);
  ASSERT_EQ(back.positions.size(), positions_before.size());
  for (std::size_t i = 0; i < positions_before.size(); ++i) {
    EXPECT_EQ(back.positions[i].id, positions_before[i].id);
    EXPECT_EQ(back.positions[i].quantity, positions_before[i].quantity);
    EXPECT_EQ(back.positions[i].entry_price, positions_before[i].entry_price);
  }
  EXPECT_EQ(back.closed_trades.size(), trades_before);

  // Nothing loaded is written back (reads such as the reconcile's go on meanwhile).
  const auto writes = writes_to("/rest/v1/orders");
  for (int i = 0; i < 20; ++i) run_frame();
  EXPECT_EQ(writes_to("/rest/v1/orders"), writes);
}

// What the Account window, Metrics and the report show of the cash.
struct CashFigures {
  double balance, total_pnl, metrics_net_pnl, report_final_equity;
};
CashFigures cash_figures(const trading::SimAccount& a) {
  return {a.balance, windows::account_figures(a).total_pnl,
          trading::compute_trade_metrics(a.closed_trades, a.initial_balance).net_pnl,
          exports::report_summary(a).final_equity};
}

// The cash after a restart (or a sign-in elsewhere) is the cash before: starting balance plus
// realised P&L minus commissions, kept in the account row as fills happen.
TEST_F(CloudTrading, TheBalanceAfterARestartIsTheBalanceBefore) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated() && app.account.cloud_trading.account_hydrated; }));
  auto& paper = app.paper.account;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  ASSERT_TRUE(trading::submit_order(paper, trading::new_order("BTCUSDT", trading::Side::Buy, 2)));
  trading::on_price_tick(paper, "BTCUSDT", 99.5);
  ASSERT_TRUE(trading::close_position(paper, paper.positions.at(0).id));
  ASSERT_TRUE(paper.positions.empty());
  const CashFigures before = cash_figures(paper);
  // A loss of 1.00 and two commissions.
  EXPECT_LT(before.balance, kAccountStartingBalance - 1.0);
  // The figures agree to the cent (they add the same amounts in another order).
  EXPECT_DOUBLE_EQ(before.total_pnl, before.balance - kAccountStartingBalance);
  EXPECT_NEAR(before.metrics_net_pnl, before.total_pnl, 1e-6);
  EXPECT_DOUBLE_EQ(before.report_final_equity, before.balance);
  ASSERT_TRUE(frames_until([&] {
    const auto accounts = rows("accounts");
    return accounts.size() == 1u && accounts[0]["balance"] == before.balance && rows("closed_trades").size() == 1u &&
           all_writes_landed();
  }));

  // A restart reads the row back: every figure is what it was.
  App& again = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated() && again.account.cloud_trading.account_hydrated; }));
  ASSERT_EQ(again.paper.account.closed_trades.size(), 1u);
  const CashFigures after = cash_figures(again.paper.account);
  EXPECT_EQ(after.balance, before.balance);
  EXPECT_EQ(after.total_pnl, before.total_pnl);
  EXPECT_EQ(after.metrics_net_pnl, before.metrics_net_pnl);
  EXPECT_EQ(after.report_final_equity, before.report_final_equity);
  // Loading the row writes nothing back.
  const auto writes = writes_to("/rest/v1/accounts");
  for (int i = 0; i < 20; ++i) run_frame();
  EXPECT_EQ(writes_to("/rest/v1/accounts"), writes);
}

// The reset forgets what was synced of the old account: no close goes out for its vanished
// orders and positions (the reset's deletes remove them), a load still on its way brings none
// of its rows back, and a restart finds the fresh account with the starting balance.
TEST_F(CloudTrading, AResetAccountSendsNoClosesAndALateLoadBringsNothingBack) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated() && app.account.cloud_trading.account_hydrated; }));
  auto& paper = app.paper.account;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  trading::on_price_tick(paper, "ETHUSDT", 10);
  ASSERT_TRUE(trading::submit_order(paper, trading::new_order("BTCUSDT", trading::Side::Buy, 1)));
  auto limit = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 50;
  ASSERT_TRUE(trading::submit_order(paper, limit));
  ASSERT_TRUE(trading::submit_order(paper, trading::new_order("ETHUSDT", trading::Side::Buy, 3)));
  trading::on_price_tick(paper, "ETHUSDT", 11);
  for (const auto& p : paper.positions)
    if (p.symbol == "ETHUSDT") ASSERT_TRUE(trading::close_position(paper, p.id));
  ASSERT_TRUE(frames_until([&] {
    return rows("orders").size() == paper.orders.size() && rows("positions").size() == 1u &&
           rows("closed_trades").size() == 1u && all_writes_landed();
  }));
  cloud_event::ClosedTradesLoaded late;
  late.account_id = app.account.cloud_trading.active_account_id;
  late.trades = paper.closed_trades;
  const auto log_before = double_.fake.requests().size();

  windows::AccountPageRequests reset;
  reset.reset_paper = true;
  apply_account_page_requests(app, reset, app.ui.language, {}, app.alert_store.delivery.default_email_alerts);
  EXPECT_TRUE(paper.closed_trades.empty());
  on_closed_trades_loaded(app, late);
  EXPECT_TRUE(paper.closed_trades.empty()) << "a late load put the old history back";
  ASSERT_TRUE(frames_until([&] {
    return rows("orders").empty() && rows("positions").empty() && rows("closed_trades").empty() &&
           rows("accounts").at(0)["balance"] == kAccountStartingBalance && all_writes_landed();
  }));
  for (int i = 0; i < 20; ++i) run_frame();
  const auto requests = double_.fake.requests();
  for (std::size_t i = log_before; i < requests.size(); ++i) {
    const auto& r = requests[i];
    if (r.method == "GET" ||
        (r.path != "/rest/v1/orders" && r.path != "/rest/v1/positions" && r.path != "/rest/v1/closed_trades"))
      continue;
    EXPECT_EQ(r.method + " " + r.query.substr(0, 14), "DELETE account_id=eq.")
        << "not one of the reset's deletes: " << r.method << " " << r.path << "?" << r.query;
  }

  App& again = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated() && again.account.cloud_trading.account_hydrated; }));
  EXPECT_TRUE(again.paper.account.orders.empty());
  EXPECT_TRUE(again.paper.account.positions.empty());
  EXPECT_TRUE(again.paper.account.closed_trades.empty());
  EXPECT_EQ(again.paper.account.balance, kAccountStartingBalance);
}

TEST_F(CloudTrading, FailedLoadsKeepLocalDataAndBadRowsCostOnlyThemselves) {
  // The first positions answer holds one good row and one with a null open time; the first
  // orders answer is a 500.
  const char* good = R"({"id":"aaaaaaaa-0000-4000-8000-000000000001","symbol":"SOLUSDT","side":"Buy",)"
                     R"("quantity":4,"entry_price":20,"current_price":21,"opened_at":"2024-01-01T00:00:00Z"})";
  const char* bad = R"({"id":"aaaaaaaa-0000-4000-8000-000000000002","symbol":"XRPUSDT","side":"Buy",)"
                    R"("quantity":1,"entry_price":1,"current_price":1,"opened_at":null})";
  double_.fake.inject("/rest/v1/positions", korvane::testing::Reply::json(std::string("[") + good + "," + bad + "]"));
  double_.fake.inject("/rest/v1/orders", korvane::testing::Reply::json(R"({"message":"boom"})", 500));
  auth::test::LogCapture log("korvane_app::app");

  App& app = signed_in_app();
  // An order placed before the loads land must survive the failed one.
  trading::on_price_tick(app.paper.account, "BTCUSDT", 100);
  auto limit = trading::new_order("BTCUSDT", trading::Side::Sell, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 200;
  ASSERT_TRUE(trading::submit_order(app.paper.account, limit));

  ASSERT_TRUE(frames_until([&] { return cloud_bootstrap_complete(app, clock_->now_mono()); }));
  ASSERT_TRUE(frames_until([&] { return app.account.cloud_trading.open_positions_hydrated; }));
  ASSERT_EQ(app.paper.account.positions.size(), 1u);
  EXPECT_EQ(app.paper.account.positions[0].symbol, "SOLUSDT");
  EXPECT_TRUE(log.any_contains("hydrate_open_positions: row skipped"));
  EXPECT_TRUE(log.any_contains("hydrate_open_orders fetch: server returned an error: boom"));
  ASSERT_EQ(app.paper.account.orders.size(), 1u) << "a failed load empties nothing";
  EXPECT_FALSE(app.account.cloud_trading.trading_hydrated()) << "nothing is synced before the orders are known";

  // The retry lands; the order placed meanwhile is kept and sent.
  ASSERT_TRUE(frames_until([&] { return app.account.cloud_trading.trading_hydrated(); }, 500ms));
  ASSERT_EQ(app.paper.account.orders.size(), 1u);
  ASSERT_TRUE(frames_until([&] { return rows("orders").size() == 1u && all_writes_landed(); }));
  EXPECT_EQ(rows("orders")[0]["id"], limit.id.to_string());
}

TEST_F(CloudTrading, AFailedClosedTradeInsertIsRetriedUntilItLands) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  double_.fake.inject("/rest/v1/closed_trades", korvane::testing::Reply::json(R"({"message":"unavailable"})", 503), 2);
  auto& paper = app.paper.account;
  trading::on_price_tick(paper, "ETHUSDT", 10);
  ASSERT_TRUE(trading::submit_order(paper, trading::new_order("ETHUSDT", trading::Side::Buy, 3)));
  ASSERT_TRUE(trading::close_position(paper, paper.positions.at(0).id));
  ASSERT_EQ(paper.closed_trades.size(), 1u);
  ASSERT_TRUE(frames_until([&] { return rows("closed_trades").size() == 1u && all_writes_landed(); }, 500ms));
  EXPECT_EQ(double_.fake.count("/rest/v1/closed_trades"), 3u + 1u) << "two refusals, one insert, one load";
}

TEST_F(CloudTrading, VanishedOrdersArePatchedWithTheirRealFinalStatus) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  auto& paper = app.paper.account;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  auto filled = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  ASSERT_TRUE(trading::submit_order(paper, filled));
  auto working = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  working.order_type = trading::OrderType::Limit;
  working.price = 10;
  ASSERT_TRUE(trading::submit_order(paper, working));
  ASSERT_TRUE(frames_until([&] { return rows("orders").size() == 2u && all_writes_landed(); }));
  // Both leave the local list (as a reset of the list does).
  paper.orders.clear();
  paper.invalidate_order_index();
  ASSERT_TRUE(frames_until([&] {
    int closed = 0;
    for (const auto& r : rows("orders"))
      if (r["status"] != "Open" && r["status"] != "Pending") ++closed;
    return closed == 2 && all_writes_landed();
  }));
  for (const auto& r : rows("orders")) {
    if (r["id"] == filled.id.to_string()) {
      EXPECT_EQ(r["status"], "Filled");
      EXPECT_FALSE(r.contains("cancelled_at"));
    } else {
      EXPECT_EQ(r["status"], "Cancelled");
      EXPECT_TRUE(r.contains("cancelled_at"));
    }
  }
}

TEST_F(CloudTrading, AnUnreadableAccountLookupMakesNoSecondAccount) {
  double_.fake.inject("/rest/v1/accounts", korvane::testing::Reply::text("<html>bad gateway</html>"));
  auth::test::LogCapture log("korvane_app::app");
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return log.any_contains("default-parse"); }));
  for (int i = 0; i < 10; ++i) run_frame();
  EXPECT_TRUE(rows("accounts").empty());
  EXPECT_FALSE(app.account.cloud_trading.active_account_id);
  // The next attempt, 5 s after the first, finds a readable empty answer and makes one.
  ASSERT_TRUE(frames_until([&] { return hydrated(); }, 500ms));
  EXPECT_EQ(rows("accounts").size(), 1u);
}

TEST_F(CloudTrading, ReconcileDropsWhatTheServerNoLongerHolds) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  auto& paper = app.paper.account;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  auto limit = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 50;
  ASSERT_TRUE(trading::submit_order(paper, limit));
  ASSERT_TRUE(frames_until([&] { return rows("orders").size() == 1u && all_writes_landed(); }));

  // Another machine cancels it on the server.
  kit::JsonValue patch = kit::JsonValue::object();
  patch.set("status", "Cancelled");
  auto token = auth::current_session(app.account.sign_in.state)->access_token;
  ASSERT_TRUE(*net::block_on(double_.rt,
                             auth::rest_patch(double_.client(), token, "orders?id=eq." + limit.id.to_string(), patch)));
  ASSERT_TRUE(frames_until([&] { return paper.orders.empty(); }, 500ms));
  EXPECT_FALSE(app.account.cloud_trading.mirrors.orders.holds(limit.id));
  for (int i = 0; i < 10; ++i) run_frame();
  EXPECT_EQ(rows("orders").at(0)["status"], "Cancelled") << "a pruned order is not patched again";
}

TEST_F(CloudTrading, ASecondMachineLoadsTheSameAccountAndDropsWhatTheFirstCancelled) {
  App& first = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  auto& paper = first.paper.account;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  auto limit = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 50;
  ASSERT_TRUE(trading::submit_order(paper, limit));
  ASSERT_TRUE(frames_until([&] { return rows("orders").size() == 1u && all_writes_landed(); }));

  App& second = second_machine();
  ASSERT_TRUE(frames_until([&] { return hydrated(&second); }));
  EXPECT_EQ(second.account.cloud_trading.active_account_id, first.account.cloud_trading.active_account_id);
  EXPECT_EQ(rows("accounts").size(), 1u);
  ASSERT_EQ(second.paper.account.orders.size(), 1u);
  EXPECT_EQ(second.paper.account.orders[0].id, limit.id);

  // The first machine cancels it; the second's next reconcile lets it go.
  ASSERT_TRUE(trading::cancel_order(paper, limit.id));
  ASSERT_TRUE(frames_until([&] { return rows("orders").at(0)["status"] == "Cancelled" && all_writes_landed(); }));
  ASSERT_TRUE(frames_until([&] { return second.paper.account.orders.empty(); }, 500ms));
  EXPECT_EQ(rows("orders").size(), 1u);
  EXPECT_EQ(rows("orders").at(0)["status"], "Cancelled") << "the second machine writes nothing back";
}

TEST_F(CloudTrading, ALateHistoryDoesNotHoldTheTerminalAndStillLands) {
  double_.fake.delay_next("GET", "/rest/v1/closed_trades", 3000ms);
  auth::test::LogCapture log("korvane_app::app");
  App& app = signed_in_app();
  // More than 5 s after the bootstrap started the terminal opens without the history.
  ASSERT_TRUE(frames_until([&] { return cloud_bootstrap_complete(app, clock_->now_mono()); }, 500ms));
  EXPECT_FALSE(app.account.cloud_trading.closed_trades_hydrated);
  EXPECT_TRUE(log.any_contains("cloud bootstrap: closed_trades hydrate exceeded 5s; continuing without blocking UI"));
  ASSERT_TRUE(frames_until([&] { return app.account.cloud_trading.closed_trades_hydrated; }, 0ms));
}

TEST_F(CloudTrading, PresenceHeartbeatsOnlyWhileTheWindowHasTheFocus) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  // Frames without a host cannot tell the focus: they count as focused.
  ASSERT_TRUE(frames_until([&] { return double_.fake.count("/rest/v1/alert_presence") == 1u; }, 0ms));
  korvane::testing::HeadlessWindows host;
  auto hosted_frame = [&](std::chrono::milliseconds step) {
    clock_->advance(step);
    shell::FrameContext hosted(gui_->ctx(), clock_->now_mono(), &host);
    FrameContext frame(gui_->ctx(), clock_->now_mono(), &hosted);
    gui_->run_frame([&] { app_update(app, frame); });
  };
  host.main_focused = false;
  for (int i = 0; i < 120; ++i) hosted_frame(1s);  // two minutes in the background
  host.main_focused = true;
  hosted_frame(16ms);
  korvane::testing::wait_until([&] {
    hosted_frame(0ms);
    return double_.fake.count("/rest/v1/alert_presence") >= 2u;
  });
  EXPECT_EQ(double_.fake.count("/rest/v1/alert_presence"), 2u) << "none in the background, one on coming back";
}

TEST_F(CloudTrading, AReconcileReadOvertakenByAWriteKeepsTheRow) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  // The first reconcile starts in the frame the order is first sent: its orders read is
  // answered before the upsert lands, and its positions read only after it.
  double_.fake.delay_next("POST", "/rest/v1/orders", 200ms);
  double_.fake.delay_next("GET", "/rest/v1/positions", 800ms);
  auto& paper = app.paper.account;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  auto limit = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 50;
  ASSERT_TRUE(trading::submit_order(paper, limit));
  run_frame();
  ASSERT_TRUE(app.account.cloud_trading.reconcile_in_flight);
  ASSERT_TRUE(frames_until([&] { return !app.account.cloud_trading.reconcile_in_flight && all_writes_landed(); }, 0ms));
  ASSERT_EQ(paper.orders.size(), 1u) << "the read overtaken by the write says nothing about the order";
  EXPECT_TRUE(app.account.cloud_trading.mirrors.orders.holds(limit.id));
  EXPECT_EQ(rows("orders").size(), 1u);
}

TEST_F(CloudTrading, ARefusedOrderUpsertIsSentAgainAndNeverPruned) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  double_.fake.inject("POST", "/rest/v1/orders", korvane::testing::Reply::json(R"({"message":"boom"})", 500), 2);
  auto& paper = app.paper.account;
  trading::on_price_tick(paper, "BTCUSDT", 100);
  auto limit = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  limit.order_type = trading::OrderType::Limit;
  limit.price = 50;
  ASSERT_TRUE(trading::submit_order(paper, limit));
  // Reconciles run meanwhile (every 5 s); the server lacks the order until the third upsert.
  ASSERT_TRUE(frames_until([&] { return rows("orders").size() == 1u && all_writes_landed(); }, 500ms));
  EXPECT_EQ(writes_to("/rest/v1/orders"), 3u);
  ASSERT_EQ(paper.orders.size(), 1u);
  EXPECT_EQ(rows("orders")[0]["id"], limit.id.to_string());
}

// The mirrors run after the steps that apply the windows' requests: an edit's write leaves in
// the frame the edit was made, not one frame later.
TEST_F(CloudTrading, AWriteLeavesInTheFrameOfTheRequestThatCausedIt) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  trading::on_price_tick(app.paper.account, "BTCUSDT", 100);
  trading::SimOrder order = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  order.order_type = trading::OrderType::Limit;
  order.price = 50;
  ASSERT_TRUE(trading::submit_order(app.paper.account, order));
  ASSERT_TRUE(frames_until([&] { return !rows("orders").empty() && all_writes_landed(); }));
  app.requests.sink.push(panels::ModifyOrderPrice{order.id, 60});
  run_frame();
  EXPECT_TRUE(app.account.cloud_trading.mirrors.orders.writes().in_flight(order.id));
  ASSERT_TRUE(frames_until([&] { return rows("orders").at(0)["price"] == 60.0 && all_writes_landed(); }));
}

TEST_F(CloudTrading, ResultsOfAnEarlierSessionOrAnotherAccountAreDropped) {
  App& app = signed_in_app();
  ASSERT_TRUE(frames_until([&] { return hydrated(); }));
  trading::SimOrder stray = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  cloud_event::OpenOrdersLoaded other{{stray}, kit::Uuid::v4(), false};
  on_open_orders_loaded(app, other);
  EXPECT_TRUE(app.paper.account.orders.empty());

  // Sign-out while loads may still run: nothing of them is applied, nothing is written.
  sign_out_and_reset(app);
  EXPECT_FALSE(app.account.cloud_trading.active_account_id);
  EXPECT_EQ(app.account.cloud_trading.mirrors.orders.held_count(), 0u);
}

}  // namespace
}  // namespace korvane::app::testing
