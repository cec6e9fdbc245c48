// The charts' jumps in time through the frame update: the recent triggers' replay of a fire
// moment, a headline's Jump through the news follow-up, and a chart that first has to switch
// symbol and load (and page back) before it lands on the moment.
#include <functional>
#include <map>
#include <set>

#include "app_fixture.h"
#include "korvane-app/alerts/alert_condition.h"
#include "korvane-app/app/alert_windows.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/chart/chart_jump.h"
#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/windows/news/news_panel.h"
#include "testing/wait.h"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;

constexpr std::int64_t kFiveMinutes = 300'000;
constexpr std::int64_t kEnd = 1'700'000'000'000 - 1'700'000'000'000 % kFiveMinutes;
const docking::PanelId kAlertsPanel{docking::PanelKind::Alerts, 0};

alerts::AlertRecord price_alert(std::string symbol) {
  alerts::AlertRecord a;
  a.id = kit::Uuid::v4();
  a.condition =
      alerts::PriceCross{.symbol = std::move(symbol), .price = 100, .direction = alerts::CrossDirection::Above};
  return a;
}

// The chart ids of the charts whose state it is: symbols by id.
void charts_of(App& app, std::map<ChartId, std::string> symbols) {
  app.charts.windows.clear();
  for (auto& [id, symbol] : symbols) app.charts.windows.emplace(id, chart::new_chart_window_state_for_symbol(symbol));
}

TEST_F(AppFixture, AFireMomentGoesToEveryChartOfTheAlertsSymbol) {
  App& app = make_app();
  charts_of(app, {{1, "ETHUSDT"}, {2, "BTCUSDT"}, {3, "ETHUSDT"}});
  const alerts::AlertRecord a = price_alert("ETHUSDT");
  app.alert_store.alerts = {a};
  alerts::AlertNotices& n = app.alert_engine.notices;
  n.replay_request = a.id;
  n.fire_moments[a.id] = 12345;
  take_alert_replay(app);
  for (ChartId id : {1u, 3u}) {
    EXPECT_EQ(app.charts.windows.at(id).view.pending_jump_ms, 12345) << id;
    EXPECT_FALSE(app.charts.windows.at(id).view.auto_scroll) << id;
  }
  EXPECT_FALSE(app.charts.windows.at(2).view.pending_jump_ms);
  EXPECT_TRUE(app.charts.windows.at(2).view.auto_scroll);
  EXPECT_FALSE(n.fire_moments.contains(a.id));
  EXPECT_FALSE(n.replay_request);
}

TEST_F(AppFixture, AFireMomentNoChartShowsYetWaitsForOne) {
  App& app = make_app();
  charts_of(app, {{1, "BTCUSDT"}});
  const alerts::AlertRecord a = price_alert("ETHUSDT");
  alerts::AlertRecord no_symbol = price_alert("");
  app.alert_store.alerts = {a, no_symbol};
  alerts::AlertNotices& n = app.alert_engine.notices;
  n.replay_request = a.id;
  n.fire_moments[a.id] = 777;
  take_alert_replay(app);
  EXPECT_FALSE(app.charts.windows.at(1).view.pending_jump_ms);
  EXPECT_EQ(n.fire_moments.at(a.id), 777);

  // The next frame on which a chart shows the symbol takes it.
  app.charts.windows.at(1).view.symbol = "ETHUSDT";
  take_alert_replay(app);
  EXPECT_EQ(app.charts.windows.at(1).view.pending_jump_ms, 777);
  EXPECT_TRUE(n.fire_moments.empty());

  // An alert that watches no symbol moves no chart; its moment stays, the request does not.
  n.replay_request = no_symbol.id;
  n.fire_moments[no_symbol.id] = 5;
  app.charts.windows.at(1).view.pending_jump_ms.reset();
  take_alert_replay(app);
  EXPECT_FALSE(app.charts.windows.at(1).view.pending_jump_ms);
  EXPECT_TRUE(n.fire_moments.contains(no_symbol.id));
  EXPECT_FALSE(n.replay_request);
}

