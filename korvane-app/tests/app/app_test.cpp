// The App built offline, the first symbol's state, and the frame update run headless.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "app_fixture.h"
#include "korvane-app/app/event_pump.h"
#include "korvane-app/app/frame_stats.h"
#include "korvane-app/app/task_messages.h"
#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/drawing_tools/drawing_ui_state.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/market/startup_market.h"
#include "korvane-core/feed/binance_feed.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/twelvedata/news.h"
#include "testing/http_server.h"
#include "testing/market_double.h"
#include "testing/relay_ws.h"
#include "testing/wait.h"

namespace korvane::app {
namespace {

using testing::AppFixture;
using namespace std::chrono_literals;

TEST_F(AppFixture, ConstructorPreparesTheFirstSymbolOffline) {
  App& app = make_app();
  const live_market::MarketState& m = *app.market;
  ASSERT_TRUE(m.symbols.contains("BTC"));
  const live_market::SymbolEntry& btc = m.symbols.at("BTC");
  ASSERT_TRUE(btc.series);
  // No bar before the history's: nothing made up stands in for prices.
  EXPECT_EQ(btc.series->read([](const auto& v) { return v.size(); }), 0u);
  ASSERT_TRUE(btc.history_load);
  EXPECT_EQ(btc.history_load->get().phase, live_market::SeriesLoad::Phase::Idle);  // offline: no load asked
  for (bool present : {btc.ticker != nullptr, btc.trade_ring != nullptr, btc.aggregator.has_value(),
                       btc.order_book != nullptr, btc.trade_tape != nullptr, btc.heatmap_buffer != nullptr})
    EXPECT_TRUE(present);
  EXPECT_FALSE(m.broker_client.has_value());
  EXPECT_TRUE(app.runtime != nullptr);
}

TEST_F(AppFixture, PumpAppliesCurrentSessionAndDropsStaleEvents) {
  App& app = make_app();
  EventSender before = event_sender(app);
  before.send(cloud_event::RealtimeSubscribed{});
  begin_new_session(app.account);
  before.send(cloud_event::RealtimeDisconnected{});  // started under the old session
  event_sender(app).send(cloud_event::SettingsChanged{});
  cloud_event_pump(app);
  // The first one was sent under the session current at send time, but applied after the
  // change: stale too.
  EXPECT_EQ(app.account.stale_events_dropped, 2u);
  EXPECT_EQ(app.account.unhandled_events_dropped, 0u);  // every kind has a handler now
  EXPECT_EQ(app.channels.event_rx.size(), 0u);
}

TEST_F(AppFixture, HeadlessFramesDrainAndRepaint) {
  App& app = make_app();
  start_gui();
  for (int i = 0; i < 300; ++i) {
    if (i % 50 == 0) event_sender(app).send(cloud_event::SettingsChanged{});
    FrameContext frame = run_frame();
    ASSERT_EQ(frame.repaint_after(), std::optional(8ms));
    EXPECT_EQ(app.channels.event_rx.size(), 0u);
  }
  EXPECT_EQ(app.account.unhandled_events_dropped, 0u);
  // 16 ms frames: the smoothed rate approaches 62.5.
  EXPECT_NEAR(app.ui.fps_smoothed, 62.5f, 0.5f);
  EXPECT_FALSE(app.market->relay_resubscribe_flag->load());
}

TEST_F(AppFixture, GatedFramesRunOnlyTheirSteps) {
  // A frame the sign-in gate has narrowed: events are still applied, nothing after the gate
  // runs (no state save, no repaint request of the full frame).
  App& app = make_app();
  start_gui();
  for (int i = 0; i < 100; ++i) {
    event_sender(app).send(cloud_event::SettingsChanged{});
    clock_->advance(100ms);
    FrameContext frame(gui_->ctx(), clock_->now_mono());
    frame.set_kind(kSignInFrame);
    gui_->run_frame([&] { app_update(app, frame); });
    EXPECT_FALSE(frame.repaint_after().has_value());
  }
  EXPECT_EQ(app.account.unhandled_events_dropped, 0u);
  EXPECT_EQ(app.channels.event_rx.size(), 0u);
  EXPECT_FALSE(app.settings.sync_timer.has_value());
  EXPECT_FALSE(std::filesystem::exists(data_folder() / "app_state.json"));
}

TEST_F(AppFixture, PauseOfTwoWholeSecondsRaisesResubscribe) {
  App& app = make_app();
  start_gui();
  run_frame();
  // Loading charts keep the flags for the history step, so the test sees them.
  for (auto& [id, chart] : app.charts.windows) {
    chart.reload_requested = false;
    chart.view.history_loading = true;
  }
  run_frame(1900ms);
  EXPECT_FALSE(app.market->relay_resubscribe_flag->load());
  for (const auto& [id, chart] : app.charts.windows) EXPECT_FALSE(chart.reload_requested) << id;
  run_frame(2000ms);
  // Raised and taken in the same frame: without a relay client the flag is lost, not kept.
  EXPECT_FALSE(app.market->relay_resubscribe_flag->load());
  for (const auto& [id, chart] : app.charts.windows) EXPECT_TRUE(chart.reload_requested && chart.force_refetch) << id;
}

TEST_F(AppFixture, RelayConnectedFlagTakenWithoutAClientIsLost) {
  App& app = make_app();
  start_gui();
  app.market->broker_router.connected->store(true);
  app.market->broker_router.history_refill->store(true);
  run_frame();
  EXPECT_FALSE(app.market->broker_router.connected->load());
  EXPECT_FALSE(app.market->broker_router.history_refill->load());
}

TEST(FrameStats, FrameRateAndProfileSmoothing) {
  float fps = 60.0f;
  std::optional<std::chrono::steady_clock::time_point> prev;
  auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  update_frame_rate(fps, prev, t0);
  EXPECT_EQ(fps, 60.0f);  // the first frame has no previous reading
  update_frame_rate(fps, prev, t0 + 1ms);
  EXPECT_FLOAT_EQ(fps, 60.0f * 0.9f + 240.0f * 0.1f);  // capped at 240 fps

  FrameProfile p;
  FrameProfileSummary none = frame_profile_summary(p);
  EXPECT_EQ(none.per_chart_ms, 0.0f);
  p.indicators_us = 1000;
  p.charts = 10;
  frame_profile_add_us(p.drawings_us, std::chrono::seconds(5000));  // saturates
  EXPECT_EQ(p.drawings_us, 4294967295u);
  frame_profile_smooth(p);
  EXPECT_EQ(p.smoothed_indicators_us, 100u);
  EXPECT_FLOAT_EQ(p.smoothed_charts, 1.0f);
  FrameProfileSummary s = frame_profile_summary(p);
  EXPECT_EQ(s.charts, 1u);
  EXPECT_EQ(s.total_us, p.smoothed_indicators_us + p.smoothed_drawings_us);
}

TEST(FrameStats, ProfileRowsLineUpTheLayersCacheAndTotals) {
  FrameProfile p;
  p.smoothed_indicators_us = 1500;
  p.smoothed_overlays_us = 500;
  p.smoothed_charts = 2.0f;
  EXPECT_EQ(frame_profile_rows(p),
            (std::vector<std::string>{"charts:    2", "indicators   1.50 ms   75.0%", "overlays     0.50 ms   25.0%",
                                      "drawings     0.00 ms    0.0%", "total        2.00 ms", "per chart    1.00 ms"}));
  p.smoothed_cache_hits = 9.0f;
  p.smoothed_cache_misses = 1.0f;
  EXPECT_EQ(frame_profile_rows(p)[4], "  \u2514 cache      9/10     90.0%");
  // Nothing measured: shares and the time per chart are 0, not NaN.
  EXPECT_EQ(frame_profile_rows(FrameProfile{}),
            (std::vector<std::string>{"charts:    0", "indicators   0.00 ms    0.0%", "overlays     0.00 ms    0.0%",
                                      "drawings     0.00 ms    0.0%", "total        0.00 ms", "per chart    0.00 ms"}));
}

TEST(FrameStats, ChartCountsAreTakenOnceIntoTheProfile) {
  using namespace std::chrono_literals;
  chart::drawing_tools::DrawingUiState a, b;
  chart::ChartViewState va, vb;
  a.layer_runs = 1;
  a.layer_time = 1500us;
  va.indicators_time = 2500us;
  va.overlays_time = 700us;
  vb.indicators_time = 999ns;  // under a microsecond
  b.layer_runs = 1;
  FrameProfile p;
  frame_profile_take_drawing_counts(p, a);
  frame_profile_take_drawing_counts(p, b);
  frame_profile_take_chart_times(p, va);
  frame_profile_take_chart_times(p, vb);
  // The baked base layers: reused images are hits, rebuilt ones misses.
  frame_profile_add_bake_counts(p, 9, 1);
  frame_profile_add_bake_counts(p, 0, 4294967295u);  // saturates, no wrap
  EXPECT_EQ(p.cache_hits, 9u);
  EXPECT_EQ(p.cache_misses, 4294967295u);
  EXPECT_EQ(p.drawings_us, 1500u);
  EXPECT_EQ(p.indicators_us, 2500u);
  EXPECT_EQ(p.overlays_us, 700u);
  EXPECT_EQ(p.charts, 2u);
  // Taken: the next frame starts from nothing.
  EXPECT_EQ(a.layer_runs, 0u);
  EXPECT_EQ(a.layer_time, 0ns);
  EXPECT_EQ(va.indicators_time + va.overlays_time + vb.indicators_time, 0ns);
  frame_profile_reset(p);
  frame_profile_take_drawing_counts(p, a);
  frame_profile_take_chart_times(p, va);
  EXPECT_EQ(p.cache_hits + p.cache_misses + p.drawings_us + p.indicators_us + p.overlays_us + p.charts, 0u);
}

}  // namespace
}  // namespace korvane::app

