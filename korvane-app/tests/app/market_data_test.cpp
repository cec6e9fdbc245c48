// The market-data steps of the frame update over an offline App and a scripted feed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "app_fixture.h"
#include "korvane-app/app/channels.h"
#include "korvane-app/app/market_data/backfill.h"
#include "korvane-app/app/market_data/history.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/market/startup_market.h"
#include "korvane-app/market/subscription.h"
#include "korvane-app/market/symbol_upkeep.h"
#include "korvane-app/market/trade_drain.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/requests.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/market/candle_aggregator.h"
#include "korvane-core/market/order_book.h"
#include "korvane-core/net/task_census.h"
#include "testing/fake_binance.h"
#include "testing/gzip.h"
#include "testing/http_server.h"
#include "testing/relay_ws.h"
#include "testing/resident_peak.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;
const market::Timeframe kM1{market::TimeframeKind::M1};
const market::Timeframe kH1{market::TimeframeKind::H1};
constexpr std::int64_t kT0 = 1'700'000'040'000 - 1'700'000'040'000 % 3'600'000;  // an hour start

// Whether the symbol has an entry with that handle, and how many heatmap writers are open.
template <class Handle>
bool symbol_has(const App& app, const std::string& symbol, Handle live_market::SymbolEntry::*member) {
  const live_market::SymbolEntry* e = app.market->find_symbol(symbol);
  return e && e->*member;
}
std::size_t open_heatmap_writers(const App& app) {
  return static_cast<std::size_t>(std::count_if(app.market->symbols.begin(), app.market->symbols.end(),
                                                [](const auto& s) { return s.second.heatmap_persister != nullptr; }));
}

market::CandleSeries minutes(std::int64_t from, int n, float price = 100) {
  market::CandleSeries s;
  for (int i = 0; i < n; ++i) market::candle_series_push(s, {from + 60000 * i, price, price + 1, price - 1, price, 10});
  return s;
}

// A feed whose history is a fixed series and whose live tasks only report whether they run.
class ScriptedFeed final : public feed::Feed {
 public:
  market::CandleSeries history = minutes(kT0, 10);
  mutable std::atomic<int> live_started{0};
  mutable std::weak_ptr<int> last_owner;

  std::string_view id() const override { return "binance"; }
  std::string_view display_name() const override { return "Scripted"; }
  feed::FeedCapabilities capabilities() const override { return feed::exchange_capabilities; }
  feed::FeedResult<market::CandleSeries> fetch_candles(std::string, market::Timeframe, std::uint64_t,
                                                       std::optional<std::int64_t>) const override {
    return candles(history);
  }
  feed::FeedResult<feed::Ticker24h> fetch_ticker(std::string) const override { return no_ticker(); }
  void spawn_live(std::string, feed::LiveTargets, net::Runtime&) const override { ++live_started; }
  feed::LiveOwner spawn_live_owned(std::string s, feed::LiveTargets t, net::Runtime& rt) const override {
    spawn_live(std::move(s), std::move(t), rt);
    auto owner = std::make_shared<int>(1);
    last_owner = owner;
    return owner;
  }

 private:
  static feed::FeedResult<market::CandleSeries> candles(market::CandleSeries s) { co_return s; }
  static feed::FeedResult<feed::Ticker24h> no_ticker() { co_return std::unexpected(std::string("no ticker")); }
};

// The symbol's feed as the app subscribes it.
void subscribe(App& app, const std::string& symbol) {
  live_market::subscribe_symbol_feed(*app.market, live_market::market_services(app.runtime.get(), app.clock), symbol);
}

