// A chart's jump to a moment: the bar containing it is centred, a chart without bars waits for
// them (and its first fit does not win), and a moment before the loaded history pages back
// until it is covered or nothing older comes.
#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/chart/chart_jump.h"
#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

constexpr std::int64_t kMinute = 60'000;

// Minute bars from `first` (in minutes).
market::CandleSeries minutes(int first, int n) {
  market::CandleSeries s;
  for (int i = first; i < first + n; ++i) market::candle_series_push(s, {i * kMinute, 10, 11, 9, 10, 1});
  return s;
}

ChartViewState view_of(const market::CandleSeries& s, std::uint64_t visible) {
  ChartViewState st;
  st.viewport.total = s.size();
  st.viewport.visible_count = visible;
  st.viewport.first_index = 7;
  st.viewport.frac_offset = 0.25;
  st.auto_scroll = true;
  return st;
}

TEST(ChartJump, CentresTheBarContainingTheTimeAtBothEndsOfTheSeries) {
  const market::CandleSeries s = minutes(0, 100);
  struct Case {
    const char* name;
    std::int64_t t;
    std::uint64_t first;
  } cases[] = {
      {"inside bar 50", 50 * kMinute + 30'000, 40},
      {"the first bar's open", 0, 0},
      {"near the oldest end: not below 0", 5 * kMinute, 0},
      {"the newest bar, centred past the end", 99 * kMinute + 1, 89},
      {"a time in the future shows the newest bar", 1LL << 50, 89},
  };
  for (const Case& c : cases) {
    ChartViewState st = view_of(s, 20);
    st.pending_jump_ms = c.t;
    EXPECT_EQ(apply_pending_jumps(st, s), JumpOutcome::Landed) << c.name;
    EXPECT_EQ(st.viewport.first_index, c.first) << c.name;
    EXPECT_EQ(st.viewport.frac_offset, 0.0) << c.name;
    EXPECT_FALSE(st.auto_scroll) << c.name;
    EXPECT_FALSE(st.pending_jump_ms) << c.name;
  }
  EXPECT_EQ(centred_first_index(10, 21), 0u);
  EXPECT_EQ(centred_first_index(11, 21), 1u);
  EXPECT_FALSE(bar_containing(s, -1));
  EXPECT_FALSE(bar_containing(market::CandleSeries{}, 0));
}

TEST(ChartJump, WaitsForBarsAndForALoadToEnd) {
  const market::CandleSeries s = minutes(0, 100);
  ChartViewState st = view_of(s, 20);
  st.pending_jump_ms = 30 * kMinute;
  st.pending_focus_time = 60 * kMinute;
  EXPECT_EQ(apply_pending_jumps(st, market::CandleSeries{}), JumpOutcome::Waiting);
  st.history_loading = true;
  EXPECT_EQ(apply_pending_jumps(st, s), JumpOutcome::Waiting);
  EXPECT_EQ(st.viewport.first_index, 7u);
  EXPECT_TRUE(st.pending_jump_ms && st.pending_focus_time);

  // Both land in order: the headline's time is the one in view.
  st.history_loading = false;
  EXPECT_EQ(apply_pending_jumps(st, s), JumpOutcome::Landed);
  EXPECT_EQ(st.viewport.first_index, 50u);
  EXPECT_FALSE(st.pending_jump_ms || st.pending_focus_time);
  EXPECT_EQ(apply_pending_jumps(st, s), JumpOutcome::None);
}

// Pages come the way the history intake puts them in front: the chart asks, loads, asks again.
TEST(ChartJump, ATimeBeforeTheLoadedHistoryPagesBackUntilCoveredOrNothingOlderComes) {
  ChartViewState st = view_of(minutes(1000, 100), 20);
  st.pending_focus_time = 850 * kMinute;
  auto ask = [&](const market::CandleSeries& s) {
    EXPECT_EQ(apply_pending_jumps(st, s), JumpOutcome::Waiting);
    EXPECT_TRUE(st.history_request) << "no older page asked for";
    EXPECT_FALSE(st.auto_scroll);
    // The scheduler takes the request and the page loads.
    EXPECT_EQ(apply_pending_jumps(st, s), JumpOutcome::Waiting);
    st.history_request = false;
    st.history_loading = true;
    EXPECT_EQ(apply_pending_jumps(st, s), JumpOutcome::Waiting);
    st.history_loading = false;
  };
  ask(minutes(1000, 100));
  ask(minutes(900, 200));
  const market::CandleSeries covered = minutes(800, 300);
  st.viewport.total = covered.size();
  EXPECT_EQ(apply_pending_jumps(st, covered), JumpOutcome::Landed);
  EXPECT_EQ(st.viewport.first_index, 40u);
  EXPECT_FALSE(st.pending_focus_time);

  // The history ends after the moment: the oldest bar, said so, and no further asking.
  st.pending_jump_ms = 10 * kMinute;
  ask(covered);
  st.history_exhausted = true;
  EXPECT_EQ(apply_pending_jumps(st, covered), JumpOutcome::BeforeHistory);
  EXPECT_EQ(st.viewport.first_index, 0u);
  EXPECT_FALSE(st.history_request);

  // A page that brought nothing older (a capped history, a feed that ignores the end) ends the
  // search too: the chart never keeps asking.
  st.history_exhausted = false;
  st.pending_jump_ms = 10 * kMinute;
  ask(covered);
  EXPECT_EQ(apply_pending_jumps(st, covered), JumpOutcome::BeforeHistory);
  EXPECT_FALSE(st.history_request);
  EXPECT_FALSE(st.pending_jump_ms);
}

// Drawn by the panel: the first frame with bars fits to the newest bar, and the jump given
// while the chart had none still lands over it.
TEST(ChartJump, TheFirstFitOfAChartThatWaitedDoesNotOverrideTheJump) {
  korvane::testing::HeadlessGui gui(ImVec2(1000, 700));
  const ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  std::vector<renderer::ChartPaintCallback> bakes;
  ChartViewState st;
  st.pending_jump_ms = 200 * kMinute + 5;
  auto frame = [&](std::shared_ptr<const market::CandleSeries> series) {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = std::move(series);
    ctx.asset_prefs = &prefs;
    ctx.bakes = &bakes;
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
    return ctx;
  };
  frame(nullptr);
  EXPECT_TRUE(st.pending_jump_ms);
  EXPECT_FALSE(st.initial_fit_done);

  const ChartPanelContext ctx = frame(std::make_shared<market::CandleSeries>(minutes(0, 500)));
  EXPECT_TRUE(st.initial_fit_done);
  EXPECT_FALSE(st.pending_jump_ms);
  EXPECT_FALSE(st.auto_scroll);
  EXPECT_GT(st.viewport.visible_count, 10u);
  EXPECT_EQ(st.viewport.first_index, 200 - st.viewport.visible_count / 2);
  EXPECT_FALSE(ctx.jump_before_history);

  // Later frames keep it where it landed.
  frame(std::make_shared<market::CandleSeries>(minutes(0, 500)));
  EXPECT_EQ(st.viewport.first_index, 200 - st.viewport.visible_count / 2);
}

}  // namespace
}  // namespace korvane::chart
