// Footprint history: tick sizes, ranges of downloads and the merge of their messages.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "korvane-app/app/channels.h"
#include "korvane-app/app/market_data/footprint_downloads.h"
#include "korvane-app/market/market_state.h"
#include "korvane-core/chart_types/footprint.h"

namespace korvane::app::testing {
namespace {

// A price of zero or below has no scale to take a tick from, so both Case{0, 1} and Case{-3, 1}
// expect the fallback tick of 1. The other cases shrink with the price, from 5 at 64000 down to
// 0.00001 at 0.005.
TEST(FootprintTicks, FromTheLastPrice) {
  struct Case {
    float price, tick;
  };
  for (auto [p, t] :
       {Case{64000, 5}, Case{2500, 0.1f}, Case{0.05f, 0.00005f}, Case{0.005f, 0.00001f}, Case{0, 1}, Case{-3, 1}})
    EXPECT_FLOAT_EQ(tick_size_for_price(p), t) << p;
}

TEST(FootprintChunks, FiveMinutesForMinuteBars) {
  // Midnight UTC, so it is also a five-minute boundary and the expected chunk starts can be
  // written as plain offsets from it.
  const std::int64_t day = 1'700'006'400'000 - 1'700'006'400'000 % 86'400'000;
  auto chunks =
      market::footprint_history_chunks(day + 30'000, day + 720'000, market::Timeframe{market::TimeframeKind::M1});
  // The range of 30 s to 720 s is widened at its start to the boundary at 0 and then cut at 300 s
  // and 600 s, which makes three chunks. The last one ends at the requested 720 s and is not
  // rounded up to 900 s.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].first, day);
  EXPECT_EQ(chunks[1].first, day + 300'000);
  EXPECT_EQ(chunks[2], std::make_pair(day + 600'000, day + 720'000));
  EXPECT_TRUE(market::footprint_history_chunks(5, 5, market::Timeframe{market::TimeframeKind::M1}).empty());
}

class FootprintHistory : public AppFixture {};

TEST_F(FootprintHistory, RangesAndIntake) {
  App& app = make_app();
  auto& c = app.charts.windows[1];
  c.view.symbol = "ETHUSDT";
  c.view.chart_type = static_cast<std::uint8_t>(chart_types::ChartType::Footprint);
  c.reload_requested = false;
  market::CandleSeries s;
  const std::int64_t t0 = 1'700'000'000'000 - 1'700'000'000'000 % 60'000;
  for (int i = 0; i < 500; ++i) market::candle_series_push(s, {t0 + 60'000 * i, 64000, 64000, 64000, 64000, 1});
  c.data.series = feed::make_locked<market::CandleSeries>(s);
  c.view.viewport.first_index = 400;
  c.view.viewport.visible_count = 100;
  c.view.viewport.total = 500;
  const std::int64_t now = t0 + 600 * 60'000;
  // The range begins 36 bars before the first visible one, 400 - 36 = 364, and ends at 400 + 100 =
  // 500, the minute after the last bar opens. The later value of now plays no part while there are
  // bars.
  EXPECT_EQ(footprint_initial_range(c, c.data.series, now), std::make_pair(t0 + 364 * 60'000, t0 + 500 * 60'000));
  chart::ChartWindowState empty;
  empty.view.viewport.visible_count = 100;
  // Without bars the range counts back from now, one minute for each visible bar. A view of 10
  // bars still gets 45 minutes, the lower bound checked below.
  EXPECT_EQ(footprint_initial_range(empty, nullptr, now), std::make_pair(now - 100 * 60'000, now));
  empty.view.viewport.visible_count = 10;
  EXPECT_EQ(footprint_initial_range(empty, nullptr, now), std::make_pair(now - 45 * 60'000, now));
  // The runtime is stopped: jobs are built but their tasks never run.
  app.runtime->shutdown();
  // Not before the chart has laid its view over these bars: its range would be of other bars.
  schedule_footprint_history(app, t0 + 600 * 60'000);
  EXPECT_FALSE(c.data.footprint_loading);
  // Bar count, first time and last time of the series above. Once they match it, the same call
  // that did nothing before starts the load.
  c.view.series_identity = std::make_tuple(std::uint64_t{500}, t0, t0 + 499 * 60'000);
  schedule_footprint_history(app, t0 + 600 * 60'000);
  EXPECT_TRUE(c.data.footprint_loading);
  EXPECT_FLOAT_EQ(c.data.footprint_tick, 5.0f);
  ASSERT_TRUE(c.data.footprint);

  // Messages: a chunk with an error keeps the first error, the final one decides.
  auto send = [&](FootprintHistoryMessage m) { app.channels.footprint_tx.try_send(m); };
  chart_types::FootprintBar bar;
  bar.time = t0;
  // Sending only queues the messages; the next schedule call takes them in. They carry t0 +
  // 60'000, t0 and t0 + 120'000, and the cursor must end at the oldest, t0, although the last
  // message has a newer time.
  send({{}, std::string("rate limited"), t0 + 60'000, 1, FootprintHistoryMessage::chunk});
  send({{bar}, std::nullopt, t0, 1, FootprintHistoryMessage::seed});
  send({{}, std::nullopt, t0 + 120'000, 1, FootprintHistoryMessage::chunks_finished});
  schedule_footprint_history(app, t0 + 600 * 60'000);
  EXPECT_FALSE(c.data.footprint_loading);
  EXPECT_FALSE(c.data.footprint_status);
  EXPECT_EQ(c.data.footprint_cursor, t0);
  EXPECT_EQ(c.data.footprint->read([](const chart_types::LiveFootprint& f) { return f.completed.size(); }), 1u);

  // An older page that comes back empty without error ends the paging.
  c.data.footprint_older_requested = true;
  schedule_footprint_history(app, t0 + 600 * 60'000);
  EXPECT_TRUE(c.data.footprint_loading);
  // The cursor moves back to this page's start even though the page brought no bars.
  send({{}, std::nullopt, t0 - 100 * 60'000, 1, FootprintHistoryMessage::older_page});
  schedule_footprint_history(app, t0 + 600 * 60'000);
  EXPECT_TRUE(c.data.footprint_exhausted);
  EXPECT_EQ(c.data.footprint_cursor, t0 - 100 * 60'000);
}

}  // namespace
}  // namespace korvane::app::testing