class MarketData : public AppFixture {
 protected:
  App& make(std::optional<std::filesystem::path> heatmaps = std::nullopt) {
    AppDeps d = offline_deps();
    feed_ = std::make_shared<ScriptedFeed>();
    feed::feed_registry_register(*d.feeds, feed_);
    d.heatmap_folder = heatmaps;
    app_ = std::make_unique<App>(std::move(d));
    app_->charts.windows.clear();  // each test opens the charts it needs
    return *app_;
  }
  chart::ChartWindowState& chart(ChartId id, std::string symbol, market::Timeframe tf = kM1) {
    auto& c = app_->charts.windows[id];
    c.view.symbol = c.data.symbol_text = std::move(symbol);
    c.view.timeframe = c.data.loaded_timeframe = tf;
    c.reload_requested = false;
    return c;
  }
  void push(const std::string& symbol, std::int64_t t, float price, float size) {
    market::trade_ring_push(*app_->market->symbols.at(symbol).trade_ring, {t, price, size, market::kTradeSideBuy});
  }
  market::CandleSeries shared(const std::string& symbol) { return app_->market->symbols.at(symbol).series->get(); }
  // The symbol's own history load runs on the runtime and sets the shared series when it lands;
  // tests that write the series themselves wait for it so it cannot overwrite theirs.
  void wait_for_history_load(const std::string& symbol) {
    const auto limit = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
    while (shared(symbol).size() != feed_->history.size() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(shared(symbol).size(), feed_->history.size());
  }

  std::shared_ptr<ScriptedFeed> feed_;
};

TEST_F(MarketData, TradesStraddlingAMinuteWithinOneFrameAreAllCounted) {
  App& app = make();
  subscribe(app, "ETHUSDT");
  wait_for_history_load("ETHUSDT");
  chart(1, "ETHUSDT");
  // History ends with the 12:09 bar; the aggregator continues it.
  apply_history_result(app, {"ETHUSDT", minutes(kT0, 10), HistoryMain{}, kM1, 1, false, true}, clock_->now_mono());
  const std::int64_t last = kT0 + 9 * 60000;
  push("ETHUSDT", last + 20000, 105, 1);
  push("ETHUSDT", last + 50000, 107, 2);
  push("ETHUSDT", last + 70000, 99, 3);  // the next minute, same frame
  EXPECT_EQ(live_market::drain_live_trades(*app.market, app.charts.windows, *app.clock), 3u);
  auto s = shared("ETHUSDT");
  ASSERT_EQ(s.size(), 11u);
  EXPECT_EQ(market::candle_series_get(s, 9), (market::Candle{last, 100, 107, 99, 107, 13}));
  EXPECT_EQ(market::candle_series_get(s, 10), (market::Candle{last + 60000, 99, 99, 99, 99, 3}));
}

// Two charts of one symbol show one last price in every frame, though one opened between two
// of the other's updates: the forming bar reaches both in the frame it is released.
TEST_F(MarketData, TwoChartsOfOneSymbolShowOneLastPrice) {
  App& app = make();
  subscribe(app, "ETHUSDT");
  wait_for_history_load("ETHUSDT");
  chart(1, "ETHUSDT");
  apply_history_result(app, {"ETHUSDT", minutes(kT0, 10), HistoryMain{}, kM1, 1, false, true}, clock_->now_mono());
  docking::DockState& dock = app.workspaces.model.active_tab()->dock;
  dock = docking::DockState::with_tabs({docking::chart_panel(1)});
  start_gui();
  auto last_close = [&](ChartId id) -> std::optional<float> {
    auto it = app.charts.caches.find(id);
    if (it == app.charts.caches.end() || !it->second.snapshot.snapshot || it->second.snapshot.snapshot->empty())
      return std::nullopt;
    return it->second.snapshot.snapshot->close.back();
  };
  const std::int64_t last = kT0 + 9 * 60000;
  std::size_t compared = 0;
  for (int f = 0; f < 40; ++f) {
    if (f == 3) {
      chart(2, "ETHUSDT");
      docking::split_node(dock.surfaces[0].tree, 0, docking::Side::Right, 0.5f, {docking::chart_panel(2)});
    }
    push("ETHUSDT", last + 1000 + f * 100, 100.0f + 0.5f * static_cast<float>(f), 1);
    run_frame(70ms);
    if (f < 4) continue;  // the second chart's first frame came between two releases
    ASSERT_TRUE(last_close(1) && last_close(2)) << f;
    EXPECT_EQ(*last_close(1), *last_close(2)) << "frame " << f;
    ++compared;
  }
  EXPECT_EQ(compared, 36u);
  // The last trade still reaches the screen, with no trade after it.
  run_frame(250ms);
  EXPECT_EQ(*last_close(1), 100.0f + 0.5f * 39.0f);
  EXPECT_EQ(*last_close(2), 100.0f + 0.5f * 39.0f);
}

TEST_F(MarketData, OtherTimeframesOpenAtTheFirstTradeAndCountVolume) {
  App& app = make();
  subscribe(app, "ETHUSDT");
  auto& c = chart(2, "ETHUSDT", kH1);
  market::CandleSeries h;
  market::candle_series_push(h, {kT0, 100, 101, 99, 100, 5});
  c.data.series = feed::make_locked<market::CandleSeries>(h);
  auto cmp_series = feed::make_locked<market::CandleSeries>(h);
  chart(3, "BTCUSDT", kH1).data.comparison_slots.push_back({"ETHUSDT", cmp_series, 7, false});
  const std::uint64_t before = c.data.series->get().change_count;

  push("ETHUSDT", kT0 + 3'599'999, 102, 1);
  push("ETHUSDT", kT0 + 3'600'000, 103, 2);
  push("ETHUSDT", kT0 + 3'600'500, 98, 4);
  live_market::drain_live_trades(*app.market, app.charts.windows, *app.clock);
  auto s = c.data.series->get();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(market::candle_series_get(s, 0), (market::Candle{kT0, 100, 102, 99, 102, 6}));
  EXPECT_EQ(market::candle_series_get(s, 1), (market::Candle{kT0 + 3'600'000, 103, 103, 98, 98, 6}));
  EXPECT_GT(s.change_count, before);
  auto cmp = cmp_series->get();
  ASSERT_EQ(cmp.size(), 2u);
  EXPECT_EQ(market::candle_series_get(cmp, 1), (market::Candle{kT0 + 3'600'000, 98, 98, 98, 98, 0}));
}

// A custom range that ended in the past stays as loaded: no live bar, so no flat bars up to now.
TEST_F(MarketData, PastCustomRangeTakesNoLiveBars) {
  App& app = make();
  subscribe(app, "ETHUSDT");
  auto& c = chart(2, "ETHUSDT", kH1);
  market::CandleSeries h;
  market::candle_series_push(h, {kT0, 100, 101, 99, 100, 5});
  c.data.series = feed::make_locked<market::CandleSeries>(h);
  c.data.range_end_ms = kT0 + 3'600'000;
  push("ETHUSDT", kT0 + 10 * 3'600'000, 103, 2);
  live_market::drain_live_trades(*app.market, app.charts.windows, *app.clock);
  live_market::normalize_live_series(*app.market, app.charts.windows);
  EXPECT_EQ(c.data.series->get().size(), 1u);
  // Back to live: the next trade forms its bar again.
  c.data.range_end_ms.reset();
  push("ETHUSDT", kT0 + 3'600'500, 98, 4);
  live_market::drain_live_trades(*app.market, app.charts.windows, *app.clock);
  EXPECT_EQ(c.data.series->get().size(), 2u);
}

// The repair fills a gap each time the series changes, also when it is a new series in its place.
TEST_F(MarketData, LiveSeriesRepairFollowsEveryChange) {
  App& app = make();
  auto& c = chart(1, "ETHUSDT", kH1);
  auto with_gap = [](std::int64_t from) {
    market::CandleSeries s;
    market::candle_series_push(s, {from, 100, 101, 99, 100, 5});
    market::candle_series_push(s, {from + 3 * 3'600'000, 100, 101, 99, 100, 5});
    return s;
  };
  c.data.series = feed::make_locked<market::CandleSeries>(with_gap(kT0));
  live_market::normalize_live_series(*app.market, app.charts.windows);
  EXPECT_EQ(c.data.series->get().size(), 4u);
  c.data.series->write([&](market::CandleSeries& s) {
    market::candle_series_push(s, {kT0 + 5 * 3'600'000, 1, 1, 1, 1, 1});
  });
  live_market::normalize_live_series(*app.market, app.charts.windows);
  EXPECT_EQ(c.data.series->get().size(), 6u);
  live_market::normalize_live_series(*app.market, app.charts.windows);
  EXPECT_EQ(c.data.series->get().size(), 6u);
  c.data.series = feed::make_locked<market::CandleSeries>(with_gap(kT0));
  live_market::normalize_live_series(*app.market, app.charts.windows);
  EXPECT_EQ(c.data.series->get().size(), 4u);
  EXPECT_LE(app.market->normalized_series.size(), app.market->symbols.size() + 1);
}

TEST_F(MarketData, StaleAndCollectedHistoryIsDropped) {
  App& app = make();
  subscribe(app, "ETHUSDT");
  auto& c = chart(1, "SOLUSDT", kH1);
  c.view.history_loading = true;
  const auto now = clock_->now_mono();
  // Answer for the chart's former symbol: dropped, the wait ends.
  apply_history_result(app, {"ETHUSDT", minutes(kT0, 5), HistoryMain{}, kH1, 1}, now);
  EXPECT_FALSE(c.data.series);
  EXPECT_FALSE(c.view.history_loading);
  // Answer for the former timeframe: dropped too.
  apply_history_result(app, {"SOLUSDT", minutes(kT0, 5), HistoryMain{}, kM1, 1}, now);
  EXPECT_FALSE(c.data.series);
  // A shared answer for a symbol the collection dropped does not bring it back.
  apply_history_result(app, {"XRPUSDT", minutes(kT0, 5), HistoryMain{}, kM1, 9, false, true}, now);
  EXPECT_FALSE(app.market->symbols.contains("XRPUSDT"));
  // The matching answer is taken.
  apply_history_result(app, {"SOLUSDT", minutes(kT0, 5), HistoryMain{}, kH1, 1, false, false, true}, now);
  ASSERT_TRUE(c.data.series);
  EXPECT_EQ(c.view.viewport.total, 5u);
  EXPECT_EQ(c.data.timeframe_cache.size(), 1u);
}

TEST_F(MarketData, OlderPagesGoInFrontAndKeepTheView) {
  App& app = make();
  subscribe(app, "ETHUSDT");
  wait_for_history_load("ETHUSDT");
  auto& c = chart(1, "ETHUSDT");
  const auto now = clock_->now_mono();
  apply_history_result(app, {"ETHUSDT", minutes(kT0, 1000), HistoryMain{}, kM1, 1, false, true}, now);
  c.view.viewport.first_index = 900;
  apply_history_result(app, {"ETHUSDT", minutes(kT0 - 500 * 60000, 500), HistoryMain{}, kM1, 1, true, true}, now);
  EXPECT_EQ(shared("ETHUSDT").size(), 1500u);
  EXPECT_EQ(c.view.viewport.first_index, 1400u);
  EXPECT_EQ(c.view.viewport.total, 1500u);
  EXPECT_TRUE(c.data.indicator_caches_stale);
  // An empty page ends the paging.
  apply_history_result(app, {"ETHUSDT", {}, HistoryMain{}, kM1, 1, true, true}, now);
  EXPECT_TRUE(c.view.history_exhausted);
}

TEST_F(MarketData, NoticesHoldOffOlderPagesForThirtySeconds) {
  App& app = make();
  auto& c = chart(1, "ETHUSDT", kH1);
  c.view.history_loading = true;
  ChartNotice n{1, "ETHUSDT: rate limit reached. Pause a few seconds and retry."};
  app.channels.history_jobs.start().send(n);  // the job ends with its reporter
  drain_history_jobs(app, clock_->now_mono());
  EXPECT_EQ(app.channels.history_jobs.running(), 0u);
  EXPECT_EQ(c.data.history_notice, n.text);
  EXPECT_FALSE(c.view.history_loading);
  c.data.older_requested = true;
  EXPECT_TRUE(build_history_requests(app, clock_->now_mono() + 29s).empty());
  EXPECT_FALSE(c.data.older_requested);
  c.data.older_requested = true;
  EXPECT_EQ(build_history_requests(app, clock_->now_mono() + 31s).size(), 1u);
}

TEST_F(MarketData, RequestSizesFollowTheVisibleBars) {
  App& app = make();
  struct Case {
    std::uint64_t visible;
    bool older;
    std::uint64_t limit;
  };
  for (auto [visible, older, limit] : {Case{50, false, 300}, Case{250, false, 750}, Case{400, false, 1000},
                                       Case{80, true, 200}, Case{150, true, 300}, Case{300, true, 500}}) {
    app.charts.windows.clear();
    auto& c = chart(1, "ETHUSDT", kH1);
    c.view.viewport.visible_count = visible;
    (older ? c.data.older_requested : c.reload_requested) = true;
    auto reqs = build_history_requests(app, clock_->now_mono());
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].limit, limit) << visible;
    EXPECT_TRUE(c.view.history_loading);
  }
  auto& c = chart(1, "ETHUSDT", market::Timeframe{market::TimeframeKind::D1});
  c.view.history_loading = false;
  c.data.date_range_requested = true;
  auto reqs = build_history_requests(app, clock_->now_mono());
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].limit, 366u);
  EXPECT_EQ(reqs[0].end, parse_ymd_ms("2024-12-31"));
  EXPECT_EQ(parse_ymd_ms("2024-12-31"), 1735603200000);
}

