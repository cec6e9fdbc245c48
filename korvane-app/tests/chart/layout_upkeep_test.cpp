/*
 * Checks a chart's layout, its per-frame upkeep, its type and timeframe switches, and the syncing
 * of linked charts, without drawing anything. The tests build a ChartViewState by hand, run one
 * upkeep step on it and compare the fields that step leaves behind, mostly with values on both
 * sides of a limit. Upkeep steps read requests and flags from the state and write the viewport
 * back, so the order of calls within a test matters. The linked-chart tests add a queue: a chart's
 * changes are first collected as updates and reach the other charts when the queue is applied.
 */
#include <gtest/gtest.h>

#include "korvane-app/chart/layout.h"
#include "korvane-app/chart/linked_sync.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-app/chart/viewport.h"

namespace korvane::chart {
namespace {

// The widths follow from 58 points for the price axis and 40 for the sidebar, with a plot of at
// least 80. At 178 the plot gets 178 - 58 - 40 = 80 and the sidebar stays; at 177 it would get 79,
// so the sidebar goes and the plot takes 119. In height, 24 points go to the time axis and the
// plot needs 60: 84 is enough, 83 is not. Two panes take 210, which leaves 66 of 300 but only 59
// of 293, so there the panes are dropped.
TEST(ChartLayout, SidebarAxesSubPanesAndTooSmall) {
  struct Case {
    float w, h;
    std::vector<IndicatorPaneState> panes;
    bool too_small;
    float plot_w, sidebar, sub;
  } cases[] = {
      {177, 300, {}, false, 119, 0, 0},
      {178, 300, {}, false, 80, 40, 0},
      {300, 84, {}, false, 202, 40, 0},
      {300, 83, {}, true, 0, 40, 0},
      {300, 300, {{1, 100}, {2, 100}}, false, 202, 40, 210},
      {300, 293, {{1, 100}, {2, 100}}, false, 202, 40, 0},
  };
  for (const Case& c : cases) {
    // The area starts at (10, 20) rather than at the origin, so a layout that forgets the offset
    // fails the check of the plot's left edge.
    ChartLayout l = compute_chart_layout({10, 20, 10 + c.w, 20 + c.h}, c.panes, true, true, 0.18f, "BTC");
    EXPECT_EQ(l.too_small, c.too_small) << c.w << "x" << c.h;
    EXPECT_EQ(l.sidebar_width, c.sidebar) << c.w;
    EXPECT_EQ(l.sub_panes_height, c.sub) << c.h;
    // In a too-small layout the plot is not compared, while the sidebar and sub-pane sizes above
    // still are.
    if (!c.too_small) {
      EXPECT_FLOAT_EQ(l.plot.width(), c.plot_w) << c.w;
      EXPECT_FLOAT_EQ(l.plot.left, 10 + c.sidebar);
      EXPECT_FLOAT_EQ(l.plot.height(), c.h - 24 - c.sub);
    }
  }
  // Without the sidebar the limit is 58 + 80 = 138 points of width; at 137 there is nothing left
  // to drop, and the chart is too small.
  auto no_sidebar = compute_chart_layout({0, 0, 138, 300}, {}, false, true, 0.18f, "BTC");
  EXPECT_FALSE(no_sidebar.too_small);
  EXPECT_FLOAT_EQ(no_sidebar.plot.width(), 80);
  EXPECT_TRUE(compute_chart_layout({0, 0, 137, 300}, {}, false, true, 0.18f, "BTC").too_small);
  // Volume needs both a symbol that has it and a non-zero share: the currency pair turns it off,
  // and so does 0.0 on BTC.
  EXPECT_TRUE(compute_chart_layout({0, 0, 300, 300}, {}, false, true, 0.18f, "BTC").volume_on);
  EXPECT_FALSE(compute_chart_layout({0, 0, 300, 300}, {}, false, true, 0.18f, "GBP/JPY").volume_on);
  EXPECT_FALSE(compute_chart_layout({0, 0, 300, 300}, {}, false, true, 0.0f, "BTC").volume_on);
}

// apply_asset_class_prefs works in two directions. When the symbol moves to another class it loads
// that class's preferences into the view; while the class stays the same it stores the view's
// edits in the map.
TEST(ChartUpkeep, AssetClassPreferencesFollowTheSymbol) {
  AssetClassPrefsMap prefs;
  ChartViewState st;
  apply_asset_class_prefs(st, prefs);
  EXPECT_EQ(st.asset_class, 0);
  EXPECT_FALSE(st.prefs.prepost_highlight);
  st.symbol = "AAPL";
  apply_asset_class_prefs(st, prefs);
  EXPECT_TRUE(st.prefs.prepost_highlight);
  EXPECT_EQ(st.prefs.prepost_highlight_color, kit::rgba(255, 196, 80, 60));
  st.prefs.prepost_market = true;  // an edit becomes the class's preference
  apply_asset_class_prefs(st, prefs);
  EXPECT_TRUE(prefs[AssetClass::StockEtf].prepost_market);
  st.symbol = "GBP/JPY";
  apply_asset_class_prefs(st, prefs);
  EXPECT_TRUE(st.prefs.prepost_market);
  // The colour is what shows that the new class's preferences were loaded, since prepost_market
  // was already true from the edit above.
  EXPECT_EQ(st.prefs.prepost_highlight_color, kit::rgba(120, 200, 255, 50));
}

// Flat one-minute bars: bar i opens at i minutes, with a low of 9 and a high of 11. An index in a
// test therefore converts to a time as index * 60000, and a fitted price range is known
// beforehand.
market::CandleSeries bars(int n) {
  market::CandleSeries s;
  for (int i = 0; i < n; ++i) market::candle_series_push(s, {i * 60000LL, 10, 11, 9, 10, 1});
  return s;
}

// The target is the first bar at or after the time, placed half a view from the left edge and held
// within the series. Minute 90 with 20 visible gives 90 - 10 = 80; one millisecond later bar 91 is
// meant, which gives 81. Minute 5 would give -5 and stops at 0, 30 bars in a view of 40 start at
// 0, and a view with no visible bars lands on the last bar, 99.
TEST(ChartUpkeep, GotoTimeCentresAndStopsFollowing) {
  struct Case {
    int n;
    std::uint64_t visible;
    std::int64_t t;
    std::uint64_t want;
  } cases[] = {{30, 40, 1LL << 40, 0},
               {100, 20, 90 * 60000LL, 80},
               {200, 20, 90 * 60000LL + 1, 81},
               {100, 20, 5 * 60000LL, 0},
               {100, 0, 1LL << 40, 99}};
  for (const Case& c : cases) {
    ChartViewState st;
    st.viewport.visible_count = c.visible;
    st.goto_time_request = c.t;
    apply_goto_time(st, bars(c.n));
    EXPECT_EQ(st.viewport.first_index, c.want) << c.n << " " << c.t;
    EXPECT_FALSE(st.auto_scroll);
    // The request is used up; if it stayed set, the next frame would jump again and the user could
    // not scroll away.
    EXPECT_FALSE(st.goto_time_request);
  }
}

TEST(ChartUpkeep, FirstFitFollowAndHistoryRequest) {
  ChartViewState st;
  auto s = bars(500);
  update_viewport(st, s, 800, 400, true);
  EXPECT_TRUE(st.initial_fit_done);
  // 800 points at 8 per bar make 100 bars, and two more cover the partly visible ones at the
  // edges. Following the live bar leaves 20 empty bars on the right, so the view starts at 520 -
  // 102 = 418.
  EXPECT_EQ(st.viewport.visible_count, 102u);
  EXPECT_EQ(st.viewport.first_index, 500u + 20 - 102);
  // The fitted range reaches 0.1 below the bars' low of 9.
  EXPECT_NEAR(st.viewport.price_min, 8.9f, 1e-4);
  EXPECT_FALSE(st.history_request);
  // Following has to be off first, or update_viewport would move the view back to the newest bars
  // and never see the start of the series.
  st.auto_scroll = false;
  set_scroll_position(st.viewport, 14);
  update_viewport(st, s, 800, 400, true);
  EXPECT_TRUE(st.history_request);
  st.history_request = false;
  // While a load is running, the same scroll position must not ask again.
  st.history_loading = true;
  update_viewport(st, s, 800, 400, true);
  EXPECT_FALSE(st.history_request);
  // The first call records the series and reports a change, the second finds the same one. An
  // empty series does not count as a change.
  EXPECT_TRUE(update_series_identity(st, s));
  EXPECT_FALSE(update_series_identity(st, s));
  EXPECT_FALSE(update_series_identity(st, market::CandleSeries{}));
}

TEST(ChartUpkeep, FootprintAsksForOlderTradesWhenScrolledBack) {
  constexpr std::uint8_t kFootprint = static_cast<std::uint8_t>(chart_types::ChartType::Footprint);
  const auto s = bars(100);  // bar i at i minutes
  struct Case {
    std::uint8_t type;
    std::uint64_t first;
    std::optional<std::int64_t> oldest;
    bool loading, exhausted, want;
  } cases[] = {
      {kFootprint, 14, std::nullopt, false, false, true},    // near the first bar
      {kFootprint, 15, std::nullopt, false, false, false},   // no oldest trade known yet
      {kFootprint, 40, 41 * 60000LL, false, false, true},    // bars before the oldest trade
      {kFootprint, 40, 40 * 60000LL, false, false, false},   // covered
      {kFootprint, 500, 100 * 60000LL, false, false, true},  // past the end: the last bar counts
      {kFootprint, 0, std::nullopt, true, false, false},
      {kFootprint, 0, std::nullopt, false, true, false},
      {0, 0, std::nullopt, false, false, false},
  };
  // The first two rows fix the edge of "near the first bar": index 14 asks for trades and 15 does
  // not. The last three rows start at bar 0, where a footprint would ask, so each shows one
  // condition that prevents it: a running load, an exhausted history, another chart type.
  for (const Case& c : cases) {
    ChartViewState st;
    st.chart_type = c.type;
    st.viewport.first_index = c.first;
    EXPECT_EQ(footprint_wants_older(st, s, c.oldest, c.loading, c.exhausted), c.want)
        << int(c.type) << " " << c.first << " " << c.oldest.value_or(-1) << c.loading << c.exhausted;
  }
}

TEST(ChartUpkeep, HeatmapFit) {
  // One hour is 60 one-minute bars, and a quarter more gives 75; ten minutes give 12.5, rounded up
  // to 13. With only 2 bars loaded the count is held down to 4.
  EXPECT_EQ(heatmap_fit_bar_count(market::TimeframeKind::M1, 3'600'000, 500), 75u);
  EXPECT_EQ(heatmap_fit_bar_count(market::TimeframeKind::M1, 600'000, 500), 13u);
  EXPECT_EQ(heatmap_fit_bar_count(market::TimeframeKind::M1, 600'000, 2), 4u);
}

TEST(ChartState, LeavingTheHeatmapShowsTheBarsAgain) {
  const auto s = bars(500);
  for (std::uint8_t back : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{8}}) {
    ChartViewState st;
    st.timeframe = market::TimeframeKind::M1;
    update_viewport(st, s, 800, 400, true);
    // Read before the switch, because the heatmap's fit overwrites the spacing that has to come
    // back.
    const float spacing = st.viewport.bar_spacing;
    set_chart_type(st, 9);
    // Ten minutes of depth on one-minute bars: a few wide bars.
    update_viewport(st, s, 800, 400, true, 600'000);
    // Proves that the heatmap changed the spacing; otherwise the comparison after switching back
    // would hold without any restoring.
    ASSERT_GT(st.viewport.bar_spacing, 50.0f);
    st.viewport.price_min = 100;  // the heatmap's own price range
    st.viewport.price_max = 200;
    set_chart_type(st, back);
    update_viewport(st, s, 800, 400, true);
    EXPECT_EQ(st.viewport.bar_spacing, spacing) << int(back);
    EXPECT_LT(st.viewport.first_index, s.size()) << int(back);
    EXPECT_EQ(renderer::visible_end(st.viewport, s.size()), s.size()) << int(back);
    auto_scale_price_range(st.viewport, s);
    EXPECT_LT(st.viewport.price_min, 9.0f) << int(back);
    EXPECT_GT(st.viewport.price_max, 11.0f) << int(back);
  }
}

TEST(ChartState, TimeframeAndTypeSwitches) {
  ChartViewState st;
  st.viewport.width = 800;
  st.viewport.total = 1500;
  st.viewport.bar_spacing = 3;
  st.initial_fit_done = true;
  st.auto_scroll = false;
  // A new timeframe means other bars, so the spacing returns to 8, following resumes, the first
  // fit is due again and history is requested.
  set_chart_timeframe(st, market::TimeframeKind::H1);
  EXPECT_EQ(st.viewport.bar_spacing, 8.0f);
  EXPECT_EQ(st.viewport.visible_count, 102u);
  EXPECT_TRUE(st.auto_scroll && st.history_request && !st.initial_fit_done);
  st.history_request = false;
  // Choosing the current timeframe again is no change and must not cause another history request.
  set_chart_timeframe(st, market::TimeframeKind::H1);
  EXPECT_FALSE(st.history_request);

  st.viewport.visible_count = 200;
  st.viewport.first_index = 800;
  st.viewport.frac_offset = 0.5;
  // The right end of the view stays where it was: 800.5 + 200 = 1000.5, so a view of 40 bars
  // starts at 960.5, which becomes 961.
  set_chart_type(st, 8);
  EXPECT_EQ(st.viewport.visible_count, 40u);
  EXPECT_EQ(st.viewport.first_index, 961u);
  set_chart_type(st, 9);
  EXPECT_TRUE(st.heatmap_auto_fit);
}

struct Group {
  LinkGroupMembers members;
  std::map<std::uint32_t, ChartViewState> charts;
  std::vector<LinkedChartUpdate> updates;
  // The context points into this object, so the Group must outlive it and stay in place.
  LinkContext ctx() {
    return {&members,
            [this](std::uint32_t id) -> ChartViewState* {
              auto it = charts.find(id);
              return it == charts.end() ? nullptr : &it->second;
            },
            &updates};
  }
  // What the frame does once every chart has been drawn.
  void apply() {
    // The queue is emptied before the updates are applied, so each is applied once. An update for
    // a chart that no longer exists is skipped.
    for (const LinkedChartUpdate& u : std::exchange(updates, {}))
      if (auto it = charts.find(u.to); it != charts.end()) apply_linked_chart_update(it->second, u);
  }
};

TEST(LinkedSync, JoiningAdoptsTheGroupAndLeavingClears) {
  Group g;
  auto ctx = g.ctx();
  ChartViewState& a = g.charts[1];
  a.viewport.width = 1000;
  a.viewport.total = 1000;
  a.viewport.bar_spacing = 0.5f;  // sent as 1
  a.viewport.visible_count = 1002;
  a.viewport.auto_scale = false;
  a.viewport.price_min = 5;
  a.viewport.price_max = 6;
  a.timeframe = market::TimeframeKind::H1;
  a.symbol = "ETH";
  a.pending_link_group = std::optional<std::uint8_t>(2);
  EXPECT_FALSE(apply_link_group_change(a, 1, ctx));  // alone: nothing to adopt
  EXPECT_EQ(a.link_group, std::optional<std::uint8_t>(2));
  EXPECT_EQ(g.members[1], std::vector<std::uint32_t>{1});

  ChartViewState& b = g.charts[2];
  b.viewport.width = 500;
  b.viewport.total = 1000;
  a.layout.indicators.push_back(state::ChartIndicator{});
  b.symbol = "SOL";
  b.pending_link_group = std::optional<std::uint8_t>(2);
  // The group's symbol comes as a pending change: the view keeps its own bars' name until the
  // loader switches it.
  EXPECT_EQ(apply_link_group_change(b, 2, ctx), std::optional<std::string>("ETH"));
  EXPECT_EQ(b.symbol, "SOL");
  EXPECT_EQ(b.layout.indicators.size(), 1u);
  EXPECT_EQ(b.timeframe, market::Timeframe(market::TimeframeKind::H1));
  EXPECT_EQ(b.viewport.bar_spacing, 1.0f);
  // Spacing is shared but the bar count is not: 500 points at 1 per bar give 500 + 2, against 1002
  // in the wider chart. The two views meet at their right edges.
  EXPECT_EQ(b.viewport.visible_count, 502u);
  EXPECT_DOUBLE_EQ(right_edge(b.viewport), right_edge(a.viewport));
  EXPECT_FALSE(b.viewport.auto_scale);
  EXPECT_EQ(b.viewport.price_max, 6.0f);

  b.linked_crosshair = std::pair{1.0, 2.0f};
  // An empty group inside a set request means "leave the group", unlike having no request at all.
  b.pending_link_group = std::optional<std::uint8_t>{};
  EXPECT_FALSE(apply_link_group_change(b, 2, ctx));
  EXPECT_FALSE(b.link_group);
  EXPECT_FALSE(b.linked_crosshair);
  EXPECT_EQ(g.members[1], std::vector<std::uint32_t>{1});

  b.symbol = "ETH";  // already on the group's symbol: nothing to switch
  b.pending_link_group = std::optional<std::uint8_t>(2);
  EXPECT_FALSE(apply_link_group_change(b, 2, ctx));
  EXPECT_EQ(b.link_group, std::optional<std::uint8_t>(2));
}

TEST(LinkedSync, CrosshairAndOutgoingViewAndTimeframe) {
  Group g;
  auto ctx = g.ctx();
  for (std::uint32_t id : {1u, 2u, 3u}) {
    g.charts[id].link_group = 1;
    g.charts[id].sync_options = {true, true, true, true, true, true};
    g.charts[id].viewport.total = 5000;
    g.charts[id].viewport.width = 800;
    g.members[0].push_back(id);
  }
  // The receiver's own options decide: chart 1 shares everything, and chart 3 turns down the
  // crosshair and the timeframe.
  g.charts[3].sync_options.crosshair = false;
  g.charts[3].sync_options.timeframe = false;
  ChartViewState& a = g.charts[1];
  a.hover_pos = Point{50, 60};
  share_crosshair(a, 1, {0, 0, 800, 400}, ctx);
  EXPECT_FALSE(g.charts[2].linked_crosshair);  // nothing changes in another chart while one is drawn
  g.apply();
  ASSERT_TRUE(g.charts[2].linked_crosshair);
  EXPECT_FALSE(g.charts[3].linked_crosshair);
  // Losing the hover has to be shared too, or the other charts would keep showing a stale
  // crosshair.
  a.hover_pos.reset();
  share_crosshair(a, 1, {0, 0, 800, 400}, ctx);
  g.apply();
  EXPECT_FALSE(g.charts[2].linked_crosshair);

  // The record must be taken before the edits, since push_linked_changes sends what differs from
  // it.
  LinkFrameRecord start = link_frame_record(a);
  set_chart_timeframe(a, market::TimeframeKind::M5);
  a.viewport.bar_spacing = 600;  // pushed as 512
  a.viewport.visible_count = visible_count_for(800, 600);
  push_linked_changes(a, 1, start, ctx);
  EXPECT_EQ(g.charts[2].timeframe, market::Timeframe(market::TimeframeKind::M1));
  g.apply();
  // Chart 3 takes the view but not the timeframe; chart 2's new timeframe resets its spacing.
  EXPECT_EQ(g.charts[3].viewport.bar_spacing, 512.0f);
  EXPECT_EQ(g.charts[2].viewport.bar_spacing, 8.0f);
  EXPECT_EQ(g.charts[2].timeframe, market::Timeframe(market::TimeframeKind::M5));
  EXPECT_EQ(g.charts[3].timeframe, market::Timeframe(market::TimeframeKind::M1));
  // An indicator added on chart 1 reaches chart 2 (indicators option on).
  start = link_frame_record(a);
  state::ChartIndicator rsi;
  rsi.id = 4;
  rsi.in_pane = true;
  a.layout.indicators.push_back(rsi);
  push_linked_changes(a, 1, start, ctx);
  g.apply();
  ASSERT_EQ(g.charts[2].layout.indicators.size(), 1u);
  EXPECT_EQ(g.charts[2].layout.indicator_panes.size(), 1u);
  // The next free id moves past the received indicator's 4, so one added later on chart 2 cannot
  // get the same id.
  EXPECT_EQ(g.charts[2].layout.next_indicator_id, 5u);
  // Nothing changed since the record: nothing is pushed.
  g.charts[3].viewport.bar_spacing = 3;
  push_linked_changes(a, 1, link_frame_record(a), ctx);
  EXPECT_TRUE(g.updates.empty());
  g.apply();
  EXPECT_EQ(g.charts[3].viewport.bar_spacing, 3.0f);
}

}  // namespace
}  // namespace korvane::chart

namespace korvane::chart {
namespace {

// The tape holds its newest trade at the front, so the 2000 taken from 2500 are ids 501 to 2500.
// Feeding them moves last_trade_id to 2500, and a second read finds nothing new.
TEST(ChartUpkeep, SweepFeedTakesTheNewest2000TradesOnce) {
  feed::TradeTape tape;
  for (std::uint64_t id = 1; id <= 2500; ++id)
    tape.trades.push_front({static_cast<std::int64_t>(id), id, 100.0f + static_cast<float>(id % 5), 1.0f, {}, true});
  auto batch = new_tape_trades(tape, 0);
  ASSERT_EQ(batch.size(), 2000u);
  SweepFeed sweeps;
  feed_sweep_detector(sweeps, {}, "BTC", std::move(batch));
  EXPECT_EQ(sweeps.last_trade_id, 2500u);
  EXPECT_TRUE(new_tape_trades(tape, sweeps.last_trade_id).empty());
  // A new symbol starts again from id 0, even without trades; the old symbol's last id could
  // otherwise hide the new one's trades.
  feed_sweep_detector(sweeps, {}, "ETH", {});
  EXPECT_EQ(sweeps.last_trade_id, 0u);
  EXPECT_EQ(sweeps.symbol, std::optional<std::string>("ETH"));
}

}  // namespace
}  // namespace korvane::chart

namespace korvane::chart {
namespace {

// The session under the middle of the view is the current one, and a step centres its neighbour.
// Forward from 130 goes to 200..300 with centre 250, so the view starts at 250 - 20 = 230; back
// from there goes to centre 150 and start 130. With no neighbour, or no sessions, the step returns
// false.
TEST(ChartUpkeep, TpoSessionSteps) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sessions{{0, 100}, {100, 200}, {200, 300}};
  ChartViewState st;
  st.viewport.visible_count = 40;
  st.viewport.first_index = 110;  // centre 130: the second session
  EXPECT_TRUE(step_tpo_session(st, sessions, true));
  EXPECT_EQ(st.viewport.first_index, 230u);
  EXPECT_FALSE(st.auto_scroll);
  EXPECT_FALSE(step_tpo_session(st, sessions, true));  // the last session
  EXPECT_EQ(st.viewport.first_index, 230u);
  EXPECT_TRUE(step_tpo_session(st, sessions, false));
  EXPECT_EQ(st.viewport.first_index, 130u);
  st.viewport.first_index = 0;
  EXPECT_FALSE(step_tpo_session(st, sessions, false));  // the first session
  EXPECT_FALSE(step_tpo_session(st, {}, true));
}

}  // namespace
}  // namespace korvane::chart
