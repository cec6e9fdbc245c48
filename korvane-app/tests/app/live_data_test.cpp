// The terminal's live data end to end, headless: the first chart's history asked where the
// market is reached and never stood in for, and price alerts made in the editor's form
// ("BTCUSDT") firing on a chart's data keyed "BTC", through the relay double and through the
// exchange doubles.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app_fixture.h"
#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/market/market_state.h"
#include "korvane-core/feed/binance_feed.h"
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/venue_feeds.h"
#include "testing/fake_binance_stream.h"
#include "testing/hostile_http.h"
#include "testing/http_server.h"
#include "testing/relay_ws.h"
#include "testing/ws_server.h"

namespace korvane::app {
namespace {

using korvane::testing::Reply;
using namespace std::chrono_literals;

// One-minute bars ending now at about `price`, as the relay's and the exchange's REST give them.
std::string kline_rows(double price) {
  const std::int64_t now = kit::system_clock()->now_unix_ms();
  std::string rows;
  for (std::int64_t t = now - now % 60000 - 4 * 60000; t <= now; t += 60000)
    rows += (rows.empty() ? "" : ",") + fmt::format(R"([{},"{}","{}","{}","{}","3",{},"300",3,"1","100","0"])", t,
                                                    price, price + 1, price - 1, price + 0.5, t + 59999);
  return "[" + rows + "]";
}

alerts::AlertRecord price_alert(std::string symbol, double level) {
  alerts::AlertRecord a = alerts::price_alert_above(symbol, level, symbol + " above");
  a.notify_sound = false;
  return a;
}

// Holds the relay's history answers until opened.
struct AnswerGate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, 20s, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

class LiveData : public testing::AppFixture {
 protected:
  AnswerGate gate;  // outlives the servers whose handlers wait on it
  korvane::testing::FakeRelayWs relay{"tok"};
  korvane::testing::TestHttpServer relay_rest;
  korvane::testing::TestHttpServer exchange;  // no route: every direct ask is a 404 here