TEST_F(MarketData, TimeframeCacheServesASwitchBackWithinFiveMinutes) {
  App& app = make();
  auto& c = chart(1, "ETHUSDT", kH1);
  const auto t = clock_->now_mono();
  c.data.timeframe_cache.push_back({kH1, feed::make_locked<market::CandleSeries>(minutes(kT0, 3)), t});
  c.reload_requested = true;
  EXPECT_TRUE(build_history_requests(app, t + 300s).empty());
  EXPECT_EQ(c.view.viewport.total, 3u);
  c.reload_requested = true;
  EXPECT_EQ(build_history_requests(app, t + 360s).size(), 1u);
}

// An M1 chart over its symbol's shared series says it is loading while the series' load runs;
// a failed load becomes the chart's banner, and once the chart's retry time has come an empty
// series is asked again through the chart's own request; its bars end the banner.
TEST_F(MarketData, ChartsFollowTheLoadOfTheirSharedSeries) {
  App& app = make();
  auto& c = chart(1, "ETHUSDT");
  auto& other = chart(2, "ETHUSDT");
  live_market::SymbolEntry& e = app.market->symbols["ETHUSDT"];
  e.series = feed::make_locked<market::CandleSeries>();
  e.history_load =
      feed::make_locked<live_market::SeriesLoad>(live_market::SeriesLoad{live_market::SeriesLoad::Phase::Loading, {}});
  const auto t = clock_->now_mono();
  follow_shared_history_loads(app, t);
  EXPECT_TRUE(c.view.history_loading && other.view.history_loading);
  // Switched away while loading: the wait was the series', so it ends with the switch.
  other.view.timeframe = kH1;
  follow_shared_history_loads(app, t);
  EXPECT_FALSE(other.view.history_loading);
  app.charts.windows.erase(2);

  e.history_load->set(live_market::SeriesLoad{live_market::SeriesLoad::Phase::Failed, "ETHUSDT: relay unavailable"});
  follow_shared_history_loads(app, t);
  EXPECT_FALSE(c.view.history_loading);
  EXPECT_EQ(c.view.error_message, "ETHUSDT: relay unavailable");
  EXPECT_EQ(c.data.history_notice, c.view.error_message);
  follow_shared_history_loads(app, t + 29s);
  EXPECT_FALSE(c.reload_requested);
  follow_shared_history_loads(app, t + 30s);
  EXPECT_TRUE(c.reload_requested && c.force_refetch);
  const auto reqs = build_history_requests(app, t + 30s);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_TRUE(reqs[0].shared);
  apply_history_result(app, {"ETHUSDT", minutes(kT0, 5), HistoryMain{}, kM1, 1, false, true}, t + 31s);
  EXPECT_FALSE(c.view.error_message);
  EXPECT_EQ(shared("ETHUSDT").size(), 5u);
  follow_shared_history_loads(app, t + 200s);  // bars are there: no more asking
  EXPECT_FALSE(c.reload_requested);
}