// A request no chart takes ends after a few frames: a chart that shows the symbol much later
// does not jump to the old moment unasked. A new request waits afresh.
TEST_F(AppFixture, AFireMomentNoChartTakesEndsAfterAFewFrames) {
  App& app = make_app();
  charts_of(app, {{1, "BTCUSDT"}});
  const alerts::AlertRecord a = price_alert("ETHUSDT");
  app.alert_store.alerts = {a};
  alerts::AlertNotices& n = app.alert_engine.notices;
  app.requests.sink.push(alerts::ReplayFireMoment{a.id, 777});
  FrameContext frame(nullptr, clock_->now_mono());
  step_window_requests(app, frame);
  for (int i = 0; i < alerts::kReplayWaitFrames; ++i) take_alert_replay(app);
  EXPECT_FALSE(n.replay_request);
  app.charts.windows.at(1).view.symbol = "ETHUSDT";
  take_alert_replay(app);
  EXPECT_FALSE(app.charts.windows.at(1).view.pending_jump_ms);

  app.charts.windows.at(1).view.symbol = "BTCUSDT";
  app.requests.sink.push(alerts::ReplayFireMoment{a.id, 888});
  step_window_requests(app, frame);
  for (int i = 0; i + 1 < alerts::kReplayWaitFrames; ++i) take_alert_replay(app);
  app.charts.windows.at(1).view.symbol = "ETHUSDT";  // the routed symbol arrives on the last frame
  take_alert_replay(app);
  EXPECT_EQ(app.charts.windows.at(1).view.pending_jump_ms, 888);
  EXPECT_FALSE(n.replay_request);
}

