// What the frame update asks for when a chart's custom date range is applied.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "korvane-app/app/market_data/history.h"

namespace korvane::app::testing {
namespace {

using K = market::TimeframeKind;

TEST_F(AppFixture, CustomDateRangeBecomesOneHistoryRequest) {
  struct Case {
    const char *from, *to;
    market::Timeframe tf;
    std::uint64_t bars;
    std::optional<std::int64_t> end;
  };
  const std::int64_t jan31 = *parse_ymd_ms("2024-01-31"), jan2 = *parse_ymd_ms("2024-01-02");
  const Case cases[] = {
      {"2024-01-01", "2024-01-31", K::D1, 31, jan31},
      {"2024-01-01", "2024-01-02", K::M1, 1441, jan2},
      {"2024-01-01", "2024-12-31", K::M1, 5000, *parse_ymd_ms("2024-12-31")},  // longer than 4999 intervals
      {"2024-01-01", "", K::D1, 1000, std::nullopt},                           // no end: the newest bars
      {"2024-02-01", "2024-01-31", K::D1, 1000, jan31},                        // from after to
      {"2024-01-31", "2024-01-31", K::D1, 1000, jan31},                        // from equal to to
      {" 2024-01-01 ", "\t2024-01-31 ", K::D1, 31, jan31},                     // spaces around the dates
      {"2024/01/01", "2024/01/31", K::D1, 1000, std::nullopt},                 // "/" is not the format
  };
  App& app = make_app();
  app.charts.windows.clear();
  for (const Case& c : cases) {
    chart::ChartWindowState& w = app.charts.windows[1];
    w = chart::new_chart_window_state_for_symbol("ETHUSDT");
    w.view.timeframe = w.data.loaded_timeframe = c.tf;
    w.reload_requested = false;
    w.custom_range_from = c.from;
    w.custom_range_to = c.to;
    w.data.date_range_requested = true;
    const auto reqs = build_history_requests(app, clock_->now_mono());
    ASSERT_EQ(reqs.size(), 1u) << c.from << " " << c.to;
    EXPECT_EQ(reqs[0].limit, c.bars) << c.from << " " << c.to;
    EXPECT_EQ(reqs[0].end, c.end) << c.from << " " << c.to;
    EXPECT_FALSE(w.data.date_range_requested);
    EXPECT_EQ(w.data.range_end_ms, c.end) << c.from << " " << c.to;  // live trades past it add no bars
  }
  // Back to the newest bars: live trades form bars again.
  app.charts.windows[1].reload_requested = true;
  build_history_requests(app, clock_->now_mono());
  EXPECT_FALSE(app.charts.windows[1].data.range_end_ms);
}

}  // namespace
}  // namespace korvane::app::testing
