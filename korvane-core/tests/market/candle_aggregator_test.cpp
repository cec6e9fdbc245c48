/*
 * Feeds trades to an aggregator and checks the candles that come out. Each trade updates one open
 * bar per timeframe, and a trade belonging to a later bar moves the open bar into that timeframe's
 * closed series. A view presents the closed bars and the open one as a single sequence, and
 * live_series_update carries the newest state of a view into a separate series, filling gaps on
 * the way.
 */
#include "korvane-core/market/candle_aggregator.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace korvane::market {
namespace {

// It is also a multiple of five minutes, so M1 and M5 bars both start exactly here.
constexpr std::int64_t kTen = 1'699'999'200'000;  // a whole hour
constexpr std::int64_t kSec = 1000;
constexpr std::int64_t kMin = 60000;

// With a single timeframe, index 0 is the one to use in series, open_bars and views.
Aggregator m1_agg() { return aggregator_new({TimeframeKind::M1}); }
AggregatedSeriesView view0(const Aggregator& a) { return aggregator_view(a, 0); }

TEST(Aggregator, OutOfOrderTradesInOneBar) {
  auto agg = m1_agg();
  aggregator_on_trade(agg, {kTen + 5 * kSec, 100, 1, 1});
  aggregator_on_trade(agg, {kTen + 1 * kSec, 99, 2, 0});
  ASSERT_TRUE(agg.open_bars[0]);
  // The second trade was fed later but happened earlier, so it takes the open, 99, while the close
  // stays 100. Volumes add up to 3.
  EXPECT_EQ(*agg.open_bars[0], (Candle{kTen, 99, 100, 99, 100, 3}));

  // Equal time: the later-fed trade takes the close, not the open.
  aggregator_on_trade(agg, {kTen + 1 * kSec, 98, 1, 0});
  aggregator_on_trade(agg, {kTen + 5 * kSec, 101, 1, 1});
  // The 98 trade only lowers the low, as the open already belongs to a trade of that same time.
  // Volume is 3 + 1 + 1 = 5.
  EXPECT_EQ(*agg.open_bars[0], (Candle{kTen, 99, 101, 98, 101, 5}));
  EXPECT_EQ(agg.last_trade.price, 101);
}

TEST(Aggregator, MinuteBoundaryAndLateTrade) {
  auto agg = m1_agg();
  aggregator_on_trade(agg, {kTen + 59'999, 10, 1, 1});
  aggregator_on_trade(agg, {kTen + kMin, 11, 2, 1});  // exactly on the boundary: opens the next bar
  ASSERT_EQ(agg.series[0].size(), 1u);
  EXPECT_EQ(candle_series_get(agg.series[0], 0), (Candle{kTen, 10, 10, 10, 10, 1}));
  EXPECT_EQ(*agg.open_bars[0], (Candle{kTen + kMin, 11, 11, 11, 11, 2}));

  // A late trade for the closed minute changes nothing in this timeframe but is still remembered.
  auto before = agg.series[0].revision;
  aggregator_on_trade(agg, {kTen + 30 * kSec, 50, 7, 0});
  EXPECT_EQ(*agg.open_bars[0], (Candle{kTen + kMin, 11, 11, 11, 11, 2}));
  EXPECT_EQ(agg.series[0].revision, before);
  // last_trade follows the order of feeding, not the trade times.
  EXPECT_EQ(agg.last_trade.price, 50);
}

TEST(Aggregator, SeveralTimeframesAndNaN) {
  auto agg = aggregator_new({TimeframeKind::M1, TimeframeKind::M5});
  aggregator_on_trade(agg, {kTen, 10, 1, 1});
  // Two minutes on is a new M1 bar but still the same M5 bar, so only the M1 series gains a closed
  // bar.
  aggregator_on_trade(agg, {kTen + 2 * kMin, std::numeric_limits<float>::quiet_NaN(), 1, 1});
  EXPECT_EQ(agg.series[0].size(), 1u);
  EXPECT_EQ(agg.series[1].size(), 0u);
  EXPECT_EQ(agg.open_bars[1]->high, 10);  // NaN never wins a comparison
  // The close is simply taken over from the latest trade, so NaN gets through here, and the
  // trade's volume counts as well.
  EXPECT_TRUE(std::isnan(agg.open_bars[1]->close));
  EXPECT_EQ(agg.open_bars[1]->volume, 2);
}

TEST(Aggregator, ClosedBarsAreCapped) {
  auto agg = m1_agg();
  for (std::int64_t i = 0; i <= 100001; ++i) aggregator_on_trade(agg, {i * kMin, 1, 1, 1});
  // 100002 trades close 100001 bars. When the last of these arrives the series holds 100000, so a
  // tenth is dropped and the new bar added: 90000 + 1. The bar of minute 100001 is still open and
  // is not counted.
  EXPECT_EQ(agg.series[0].size(), 90001u);
  EXPECT_EQ(agg.series[0].time.back(), 100000 * kMin);
}

TEST(Aggregator, Views) {
  auto agg = m1_agg();
  EXPECT_FALSE(aggregated_series_last(view0(agg)).has_value());
  EXPECT_EQ(aggregated_series_materialize(view0(agg)).size(), 0u);

  for (std::int64_t m : {0, 1, 2}) aggregator_on_trade(agg, {kTen + m * kMin, float(m), 1, 1});
  auto v = view0(agg);
  // The count includes a bar that starts exactly at the given time, and the open bar too: three
  // bars are counted while only two are closed.
  EXPECT_EQ(aggregated_series_count_until(v, kTen - 1), 0u);
  EXPECT_EQ(aggregated_series_count_until(v, kTen), 1u);
  EXPECT_EQ(aggregated_series_count_until(v, kTen + 2 * kMin), 3u);
  EXPECT_EQ(aggregated_series_count_until(v, kTen + 9 * kMin), 3u);
  EXPECT_EQ(aggregated_series_last(v)->time, kTen + 2 * kMin);

  auto m = aggregated_series_materialize(v);
  EXPECT_EQ(m.size(), 3u);
  // The materialized copy holds the open bar as an extra last element, and its revision is one
  // ahead of the stored series.
  EXPECT_EQ(m.revision, agg.series[0].revision + 1);
}

TEST(LiveSeries, ReplaceMergeAndFill) {
  auto agg = m1_agg();
  CandleSeries live;
  aggregator_on_trade(agg, {kTen, 10, 1, 1});
  // The result is true when a bar was added and false when the last one was only merged.
  EXPECT_TRUE(live_series_update(live, view0(agg), false));
  ASSERT_EQ(live.size(), 1u);

  // Same minute: merged in place, stored revision untouched, change counter moves.
  auto rev = live.revision;
  auto changes = live.change_count;
  aggregator_on_trade(agg, {kTen + kSec, 12, 2, 1});
  EXPECT_FALSE(live_series_update(live, view0(agg), false));
  EXPECT_EQ(candle_series_get(live, 0), (Candle{kTen, 10, 12, 10, 12, 3}));
  EXPECT_EQ(live.revision, rev);
  EXPECT_GT(live.change_count, changes);

  // Three minutes later: two flat fillers at the previous close, then the new bar.
  aggregator_on_trade(agg, {kTen + 3 * kMin, 20, 1, 1});
  EXPECT_TRUE(live_series_update(live, view0(agg), false));
  EXPECT_EQ(live.time, (std::vector<std::int64_t>{kTen, kTen + kMin, kTen + 2 * kMin, kTen + 3 * kMin}));
  EXPECT_EQ(candle_series_get(live, 2), (Candle{kTen + 2 * kMin, 12, 12, 12, 12, 0}));
  EXPECT_EQ(live.close.back(), 20);
}

TEST(LiveSeries, MarketHoursLeavesLongGapsOpen) {
  auto agg = m1_agg();
  CandleSeries live;
  aggregator_on_trade(agg, {kTen, 10, 1, 1});
  live_series_update(live, view0(agg), true);
  aggregator_on_trade(agg, {kTen + 40 * kMin, 11, 1, 1});
  live_series_update(live, view0(agg), true);
  // The same call with false would have to put 39 fillers into this 40-minute gap; with true the
  // two bars stay neighbours.
  EXPECT_EQ(live.time, (std::vector<std::int64_t>{kTen, kTen + 40 * kMin}));
}

}  // namespace
}  // namespace korvane::market