// A panel of "BTCUSDT" reads the chart's "BTC" (one instrument), and keeps it from the collection.
TEST_F(MarketData, APanelOfTheSameInstrumentReadsAndKeepsTheHeldSymbol) {
  App& app = make();
  chart(1, "ETHUSDT");
  const std::vector<std::string> panels{"BTCUSDT"};
  EXPECT_TRUE(
      live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono(), true, panels).empty());
  ASSERT_TRUE(app.market->symbols.contains("BTC"));
  EXPECT_EQ(app.ui.panel_services.market->order_book("BTCUSDT"), app.market->symbols.at("BTC").order_book);
  EXPECT_EQ(app.ui.panel_services.market->order_book("BINANCE-FUTURES:BTCUSDT"), nullptr);
  EXPECT_EQ(live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono() + 31s, true),
            (std::vector<std::string>{"BTC"}));
}

// A panel pinned to a symbol no chart shows keeps its stream through the collection; the
// stored pin of a panel no workspace shows keeps nothing.
TEST_F(MarketData, APinnedPanelKeepsItsSymbolThroughTheCollection) {
  App& app = make();
  chart(1, "ETHUSDT");
  for (const char* s : {"ETHUSDT", "SOLUSDT", "XRPUSDT"}) subscribe(app, s);
  const docking::PanelId book = docking::panel(docking::PanelKind::OrderBook, 0);
  const docking::PanelId gone = docking::panel(docking::PanelKind::Tape, 77);
  if (!workspaces::panel_in_use(app.workspaces.model, book))
    docking::push_to_first_leaf(app.workspaces.model.active_tab()->dock, book);
  ASSERT_FALSE(workspaces::panel_in_use(app.workspaces.model, gone));
  linking::set_panel_pin(app.workspaces.links, book, "SOLUSDT");
  linking::set_panel_pin(app.workspaces.links, gone, "XRPUSDT");
  for (auto at : {0s, 31s, 62s}) {
    FrameContext frame(nullptr, clock_->now_mono() + at);
    step_symbol_collection(app, frame);
  }
  EXPECT_TRUE(app.market->symbols.contains("SOLUSDT"));
  EXPECT_TRUE(app.market->symbols.contains("ETHUSDT"));
  EXPECT_FALSE(app.market->symbols.contains("XRPUSDT"));
}

// With no chart open, an unpinned ladder shows the terminal's symbol: that symbol stays beside
// the pin of another panel, and only what no panel shows goes.
TEST_F(MarketData, WithNoChartEverySymbolAShownPanelUsesStays) {
  App& app = make();
  for (const char* s : {"BTC", "SOLUSDT", "XRPUSDT"}) subscribe(app, s);
  auto& dock = app.workspaces.model.active_tab()->dock;
  const docking::PanelId book = docking::panel(docking::PanelKind::OrderBook, 90);
  const docking::PanelId ladder = docking::panel(docking::PanelKind::Dom, 91);
  for (const docking::PanelId& p : {book, ladder}) docking::push_to_first_leaf(dock, p);
  linking::set_panel_pin(app.workspaces.links, book, "SOLUSDT");
  ASSERT_EQ(terminal_symbol(app), "BTC");
  for (auto at : {0s, 31s, 62s}) {
    FrameContext frame(nullptr, clock_->now_mono() + at);
    step_symbol_collection(app, frame);
  }
  EXPECT_TRUE(app.market->symbols.contains("SOLUSDT")) << "the pin";
  EXPECT_TRUE(app.market->symbols.contains("BTC")) << "what the unpinned ladder shows";
  EXPECT_FALSE(app.market->symbols.contains("XRPUSDT"));
}

TEST_F(MarketData, CollectionStopsWhatASymbolRanAndReopeningStartsFresh) {
  App& app = make(root_ / "heatmap");
  chart(1, "ETHUSDT");
  subscribe(app, "ETHUSDT");
  subscribe(app, "SOLUSDT");
  ASSERT_TRUE(symbol_has(app, "SOLUSDT", &live_market::SymbolEntry::heatmap_persister));
  std::weak_ptr<int> sol_stream = feed_->last_owner;
  EXPECT_FALSE(sol_stream.expired());

  auto dropped = live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono(), true);
  EXPECT_EQ(dropped, (std::vector<std::string>{"BTC", "SOLUSDT"}));
  EXPECT_TRUE(sol_stream.expired());
  EXPECT_FALSE(app.market->symbols.contains("SOLUSDT"));
  // Within 30 s nothing is checked again.
  chart(1, "BTCUSDT");
  EXPECT_TRUE(
      live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono() + 29s, true).empty());

  // A comparison overlay keeps its symbol.
  chart(1, "ETHUSDT").data.comparison_slots.push_back({"SOLUSDT", nullptr, 1, false});
  subscribe(app, "SOLUSDT");
  EXPECT_EQ(feed_->live_started.load(), 3);
  EXPECT_EQ(open_heatmap_writers(app), 2u);
  EXPECT_TRUE(
      live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono() + 31s, true).empty());
}