TEST_F(AppFixture, AHeadlinesJumpGoesToTheLinkedGroupElseTheActiveChartElseEveryChart) {
  struct Case {
    const char* name;
    std::optional<linking::LinkGroup> news_group;
    std::optional<ChartId> active;
    std::set<ChartId> moved;
  } cases[] = {
      {"the news panel's group", 2, 1, {3}},
      {"a group without charts: the active chart", 4, 1, {1}},
      {"no group: the active chart", std::nullopt, 2, {2}},
      {"no group and no active chart: every chart", std::nullopt, std::nullopt, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App& app = make_app();
    charts_of(app, {{1, "BTCUSDT"}, {2, "AAPL"}, {3, "AAPL"}});
    app.charts.windows.at(3).view.link_group = 2;
    linking::set_link_group(app.workspaces.links, docking::panel(docking::PanelKind::News), c.news_group);
    app.charts.active_chart = c.active;
    app.requests.sink.push(windows::NewsJump{42'000, std::string("AAPL")});
    FrameContext frame(nullptr, clock_->now_mono());
    step_window_requests(app, frame);
    for (const auto& [id, w] : app.charts.windows) {
      const bool moved = c.moved.contains(id);
      EXPECT_EQ(w.view.pending_focus_time, moved ? std::optional<std::int64_t>(42'000) : std::nullopt) << id;
      // Only a chart of another symbol is sent to the headline's.
      EXPECT_EQ(w.pending_symbol.has_value(), moved && w.view.symbol != "AAPL") << id;
    }
  }
  // A ticker no feed charts (an index) moves the active chart in time but keeps its symbol.
  App& app = make_app();
  charts_of(app, {{1, "BTCUSDT"}});
  app.charts.active_chart = 1;
  app.requests.sink.push(windows::NewsJump{42'000, std::string("^GSPC")});
  FrameContext frame(nullptr, clock_->now_mono());
  step_window_requests(app, frame);
  EXPECT_EQ(app.charts.windows.at(1).view.pending_focus_time, std::optional<std::int64_t>(42'000));
  EXPECT_FALSE(app.charts.windows.at(1).pending_symbol);
}

// Five-minute bars from `first` to kEnd for every symbol; a page ends at the asked end.
class PagedFeed final : public feed::Feed {
 public:
  explicit PagedFeed(std::int64_t first) {
    for (std::int64_t t = first; t <= kEnd; t += kFiveMinutes) market::candle_series_push(bars_, {t, 10, 11, 9, 10, 1});
  }
  std::string_view id() const override { return "binance"; }
  std::string_view display_name() const override { return "Paged"; }
  feed::FeedCapabilities capabilities() const override { return feed::exchange_capabilities; }
  feed::FeedResult<market::CandleSeries> fetch_candles(std::string, market::Timeframe, std::uint64_t limit,
                                                       std::optional<std::int64_t> end) const override {
    const auto last = end ? std::upper_bound(bars_.time.begin(), bars_.time.end(), *end) : bars_.time.end();
    const auto n = static_cast<std::size_t>(last - bars_.time.begin());
    const std::size_t from = n > limit ? n - limit : 0;
    market::CandleSeries page;
    for (std::size_t i = from; i < n; ++i) market::candle_series_push(page, market::candle_series_get(bars_, i));
    return answer(std::move(page));
  }
  feed::FeedResult<feed::Ticker24h> fetch_ticker(std::string) const override { return no_ticker(); }
  void spawn_live(std::string, feed::LiveTargets, net::Runtime&) const override {}

 private:
  static feed::FeedResult<market::CandleSeries> answer(market::CandleSeries s) { co_return s; }
  static feed::FeedResult<feed::Ticker24h> no_ticker() { co_return std::unexpected(std::string("no ticker")); }
  market::CandleSeries bars_;
};

class ReplayOnANewSymbol : public AppFixture {
 protected:
  // Chart 1 (shown by the start-up workspace) on BTC, five-minute bars, loaded.
  App& make(std::int64_t history_start) {
    AppDeps d = offline_deps();
    feed::feed_registry_register(*d.feeds, std::make_shared<PagedFeed>(history_start));
    app_ = std::make_unique<App>(std::move(d));
    chart::set_chart_timeframe(chart().view, market::Timeframe{market::TimeframeKind::M5});
    start_gui();
    EXPECT_TRUE(frames_until([&] { return bars() > 0 && !chart().view.history_loading; }));
    return *app_;
  }
  chart::ChartWindowState& chart() { return app_->charts.windows.at(1); }
  std::size_t bars() {
    return chart().data.series ? chart().data.series->read([](const market::CandleSeries& s) { return s.size(); }) : 0;
  }
  // Frames until the condition holds (the history pages arrive from the runtime's threads).
  bool frames_until(const std::function<bool()>& ready) {
    return korvane::testing::wait_until([&] {
      run_frame();
      return ready();
    });
  }
  // What the recent triggers' jump leaves: the symbol on its way to the charts, the moment.
  void replay(const alerts::AlertRecord& a, std::int64_t moment) {
    app_->alert_store.alerts = {a};
    app_->alert_store.recent_triggers = {{"ETHUSDT", "fired", a.id, moment}};
    app_->requests.sink.push(panels::PushLinkedSymbol{kAlertsPanel, "ETHUSDT"});
    app_->requests.sink.push(alerts::ReplayFireMoment{a.id, moment});
  }
  bool landed() {
    const chart::ChartViewState& v = chart().view;
    return v.symbol == "ETHUSDT" && !v.pending_jump_ms && bars() > 0;
  }
};

TEST_F(ReplayOnANewSymbol, TheChartSwitchesLoadsPagesBackAndLandsOnTheMoment) {
  App& app = make(kEnd - 5000 * kFiveMinutes);
  const alerts::AlertRecord a = price_alert("ETHUSDT");
  const std::int64_t moment = kEnd - 2500 * kFiveMinutes + 60'000;  // older than the first page
  replay(a, moment);
  ASSERT_TRUE(frames_until([&] { return landed(); }));
  const market::CandleSeries s = chart().data.series->get();
  ASSERT_LT(s.time.front(), moment) << "no older page was loaded";
  const std::uint64_t bar = *chart::bar_containing(s, moment);
  EXPECT_EQ(s.time[bar], moment - 60'000);
  const chart::ChartViewport& v = chart().view.viewport;
  EXPECT_EQ(v.first_index, bar - v.visible_count / 2);
  EXPECT_FALSE(chart().view.auto_scroll);
  EXPECT_TRUE(app.alert_engine.notices.fire_moments.empty());

  // It stays there while the frames go on.
  for (int i = 0; i < 5; ++i) run_frame();
  EXPECT_EQ(chart().view.viewport.first_index, bar - v.visible_count / 2);
}

TEST_F(ReplayOnANewSymbol, AMomentBeforeTheWholeHistoryShowsTheOldestBarAndSaysSo) {
  App& app = make(kEnd - 1500 * kFiveMinutes);
  replay(price_alert("ETHUSDT"), kEnd - 4000 * kFiveMinutes);
  ASSERT_TRUE(frames_until([&] { return landed(); }));
  EXPECT_EQ(chart().data.series->get().time.front(), kEnd - 1500 * kFiveMinutes) << "not every page was loaded";
  EXPECT_EQ(chart().view.viewport.first_index, 0u);
  const std::string* status = visible_status_line(app.ui, clock_->now_mono());
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, "ETHUSDT: no history back to that moment \xE2\x80\x94 showing the oldest bar.");
}

}  // namespace
}  // namespace korvane::app