  void TearDown() override {
    gate.release();
    AppFixture::TearDown();
    feed::clear_broker_rest_config();
  }
  // The relay as the only way to the market: the exchange's hosts answer nothing useful.
  App& start_relay_app() {
    AppDeps deps = offline_deps();
    feed::feed_registry_register(*deps.feeds, std::make_shared<feed::BinanceFeed>());
    deps.start_network_tasks = true;
    deps.urls.broker_ws = relay.url();
    deps.urls.broker_rest = relay_rest.base_url();
    deps.urls.broker_token = "tok";
    deps.urls.exchange_base = exchange.base_url();
    deps.heatmap_folder = root_ / "heatmap";
    app_ = std::make_unique<App>(std::move(deps));
    app_->alert_engine.output = {};
    start_gui();
    return *app_;
  }
  chart::ChartWindowState& first_chart() { return app_->charts.windows.begin()->second; }
  market::CandleSeries first_series() { return app_->market->symbols.at("BTC").series->get(); }
  std::size_t direct_history_asks() {
    std::size_t n = 0;
    for (const auto& r : exchange.requests()) n += r.path.find("klines") != std::string::npos;
    return n;
  }
};

// The first chart's history comes from the relay's REST (the relay's settings are in place
// before the start-up load); until it comes the chart says it is loading over no bars at all.
TEST_F(LiveData, TheFirstChartLoadsFromTheRelayAndShowsNoBarsBefore) {
  relay_rest.get("/v1/klines", [&](const korvane::testing::RecordedRequest&) {
    gate.wait();
    return Reply::json(kline_rows(64600));
  });
  start_relay_app();
  ASSERT_TRUE(frames_until([&] { return relay_rest.count("/v1/klines") >= 1 && first_chart().view.history_loading; }));
  EXPECT_TRUE(first_series().empty());
  gate.release();
  ASSERT_TRUE(frames_until([&] { return !first_series().empty() && !first_chart().view.history_loading; }));
  const market::CandleSeries bars = first_series();
  for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_NEAR(bars.close[i], 64600, 100) << i;
  EXPECT_FALSE(first_chart().view.error_message);
  EXPECT_EQ(direct_history_asks(), 0u);
}

// A failed load shows its banner over an empty chart; a trade that comes meanwhile makes a bar
// at its own price, never one appended to made-up bars.
TEST_F(LiveData, AFailedFirstLoadShowsItsBannerOverAnEmptyChart) {
  relay_rest.get("/v1/klines", Reply::json(R"({"error":"upstream down"})", 502));
  start_relay_app();
  ASSERT_TRUE(frames_until([&] { return first_chart().view.error_message.has_value(); }));
  EXPECT_FALSE(first_chart().view.history_loading);
  EXPECT_EQ(first_chart().data.history_notice, first_chart().view.error_message);
  EXPECT_TRUE(first_series().empty());
  ASSERT_TRUE(frames_until([&] {
    for (const auto& m : relay.received_all())
      if (m == R"({"op":"subscribe","ch":"trade","sym":"BTCUSDT"})") return true;
    return false;
  }));
  const std::int64_t now = kit::system_clock()->now_unix_ms();
  relay.push(fmt::format(R"({{"ev":"trade","sym":"BTCUSDT","p":64600.5,"v":1,"ts":{}}})", now));
  ASSERT_TRUE(frames_until([&] { return !first_series().empty(); }));
  const market::CandleSeries bars = first_series();
  for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(bars.close[i], 64600.5f) << i;
  EXPECT_EQ(direct_history_asks(), 0u);
}

// A history answer that trickles, or that outgrows the cap, fails as any other load does: the
// chart's banner with its retry, which loads the history once the answers are sound again.
TEST_F(LiveData, ATrickledOrOversizedFirstLoadShowsItsBannerAndRetries) {
  for (const auto& [flood, error] : {std::pair{Reply::Flood::trickle, "operation timed out"},
                                     std::pair{Reply::Flood::gzip_bomb, "response larger than"}}) {
    korvane::testing::ShortLowSpeedWindow window(flood);
    SCOPED_TRACE(error);
    std::atomic<bool> sound{false};
    relay_rest.get("/v1/klines", [&sound, flood = flood](const korvane::testing::RecordedRequest&) {
      return sound ? Reply::json(kline_rows(64600)) : Reply::flooding(flood);
    });
    start_relay_app();
    ASSERT_TRUE(frames_until([&] { return first_chart().view.error_message.has_value(); }));
    EXPECT_NE(first_chart().view.error_message->find(error), std::string::npos) << *first_chart().view.error_message;
    EXPECT_EQ(first_chart().data.history_notice, first_chart().view.error_message);
    EXPECT_TRUE(first_chart().data.history_retry_at);
    EXPECT_TRUE(first_series().empty());
    sound = true;
    clock_->advance(std::chrono::seconds(31));
    // The load fills the shared series on its own thread; the frame that takes its result clears the banner.
    ASSERT_TRUE(frames_until([&] { return !first_series().empty() && !first_chart().view.error_message; }));
    stop_gui();
    app_.reset();
  }
}

// The editor's "BTCUSDT" fires on the relay's trades of the first chart, whose data is keyed
// "BTC", and so does a rule on "BTC" itself.
TEST_F(LiveData, AnEditorAlertFiresOnTheRelaysTradesOfTheChartsSymbol) {
  relay_rest.get("/v1/klines", [](const korvane::testing::RecordedRequest&) { return Reply::json(kline_rows(100)); });
  App& app = start_relay_app();
  alerts::alerts_push(app.alert_store, price_alert("BTCUSDT", 150));
  alerts::alerts_push(app.alert_store, price_alert("BTC", 150));
  ASSERT_TRUE(frames_until([&] {
    for (const auto& m : relay.received_all())
      if (m == R"({"op":"subscribe","ch":"trade","sym":"BTCUSDT"})") return true;
    return false;
  }));
  auto trade = [&](double price) {
    relay.push(fmt::format(R"({{"ev":"trade","sym":"BTCUSDT","p":{},"v":1,"ts":{}}})", price,
                           kit::system_clock()->now_unix_ms()));
  };
  trade(100);
  ASSERT_TRUE(frames_until([&] {
    auto it = app.alert_store.last_prices.find("BTCUSDT");
    return it != app.alert_store.last_prices.end() && it->second == 100;
  }));
  trade(200);
  ASSERT_TRUE(frames_until([&] { return app.alert_store.alerts[0].triggered && app.alert_store.alerts[1].triggered; }));
  // One instrument, one price a frame: each rule fired once.
  EXPECT_EQ(app.alert_store.recent_triggers.size(), 2u);
}

// The same through the exchange doubles, with no relay: the first chart's own stream carries
// the trades.
TEST_F(LiveData, AnEditorAlertFiresOnTheExchangesTradesOfTheChartsSymbol) {
  korvane::testing::TestHttpServer rest;
  rest.get("/api/v3/klines", [](const korvane::testing::RecordedRequest&) { return Reply::json(kline_rows(100)); });
  korvane::testing::TestWsServer stream;
  // Trades swinging across the level, a little apart so that the frames see both sides.
  std::vector<korvane::testing::WsAction> script;
  for (std::uint64_t id = 1; id <= 400; ++id) {
    script.push_back(korvane::testing::WsAction::send_text(korvane::testing::binance_trade_frame(
        "BTCUSDT", id, id % 2 ? "100" : "200", "1", kit::system_clock()->now_unix_ms(), false)));
    script.push_back(korvane::testing::WsAction::silence(50ms));
  }
  stream.script(std::move(script));
  feed::set_binance_hosts({rest.base_url(), rest.base_url()});
  feed::set_venue_rest_hosts({rest.base_url(), rest.base_url(), rest.base_url(), rest.base_url()});
  const std::string ws = korvane::testing::binance_stream_base(stream);
  feed::set_binance_stream_hosts({ws, ws});

  AppDeps deps = offline_deps();
  feed::feed_registry_register(*deps.feeds, std::make_shared<feed::BinanceFeed>());
  deps.start_network_tasks = true;
  deps.heatmap_folder = root_ / "heatmap";
  app_ = std::make_unique<App>(std::move(deps));
  app_->alert_engine.output = {};
  start_gui();
  App& app = *app_;
  alerts::alerts_push(app.alert_store, price_alert("BTCUSDT", 150));
  const bool fired = frames_until([&] { return app.alert_store.alerts[0].triggered; });
  app_.reset();
  feed::set_binance_hosts({});
  feed::set_venue_rest_hosts({});
  feed::set_binance_stream_hosts({});
  EXPECT_TRUE(fired);
}

}  // namespace
}  // namespace korvane::app