TEST_F(MarketData, DepthColumnsArePersistedAndReplayedAfterARestart) {
  const auto folder = root_ / "heatmap";
  {
    App& app = make(folder);
    chart(1, "ETHUSDT");
    subscribe(app, "ETHUSDT");
    app.market->symbols.at("ETHUSDT").order_book->write([](market::OrderBook& b) {
      market::order_book_apply_level(b, 0, 100.0, 1.0);
      market::order_book_apply_level(b, 1, 101.0, 2.0);
    });
    // The sampler reads the wall clock of the App: it stays within the replay window.
    clock_->set_wall(kit::Clock::Wall{std::chrono::system_clock::now().time_since_epoch()});
    const auto deadline = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
    auto buffer = app.market->symbols.at("ETHUSDT").heatmap_buffer;
    while (buffer->read([](const market::HeatmapBuffer& b) { return b.columns.size(); }) < 6 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      clock_->advance(50ms);
    }
    // Reopening the symbol keeps one writer on the log.
    live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono(), true);
    app.charts.windows.clear();
    chart(1, "BTCUSDT");
    live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono() + 31s, true);
    chart(1, "ETHUSDT");
    subscribe(app, "ETHUSDT");
    EXPECT_EQ(open_heatmap_writers(app), 1u);
  }
  app_.reset();
  App& again = make(folder);
  subscribe(again, "ETHUSDT");
  // The writer thread replays the log once it has read it. Ticks 0 and 4 of the first run, at least.
  auto buffer = again.market->symbols.at("ETHUSDT").heatmap_buffer;
  EXPECT_TRUE(korvane::testing::wait_until(
      [&] { return buffer->read([](const market::HeatmapBuffer& b) { return b.columns.size(); }) >= 2; }));
}

// The first symbol is set up by the constructor, before any chart subscribes it: its log is
// opened there, and a chart of it later opens no second one.
TEST_F(MarketData, TheFirstSymbolsHeatmapIsPersistedAndReplayedAfterARestart) {
  const auto folder = root_ / "heatmap";
  clock_->set_wall(kit::Clock::Wall(std::chrono::milliseconds(kT0)));
  market::HeatmapColumn column;
  column.time = kT0 - 15 * 60'000;
  column.mid = 100.5f;
  column.best_bid = 100;
  column.best_ask = 101;
  column.row_height = 0.01f;
  column.rows = {{10000, 2, 0}, {10100, 0, 3}};
  column.max = 3;
  {
    App& app = make(folder);
    chart(1, "BTC");
    subscribe(app, "BTC");
    ASSERT_TRUE(symbol_has(app, "BTC", &live_market::SymbolEntry::heatmap_persister));
    EXPECT_EQ(open_heatmap_writers(app), 1u);
    auto sender = app.market->symbols.at("BTC").tasks.sampler_sink->get();
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->send(column));
  }
  app_.reset();
  App& again = make(folder);
  auto buffer = again.market->symbols.at("BTC").heatmap_buffer;
  ASSERT_TRUE(
      korvane::testing::wait_until([&] { return buffer->read([](const auto& b) { return !b.columns.empty(); }); }));
  auto replayed = buffer->read([](const market::HeatmapBuffer& b) {
    return std::vector<market::HeatmapColumn>(b.columns.begin(), b.columns.end());
  });
  ASSERT_EQ(replayed.size(), 1u);
  EXPECT_EQ(replayed[0].time, column.time);
  EXPECT_EQ(replayed[0].rows, column.rows);
}

// Beside a large log the constructor reads none of it: the first frame never waits on the
// replay, which the writer thread hands to the first symbol's heatmap when it has read it.
TEST_F(MarketData, TheFirstSymbolsLogIsNotReadBeforeTheFirstFrame) {
  const auto folder = root_ / "heatmap";
  clock_->set_wall(kit::Clock::Wall(std::chrono::milliseconds(kT0)));
  constexpr std::int64_t kRecords = 40'000;
  {
    const float tick =
        live_market::first_symbol_state(live_market::kFirstSymbol).heatmap->read([](const market::HeatmapBuffer& b) {
          return b.row_height;
        });
    auto w = market::open_heatmap_log(folder, live_market::kFirstSymbol, tick);
    ASSERT_TRUE(w);
    for (std::int64_t i = 0; i < kRecords; ++i) {
      market::HeatmapColumn c;
      c.time = kT0 - (kRecords - i) * 100;
      c.mid = 100.5f;
      c.rows = {{10000, 2, 0}, {10100, 0, 3}};
      c.max = 3;
      w->sender.send(std::move(c));
    }
  }
  ASSERT_GT(std::filesystem::file_size(folder / "BTC.log"), std::uintmax_t{2} << 20);
  const market::HeatmapLogReads before = market::heatmap_log_reads_on_this_thread();
  App& app = make(folder);
  const market::HeatmapLogReads after = market::heatmap_log_reads_on_this_thread();
  EXPECT_EQ(after.bytes - before.bytes, 0u);
  EXPECT_EQ(after.records - before.records, 0u);

  auto buffer = app.market->symbols.at("BTC").heatmap_buffer;
  auto newest = [&] { return buffer->read([](const market::HeatmapBuffer& b) { return b.last_time; }); };
  ASSERT_TRUE(korvane::testing::wait_until([&] { return newest() == kT0 - 100; }));
  EXPECT_EQ(buffer->read([](const market::HeatmapBuffer& b) { return b.columns.size(); }), market::kLiveHeatmapColumns);
}

TEST_F(MarketData, ChartSymbolChangesPropagateThroughTheirLinkGroup) {
  App& app = make();
  auto join = [&](ChartId id, linking::LinkGroup g) {
    chart(id, "BTCUSDT").view.link_group = g;
    linking::link_group_add_member(app.workspaces.links, g, id);
  };
  for (ChartId id : {1u, 2u, 3u}) join(id, 2);
  join(4, 3);
  auto& c1 = app.charts.windows[1];
  c1.pending_symbol = "  ETHUSDT ";
  c1.data.series = feed::make_locked<market::CandleSeries>();
  live_market::apply_pending_symbols(*app.market, app.charts.windows, app.workspaces.links,
                                     live_market::market_services(app.runtime.get(), app.clock));
  EXPECT_EQ(c1.view.symbol, "ETHUSDT");
  EXPECT_TRUE(c1.reload_requested);
  EXPECT_FALSE(c1.data.series);
  EXPECT_EQ(app.charts.windows[2].pending_symbol, "ETHUSDT");
  EXPECT_FALSE(app.charts.windows[4].pending_symbol);
  live_market::apply_pending_symbols(*app.market, app.charts.windows, app.workspaces.links,
                                     live_market::market_services(app.runtime.get(), app.clock));
  EXPECT_EQ(app.charts.windows[3].view.symbol, "ETHUSDT");
  EXPECT_FALSE(app.charts.windows[1].pending_symbol);

  for (const char* s : {"SOLUSDT", "BTCUSDT", "SOLUSDT", "  "}) app.requests.sink.push(panels::SubscribeSymbol{s});
  subscribe_queued_symbols(app);
  EXPECT_TRUE(symbol_has(app, "SOLUSDT", &live_market::SymbolEntry::series));
  EXPECT_EQ(app.requests.sink.count<panels::SubscribeSymbol>(), 0u);
}