namespace korvane::app {
namespace {

using testing::AppFixture;

// Every outside host can be put on a local address; the news search too (it is a process-wide
// setting of the vendor library, so the App sets it when given one).
TEST_F(AppFixture, NewsSearchHostFollowsItsEnvironmentSetting) {
  const std::string before = twelvedata::news_search_base();
  ::setenv("KORVANE_NEWS_BASE", "http://127.0.0.1:9", 1);
  const BaseUrls urls = base_urls_from_env();
  ::unsetenv("KORVANE_NEWS_BASE");
  EXPECT_EQ(urls.news_base, "http://127.0.0.1:9");
  AppDeps deps = offline_deps();
  deps.urls.news_base = urls.news_base;
  app_ = std::make_unique<App>(std::move(deps));
  EXPECT_EQ(twelvedata::news_search_base(), "http://127.0.0.1:9");
  twelvedata::set_news_search_base(before);
}

// The relay configured: the client connects to the double, and its Connected event raises
// the resubscription flag for the frame update.
TEST_F(AppFixture, RelayConnectedRaisesResubscribe) {
  korvane::testing::FakeRelayWs relay("tok");
  AppDeps deps = offline_deps();
  deps.start_network_tasks = true;
  deps.urls.broker_ws = relay.url();
  deps.urls.broker_rest = "http://127.0.0.1:9";
  deps.urls.broker_token = "tok";
  deps.urls.exchange_base = "http://127.0.0.1:9";  // the first symbol's tasks fail at once
  app_ = std::make_unique<App>(std::move(deps));
  ASSERT_TRUE(app_->market->broker_client.has_value());
  EXPECT_TRUE(korvane::testing::wait_until([&] { return app_->market->relay_resubscribe_flag->load(); }));
  EXPECT_EQ(relay.auth_failures(), 0u);
  app_.reset();
  feed::clear_broker_rest_config();
}

// An App against a relay double and a relay REST double, with frames run on the manual clock.
class RelayAppTest : public AppFixture {
 protected:
  korvane::testing::FakeRelayWs relay{"tok"};
  korvane::testing::TestHttpServer rest;

