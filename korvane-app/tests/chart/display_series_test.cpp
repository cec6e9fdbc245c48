/*
 * Checks how bars are prepared for drawing: which ones count as extended session, when a snapshot
 * is rebuilt and how a Renko brick is fitted to the price. The snapshot tests pass the clock in as
 * the last argument, so throttling is tested without waiting. Each of them keeps one SnapshotCache
 * across its calls, so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include "korvane-app/chart/display_series.h"

namespace korvane::chart {
namespace {

constexpr std::int64_t kHour = 3'600'000;
// 2024-01-08 (a Monday) 00:00 UTC; New York is UTC-5 in winter.
constexpr std::int64_t kMon = 1704672000000;

// A bar is extended only when its whole span is. For GBP/JPY the hour from 22:00 to 23:00 UTC
// counts: the hourly bar at 22:00 fills it, while the two-hour bar from 21:00 lies half outside
// and is not extended.
TEST(ExtendedSession, WholeBarIsJudgedAndDaysNeverHidden) {
  const std::int64_t m1 = 60'000;
  struct Case {
    const char* symbol;
    std::int64_t t, bar;
    bool want;
  } cases[] = {
      {"AAPL", kMon + 13 * kHour, m1, true},                    // 08:00 NY: pre-market
      {"AAPL", kMon + 15 * kHour, m1, false},                   // 10:00 NY: regular
      {"AAPL", kMon + 14 * kHour, kHour, false},                // the 09:00 NY hourly bar holds 09:30
      {"AAPL", kMon + 13 * kHour, kHour, true},                 // 08:00-09:00 NY: all pre-market
      {"AAPL", kMon + 21 * kHour + 30 * m1, m1, true},          // 16:30 NY: post-market
      {"AAPL", kMon + 2 * kHour, m1, false},                    // 21:00 NY Sunday
      {"AAPL", kMon + 5 * 24 * kHour + 13 * kHour, m1, false},  // Saturday morning
      {"AAPL", kMon, 86'400'000, false},                        // a daily bar at 00:00 UTC
      {"AAPL", kMon + 30 * kHour, m1, false},                   // 01:00 NY Tuesday: overnight kept
      {"GBP/JPY", kMon + 22 * kHour, m1, true},
      {"GBP/JPY", kMon + 22 * kHour, kHour, true},
      {"GBP/JPY", kMon + 21 * kHour, 2 * kHour, false},
      {"GBP/JPY", kMon + 23 * kHour, m1, false},
      {"BTCUSDT", kMon + 13 * kHour, m1, false},
  };
  // A failure prints the symbol and the minutes since Monday 00:00 UTC, such as 780 for 13:00.
  for (const Case& c : cases)
    EXPECT_EQ(is_extended_session_bar(c.symbol, c.t, c.bar), c.want) << c.symbol << " " << (c.t - kMon) / 60000;
}

// Time zone data often lists explicit changes only up to 2037 and leaves later years to a
// repeating rule, so dates on both sides are tried.
TEST(ExtendedSession, NewYorkSummerTimeBeyond2037) {
  // 13:45 UTC on a September Wednesday: 09:45 EDT is the regular session (08:45 without DST).
  for (std::int64_t t : {2136721500000, 2168171100000, 4345451100000})  // 2037-09-16, 2038-09-15, 2107-09-14
    EXPECT_FALSE(is_extended_session_bar("AAPL", t, 60'000)) << t;
}

struct Source {
  market::CandleSeries series;
  // The reader captures this, so the Source must outlive it and stay where it is; it sees later
  // edits to the series.
  SeriesReader reader() {
    return [this](const std::function<void(const market::CandleSeries&)>& fn) { fn(series); };
  }
};

TEST(DisplaySeries, CachesThrottlesTheFormingBarAndRebuildsOnNewBars) {
  Source src;
  for (int i = 0; i < 3; ++i) market::candle_series_push(src.series, {kMon + i * 60000, 1, 2, 0.5f, 1.5f, 1});
  SnapshotCache cache;
  SnapshotInputs in{"BTCUSDT", market::TimeframeKind::M1, 0, {}, false};
  auto a = display_series_snapshot(cache, &src, src.reader(), in, 1000);
  ASSERT_EQ(a->size(), 3u);
  // Compares pointers: an unchanged series returns the very same snapshot, not an equal copy.
  EXPECT_EQ(display_series_snapshot(cache, &src, src.reader(), in, 1001), a);

  src.series.close.back() = 1.7f;  // forming bar ticks
  // The wait runs from the build at 1000, not from the last call at 1001: 249 later the old
  // snapshot is still served, and at 250 it is rebuilt.
  EXPECT_EQ(display_series_snapshot(cache, &src, src.reader(), in, 1249), a);
  auto b = display_series_snapshot(cache, &src, src.reader(), in, 1250);
  EXPECT_NE(b, a);
  EXPECT_FLOAT_EQ(b->close.back(), 1.7f);

  market::candle_series_push(src.series, {kMon + 180000, 1, 2, 0.5f, 1.5f, 1});
  // A new bar skips the wait, as only 1 has passed since the last build.
  auto c = display_series_snapshot(cache, &src, src.reader(), in, 1251);
  EXPECT_EQ(c->size(), 4u);

  in.chart_type = 2;  // Heikin-Ashi from the same source
  // A new chart type also rebuilds at once. The first Heikin-Ashi close is (1 + 2 + 0.5 + 1.5) / 4
  // = 1.25, against a plain close of 1.5.
  auto ha = display_series_snapshot(cache, &src, src.reader(), in, 1252);
  EXPECT_NE(ha->close[0], c->close[0]);
}

TEST(DisplaySeries, SessionFilterForStocksOnly) {
  Source src;
  market::candle_series_push(src.series, {kMon + 13 * kHour, 1, 2, 0.5f, 1.5f, 1});  // pre-market
  market::candle_series_push(src.series, {kMon + 15 * kHour, 1, 2, 0.5f, 1.5f, 1});
  SnapshotCache cache;
  SnapshotInputs in{"AAPL", market::TimeframeKind::M1, 0, {}, false};
  EXPECT_EQ(display_series_snapshot(cache, &src, src.reader(), in, 0)->size(), 1u);
  in.prepost_market = true;
  // The clock stays at 0, so the changed setting alone has to bring the pre-market bar back.
  EXPECT_EQ(display_series_snapshot(cache, &src, src.reader(), in, 0)->size(), 2u);
  in = {"BTCUSDT", market::TimeframeKind::M1, 0, {}, false};
  EXPECT_EQ(display_series_snapshot(cache, &src, src.reader(), in, 0)->size(), 2u);
  // Without a source the result is an empty series, never a null pointer, even though this cache
  // has already held bars.
  EXPECT_TRUE(display_series_snapshot(cache, nullptr, nullptr, in, 0)->empty());
}

TEST(DisplaySeries, RenkoBrickFitsThePrice) {
  auto closes = [](std::initializer_list<float> cs) {
    market::CandleSeries s;
    std::int64_t t = 0;
    // High and low equal the close, so the span being fitted is exactly that of the listed closes.
    for (float c : cs) market::candle_series_push(s, {t++, c, c, c, c, 1});
    return s;
  };
  struct Case {
    market::CandleSeries s;
    float brick, want;
  } cases[] = {
      {closes({42000, 42600, 41800}), 50, 50},    // the chart's brick where it fits
      {closes({2000, 2041.5f, 2010}), 50, 2},     // a span of 41.5: 2.075 a twentieth
      {closes({1.0812f, 1.0861f}), 50, 0.0002f},  // forex
      {closes({2000, 2000}), 50, 50},             // no span: nothing to fit
      {closes({}), 50, 50},
  };
  // The forex span of 0.0049 gives 0.000245 a twentieth, which becomes 0.0002.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(fitted_renko_brick(c.s, c.brick), c.want) << c.brick;

  // Drawn: ETH with the default brick makes bricks instead of an empty chart.
  Source src;
  src.series = closes({2000, 2010, 2025, 2041, 2030, 2015});
  SnapshotCache cache;
  SnapshotInputs in{"ETHUSDT", market::TimeframeKind::M1, 7, {50.0f, std::nullopt}, false};
  // The closes span only 41, less than one brick of 50; a twentieth is 2.05, so bricks of about 2
  // fit.
  EXPECT_GT(display_series_snapshot(cache, &src, src.reader(), in, 0)->size(), 5u);
}

}  // namespace
}  // namespace korvane::chart