// A load that failed for the old symbol leaves no banner on the new one; a banner of another
// cause stays.
TEST_F(MarketData, ASymbolChangeDropsTheOldSymbolsHistoryBanner) {
  App& app = make();
  for (const bool notice : {true, false}) {
    auto& c = chart(1, "OKX:BTC-USDT");
    const std::string text = "OKX:BTC-USDT: no data returned for this symbol / range.";
    c.view.error_message = text;
    if (notice) c.data.history_notice = text;
    c.pending_symbol = "BTCUSDT";
    live_market::apply_pending_symbols(*app.market, app.charts.windows, app.workspaces.links,
                                       live_market::market_services(app.runtime.get(), app.clock));
    EXPECT_EQ(c.view.symbol, "BTCUSDT");
    EXPECT_EQ(c.view.error_message.has_value(), !notice);
    EXPECT_FALSE(c.data.history_notice);
  }
}

TEST(BackfillDate, AcceptedForms) {
  for (const char* ok : {"2025-11-14", " 2025-11-14 ", "+2025-+11-+14", "2025-02-31"})
    EXPECT_TRUE(parse_backfill_date(ok)) << ok;
  for (const char* bad :
       {"2025-11", "2025/11/14", "1969-12-31", "2101-01-01", "2025-13-01", "2025-00-10", "2025 - 11 - 14", ""})
    EXPECT_FALSE(parse_backfill_date(bad)) << bad;
}

TEST_F(MarketData, BackfillImportsADayFromALocalDouble) {
  korvane::testing::TestHttpServer server;
  std::string csv = "exchange,symbol,timestamp,local_timestamp";
  for (int i = 0; i < 5; ++i)
    csv += fmt::format(",asks[{0}].price,asks[{0}].amount,bids[{0}].price,bids[{0}].amount", i);
  csv += "\n";
  // Three rows, one of them at the same time as another: the buffer keeps two.
  for (std::int64_t us : {1'000'000, 2'000'000, 2'000'000})
    csv += fmt::format("binance,BTCUSDT,{},0,101,1,100,2,,,,,,,,,,,,,,,,\n", us);
  korvane::testing::Reply reply;
  reply.body = korvane::testing::gzip(csv);
  reply.content_type = "application/gzip";
  server.get("/v1/binance/book_snapshot_5/2025/11/14/BTCUSDT.csv.gz", reply);

  AppDeps d = offline_deps();
  d.urls.dataset_base = server.base_url();
  app_ = std::make_unique<App>(std::move(d));
  App& app = *app_;
  auto& c = app.charts.windows[5];
  c.view.symbol = "BTC";  // the first symbol's heatmap; the file is named by its pair
  c.data.tardis_date = "2025-11-14";
  c.data.tardis_api_key = "key";
  c.data.backfill_requested = true;
  run_heatmap_backfills(app);
  EXPECT_TRUE(c.data.backfill_running);
  EXPECT_EQ(c.data.backfill_status, "Backfill: downloading\u2026");
  c.data.backfill_requested = true;
  run_heatmap_backfills(app);  // a second press while it runs does nothing
  const auto deadline = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
  while (c.data.backfill_running && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    run_heatmap_backfills(app);
  }
  EXPECT_EQ(c.data.backfill_status, "Backfill: imported 2 snapshot(s) for BTC.");
  EXPECT_EQ(server.requests().size(), 1u);

  auto& other = app.charts.windows[6];
  other.view.symbol = "NOPE";
  other.data.tardis_date = "2025-11-14";
  start_tardis_backfill(app, 6);
  EXPECT_EQ(other.data.backfill_status, "No live heatmap buffer for this symbol yet.");
  EXPECT_EQ(backfill_status_text({"BTCUSDT", std::uint64_t{0}, 1}),
            "Backfill: no snapshots returned for BTCUSDT \u2014 check the date / exchange.");
}