  void TearDown() override {
    AppFixture::TearDown();
    feed::clear_broker_rest_config();
  }
  App& start_app() {
    // A few one-minute bars ending now, so history loads succeed and are not retried.
    rest.get("/v1/klines", [](const korvane::testing::RecordedRequest&) {
      const std::int64_t now = kit::system_clock()->now_unix_ms();
      std::string rows;
      for (std::int64_t t = now - now % 60000 - 4 * 60000; t <= now; t += 60000)
        rows += (rows.empty() ? "" : ",") +
                fmt::format(R"([{},"100","101","99","100.5","3",{},"300",3,"1","100","0"])", t, t + 59999);
      return korvane::testing::Reply::json("[" + rows + "]");
    });
    AppDeps deps = offline_deps();
    feed::feed_registry_register(*deps.feeds, std::make_shared<feed::BinanceFeed>());
    deps.start_network_tasks = true;
    deps.urls.broker_ws = relay.url();
    deps.urls.broker_rest = rest.base_url();
    deps.urls.broker_token = "tok";
    deps.urls.exchange_base = "http://127.0.0.1:9";
    app_ = std::make_unique<App>(std::move(deps));
    start_gui();
    return *app_;
  }
  // Subscribe messages for the trades of `sym` the relay has read.
  std::size_t trade_subscriptions(const std::string& sym) {
    const std::string want = R"({"op":"subscribe","ch":"trade","sym":")" + sym + R"("})";
    std::size_t n = 0;
    for (const auto& m : relay.received_all()) n += m == want;
    return n;
  }
  std::size_t history_asks() {
    std::size_t n = 0;
    for (const auto& r : rest.requests())
      n += r.path == "/v1/klines" && r.target.find("symbol=BTCUSDT&interval=1m") != std::string::npos;
    return n;
  }
  // Lets the first loads settle: no chart is loading or about to reload its history.
  void settle() {
    ASSERT_TRUE(frames_until([&] {
      for (const auto& [id, c] : app_->charts.windows)
        if (c.view.history_loading || c.reload_requested) return false;
      return true;
    }));
  }
};

// A stalled frame update (2 s or more between frames) subscribes the routed symbols again.
TEST_F(RelayAppTest, FrameGapResubscribesTheRelay) {
  start_app();
  ASSERT_TRUE(frames_until([&] { return trade_subscriptions("BTCUSDT") >= 1; }));
  settle();
  const std::size_t before = trade_subscriptions("BTCUSDT");
  run_frame(2000ms);
  EXPECT_TRUE(korvane::testing::wait_until([&] { return trade_subscriptions("BTCUSDT") > before; }));
  EXPECT_FALSE(app_->market->relay_resubscribe_flag->load());
}

// A lost link is followed, once the relay is back, by the history of the routed charts asked
// again of the relay's REST: what the link missed is filled.
TEST_F(RelayAppTest, ReconnectRefillsTheHistoryOfRoutedCharts) {
  App& app = start_app();
  ASSERT_TRUE(frames_until([&] { return trade_subscriptions("BTCUSDT") >= 1; }));
  ASSERT_TRUE(frames_until([&] {
    for (const auto& [id, c] : app.charts.windows)
      if (c.view.history_loading || c.reload_requested) return false;
    return true;
  }));
  settle();
  const std::size_t before = history_asks();
  relay.drop_all();
  ASSERT_TRUE(frames_until([&] { return relay.connections() >= 2; }));
  EXPECT_TRUE(frames_until([&] { return history_asks() > before; }));
}

// The market double's relay answers its REST only to a bearer token the relay takes: its own
// or a session the backend check accepts.
TEST(MarketDoubleRelay, RestAnswersOnlyTheBearerTokensTheRelayTakes) {
  korvane::testing::MarketDouble market;
  market.accept_sessions([](const std::string& token) { return token == "session-1"; });
  std::string rest;
  for (const auto& [name, value] : market.environment())
    if (name == "KORVANE_BROKER_REST") rest = value;
  httplib::Client client(rest);
  const std::string path = "/v1/klines?symbol=BTCUSDT&interval=1m&limit=5&market=spot";
  struct Case {
    std::optional<std::string> authorization;
    int status;
  };
  const Case cases[] = {{std::nullopt, 401}, {"Bearer ", 401},          {"Bearer nope", 401}, {"tok", 401},
                        {"Bearer tok", 200}, {"Bearer session-1", 200}, {"Basic tok", 401}};
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (c.authorization) headers.emplace("Authorization", *c.authorization);
    auto res = client.Get(path, headers);
    ASSERT_TRUE(res) << c.authorization.value_or("(none)");
    EXPECT_EQ(res->status, c.status) << c.authorization.value_or("(none)");
  }
  EXPECT_EQ(market.relay_rest_refusals(), 5u);
}

// With a relay configured, one chart's history, trades and depth are all of one instrument: the
// market double prices the texts "BTC" and "BTCUSDT" apart, so a mixed chart shows two prices.
TEST_F(AppFixture, RelayChartAsksOneInstrumentEverywhere) {
  korvane::testing::MarketDouble market;
  AppDeps deps = offline_deps();
  feed::feed_registry_register(*deps.feeds, std::make_shared<feed::BinanceFeed>());
  deps.start_network_tasks = true;
  for (const auto& [name, value] : market.environment()) {
    if (name == "KORVANE_BROKER_URL") deps.urls.broker_ws = value;
    if (name == "KORVANE_BROKER_REST") deps.urls.broker_rest = value;
    if (name == "KORVANE_BROKER_TOKEN") deps.urls.broker_token = value;
    if (name == "KORVANE_EXCHANGE_BASE") deps.urls.exchange_base = value;
  }
  app_ = std::make_unique<App>(std::move(deps));
  start_gui();
  const double price = korvane::testing::MarketDouble::instrument_price("BTCUSDT");
  ASSERT_NE(price, korvane::testing::MarketDouble::instrument_price("BTC"));
  auto tape_size = [&] {
    return app_->market->symbols.at("BTC").trade_tape->read([](const feed::TradeTape& t) { return t.trades.size(); });
  };
  // The history is in and the relay's trades are coming in.
  ASSERT_TRUE(frames_until([&] {
    return app_->market->symbols.at("BTC").history_load->get().phase == live_market::SeriesLoad::Phase::Loaded &&
           tape_size() >= 20;
  }));
  for (int i = 0; i < 10; ++i) run_frame();

  // The relay is asked for the instrument that the history names, and for no other text.
  for (const auto& m : market.relay_messages()) {
    if (m.find(R"("op":"subscribe")") == std::string::npos) continue;
    EXPECT_NE(m.find(R"("sym":"BTCUSDT")"), std::string::npos) << m;
  }
  const auto targets = market.relay_rest_targets();
  EXPECT_TRUE(std::any_of(targets.begin(), targets.end(),
                          [](const std::string& t) { return t.starts_with("/v1/klines?symbol=BTCUSDT&"); }));
  for (const auto& t : targets) EXPECT_EQ(t.find("symbol=BTC&"), std::string::npos) << t;
  EXPECT_EQ(market.relay_rest_refusals(), 0u);
  // Every bar and every trade of the chart is near the one instrument's price.
  const market::CandleSeries bars = app_->market->symbols.at("BTC").series->get();
  ASSERT_GT(bars.size(), 100u);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    EXPECT_GT(bars.low[i], 0.9 * price) << i;
    EXPECT_LT(bars.high[i], 1.1 * price) << i;
  }
  app_->market->symbols.at("BTC").trade_tape->read([&](const feed::TradeTape& t) {
    for (const auto& trade : t.trades) EXPECT_NEAR(trade.price, price, 0.1 * price);
  });
  app_.reset();
  feed::clear_broker_rest_config();
}

}  // namespace
}  // namespace korvane::app