// A dataset host that sends valid rows without end (gzip members of 10,000 rows each): the import
// holds only what the heatmap keeps, and the log gets that, not every row.
TEST_F(MarketData, ABackfillOfRowsWithoutEndHoldsAndLogsOnlyWhatTheHeatmapKeeps) {
  constexpr std::size_t kMembers = 40;
  constexpr std::size_t kRowsPerMember = 10'000;
  korvane::testing::TestHttpServer server;
  std::string header = "exchange,symbol,timestamp,local_timestamp";
  for (int i = 0; i < 5; ++i)
    header += fmt::format(",asks[{0}].price,asks[{0}].amount,bids[{0}].price,bids[{0}].amount", i);
  korvane::testing::Reply reply =
      korvane::testing::Reply::flooding(korvane::testing::Reply::Flood::gzip_members, header + "\n");
  reply.member = [](std::size_t m) {
    std::string rows;
    if (m >= kMembers) return rows;
    rows.reserve(kRowsPerMember * 200);
    for (std::size_t i = 0; i < kRowsPerMember; ++i) {
      const std::size_t n = m * kRowsPerMember + i;
      const double p = 100 + static_cast<double>(n % 997) / 100;
      rows += fmt::format("binance,BTCUSDT,{},0", 1'763'078'400'000'000 + n * 1000);
      for (int l = 0; l < 5; ++l) rows += fmt::format(",{:.2f},{}.{},{:.2f},{}", p + l, n % 13, l, p - 1 - l, l + 1);
      rows += "\n";
    }
    return rows;
  };
  server.get("/v1/binance/book_snapshot_5/2025/11/14/BTCUSDT.csv.gz", reply);

  const auto folder = root_ / "heatmap";
  AppDeps d = offline_deps();
  d.urls.dataset_base = server.base_url();
  d.heatmap_folder = folder;
  app_ = std::make_unique<App>(std::move(d));
  App& app = *app_;
  auto& c = app.charts.windows[5];
  c.view.symbol = "BTC";
  c.data.tardis_date = "2025-11-14";
  c.data.tardis_api_key = "key";
  c.data.backfill_requested = true;
  const korvane::testing::ResidentPeak peak;
  run_heatmap_backfills(app);
  ASSERT_TRUE(korvane::testing::wait_until([&] {
    run_heatmap_backfills(app);
    return !c.data.backfill_running;
  }));
  const auto growth = peak.growth();
  EXPECT_EQ(c.data.backfill_status,
            fmt::format("Backfill: imported {} snapshot(s) for BTC.", market::kLiveHeatmapColumns));
  auto buffer = app.market->symbols.at("BTC").heatmap_buffer;
  EXPECT_EQ(buffer->read([](const market::HeatmapBuffer& b) { return b.last_time; }),
            1'763'078'400'000 + static_cast<std::int64_t>(kMembers * kRowsPerMember) - 1);
  // 400,000 columns held are about 80 MB; the 3,600 the heatmap keeps under one.
  ASSERT_TRUE(growth);
  EXPECT_LT(*growth, std::size_t{24} << 20) << *growth;

  app_.reset();  // the writer ends once it has written what it was sent
  const auto log_bytes = std::filesystem::file_size(folder / "BTC.log");
  EXPECT_LE(log_bytes, market::kHeatmapLogMaxBytes);
  EXPECT_LE(log_bytes, 32 + market::kLiveHeatmapColumns * (32 + 10 * 12));
  EXPECT_EQ(market::load_heatmap_log(folder / "BTC.log", "BTC", 0)->size(), market::kLiveHeatmapColumns);
}

}  // namespace
}  // namespace korvane::app::testing

namespace korvane::app::testing {
namespace {

// The real Binance feed against the REST double: a symbol opens with history, takes live
// trades, switches timeframe, pages back, closes and reopens.
class MarketDataOnDoubles : public AppFixture {
 protected:
  korvane::testing::FakeBinanceRest fake;

  template <class F>
  bool wait_for(F ready) {
    const auto deadline = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
      drain_history_jobs(*app_, clock_->now_mono());
    }
    return true;
  }
  static void expect_contiguous(const market::CandleSeries& s, std::int64_t step) {
    for (std::size_t i = 1; i < s.size(); ++i) ASSERT_EQ(s.time[i] - s.time[i - 1], step) << i;
  }
};

// The venue's price steps are in force from the start: the Binance list is asked for at
// start-up, so a SOL chart has the venue's 0.01 (not the built-in 0.001) before any search.
TEST_F(MarketDataOnDoubles, TheVenuesStepsAreInForceBeforeAnySearch) {
  ASSERT_NEAR(feed::instrument_price_step("SOL").value_or(0), 0.001, 1e-9) << "the built-in step";
  fake.add_symbol("BTCUSDT", 50'000);
  fake.add_symbol("SOLUSDT", 100);
  fake.set_tick_size("SOLUSDT", "0.01000000");
  AppDeps d = offline_deps();
  d.feeds = nullptr;
  d.start_network_tasks = true;
  d.urls.exchange_base = fake.base_url();
  d.heatmap_folder = root_ / "heatmap";
  app_ = std::make_unique<App>(std::move(d));
  EXPECT_TRUE(korvane::testing::wait_until([] { return feed::instrument_price_step("SOL") == 0.01; }));
  EXPECT_EQ(feed::instrument_price_step("SOLUSDT"), 0.01);
  EXPECT_EQ(fake.server().count("/api/v3/exchangeInfo"), 1u);
}

TEST_F(MarketDataOnDoubles, OpenSwitchPageCloseReopen) {
  const std::int64_t now = 1'700'000'000'000 - 1'700'000'000'000 % 3'600'000 + 1'800'000;
  fake.add_symbol("ETHUSDT", 2000);
  fake.set_now(now);
  AppDeps d = offline_deps();
  d.feeds = nullptr;  // the standard feeds, pointed at the double
  d.urls.exchange_base = fake.base_url();
  d.heatmap_folder = root_ / "heatmap";
  app_ = std::make_unique<App>(std::move(d));
  App& app = *app_;

  auto& c = app.charts.windows[1];
  c.view.symbol = c.data.symbol_text = "ETHUSDT";
  c.reload_requested = false;
  subscribe(app, "ETHUSDT");
  auto series = app.market->symbols.at("ETHUSDT").series;
  ASSERT_TRUE(wait_for([&] { return series->get().size() == 1000; }));
  auto m1 = series->get();
  expect_contiguous(m1, 60'000);
  EXPECT_EQ(m1.time.back(), now - now % 60'000);

  // Live trades continue the newest bar and open the next one, with no gap. The feed's own
  // ticker poll stamps its ticks with today's time: it is stopped and its ticks dropped first.
  app.market->symbols.at("ETHUSDT").tasks.live.reset();
  ASSERT_TRUE(korvane::testing::wait_until([&] {
    return net::running_tasks(*app.runtime, "binance ticker poll") + net::running_tasks(*app.runtime, "binance live") ==
           0;
  }));
  live_market::drain_live_trades(*app.market, app.charts.windows, *app.clock);
  apply_history_result(app,
                       {"ETHUSDT", m1, HistoryMain{}, market::Timeframe{market::TimeframeKind::M1}, 1, false, true},
                       clock_->now_mono());
  auto ring = app.market->symbols.at("ETHUSDT").trade_ring;
  market::trade_ring_push(*ring, {m1.time.back() + 30'000, 2100, 1, market::kTradeSideBuy});
  market::trade_ring_push(*ring, {m1.time.back() + 90'000, 2101, 1, market::kTradeSideSell});
  live_market::drain_live_trades(*app.market, app.charts.windows, *app.clock);
  auto live = series->get();
  ASSERT_EQ(live.size(), 1001u);
  expect_contiguous(live, 60'000);
  EXPECT_FLOAT_EQ(live.close[999], 2100);

  // Switch to H1: a fetch of the chart's own series.
  c.view.timeframe = market::Timeframe{market::TimeframeKind::H1};
  c.reload_requested = true;
  c.view.viewport.visible_count = 100;
  schedule_history_fetches(app, clock_->now_mono());
  ASSERT_TRUE(wait_for([&] { return !c.view.history_loading; }));
  ASSERT_TRUE(c.data.series);
  const auto h1 = c.data.series->get();
  EXPECT_EQ(h1.size(), 300u);
  expect_contiguous(h1, 3'600'000);

  // Scroll back: the page goes in front with no gap and no duplicate.
  c.data.older_requested = true;
  schedule_history_fetches(app, clock_->now_mono());
  ASSERT_TRUE(wait_for([&] { return !c.view.history_loading; }));
  const auto paged = c.data.series->get();
  EXPECT_EQ(paged.size(), 500u);
  expect_contiguous(paged, 3'600'000);
  EXPECT_EQ(paged.time.back(), h1.time.back());

  // Close the chart: the symbol is collected; reopening loads it afresh.
  app.charts.windows.clear();
  app.charts.windows[2].view.symbol = "BTCUSDT";
  auto dropped = live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono(), true);
  EXPECT_NE(std::find(dropped.begin(), dropped.end(), "ETHUSDT"), dropped.end());
  EXPECT_FALSE(symbol_has(app, "ETHUSDT", &live_market::SymbolEntry::heatmap_persister));
  app.charts.windows[2].view.symbol = "ETHUSDT";
  subscribe(app, "ETHUSDT");
  auto again = app.market->symbols.at("ETHUSDT").series;
  ASSERT_TRUE(wait_for([&] { return again->get().size() == 1000; }));
  EXPECT_EQ(again->get().time, m1.time);
  EXPECT_EQ(open_heatmap_writers(app), 2u);  // its own and the first symbol's
}

}  // namespace
}  // namespace korvane::app::testing

namespace korvane::app::testing {
namespace {

class MarketDataOnRelay : public MarketData {
 protected:
  korvane::testing::FakeRelayWs relay{"tok"};

  std::vector<std::string> sent(std::size_t at_least) {
    std::vector<std::string> v;
    const auto deadline = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
    for (;;) {
      v = relay.received_all();
      std::erase(v, std::string(R"({"op":"ping"})"));
      std::erase_if(v, [](const std::string& m) { return m.find("\"auth\"") != std::string::npos; });
      if (v.size() >= at_least || std::chrono::steady_clock::now() > deadline) return v;
      std::this_thread::sleep_for(20ms);
    }
  }
};

TEST_F(MarketDataOnRelay, RoutedSymbolsSubscribeTradeAndDepthAndCollectionUnsubscribesBoth) {
  App& app = make();
  relay::BrokerClientConfig config{relay.url(), "http://127.0.0.1:1", "tok", std::string(relay::kBrokerClientLabel)};
  app.market->broker_client =
      relay::broker_client_new(*app.runtime, config, relay::broker_event_sink(app.market->broker_router));
  chart(1, "BTCUSDT");
  subscribe(app, "ETHUSDT");
  EXPECT_TRUE(relay::broker_routed_contains(app.market->broker_router, "ETHUSDT"));
  EXPECT_EQ(feed_->live_started.load(), 0);  // the relay feeds it, not the exchange stream
  subscribe(app, "ETHUSDT");                 // set up and routed: nothing more
  auto subs = sent(2);
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0], R"({"op":"subscribe","ch":"trade","sym":"ETHUSDT"})");
  EXPECT_EQ(subs[1], R"({"op":"subscribe","ch":"depth","sym":"ETHUSDT"})");

  auto dropped = live_market::collect_unused_symbols(*app.market, app.charts.windows, clock_->now_mono(), true);
  EXPECT_NE(std::find(dropped.begin(), dropped.end(), "ETHUSDT"), dropped.end());
  EXPECT_FALSE(relay::broker_routed_contains(app.market->broker_router, "ETHUSDT"));
  auto all = sent(4);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2], R"({"op":"unsubscribe","ch":"trade","sym":"ETHUSDT"})");
  EXPECT_EQ(all[3], R"({"op":"unsubscribe","ch":"depth","sym":"ETHUSDT"})");
}

// The drain needs no application: a market with one live symbol and a chart of another.
TEST(TradeDrain, WorksOnTheMarketAndChartsAlone) {
  live_market::MarketState m;
  live_market::SymbolEntry& e = m.symbols["SOLUSDT"];
  e.series = feed::make_locked<market::CandleSeries>();
  e.trade_ring = market::trade_ring_new();
  e.aggregator = market::aggregator_new({kM1});
  live_market::ChartWindows charts;
  charts[1] = chart::new_chart_window_state_for_symbol("ETHUSDT");
  kit::ManualClock clock;
  market::trade_ring_push(*e.trade_ring, {kT0 + 1000, 20.0f, 2.0f, market::kTradeSideBuy});
  market::trade_ring_push(*e.trade_ring, {kT0 + 2000, 21.0f, 1.0f, market::kTradeSideBuy});
  EXPECT_EQ(live_market::drain_live_trades(m, charts, clock), 2u);
  live_market::normalize_live_series(m, charts);
  const market::CandleSeries s = e.series->get();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(market::candle_series_get(s, 0), (market::Candle{kT0, 20, 21, 20, 21, 3}));
  EXPECT_EQ(live_market::drain_live_trades(m, charts, clock), 0u);
}

// The collection needs no application either; with no chart at all it drops nothing.
TEST(SymbolCollection, WorksOnTheMarketAndChartsAlone) {
  live_market::MarketState m;
  m.symbols["ETHUSDT"].series = feed::make_locked<market::CandleSeries>();
  m.symbols["SOLUSDT"].series = feed::make_locked<market::CandleSeries>();
  live_market::ChartWindows charts;
  const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(live_market::collect_unused_symbols(m, charts, now, true).empty());
  EXPECT_EQ(m.symbols.size(), 2u);
  charts[1] = chart::new_chart_window_state_for_symbol("ETHUSDT");
  EXPECT_EQ(live_market::collect_unused_symbols(m, charts, now + live_market::kSymbolGcInterval, true),
            std::vector<std::string>{"SOLUSDT"});
  EXPECT_EQ(m.symbols.size(), 1u);
  EXPECT_TRUE(m.symbols.contains("ETHUSDT"));
}

}  // namespace
}  // namespace korvane::app::testing
