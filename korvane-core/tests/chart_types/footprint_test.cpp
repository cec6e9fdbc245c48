/*
 * Checks the two ways of making footprint bars: build_footprint turns a whole list of trades into
 * bars at once, and footprint_on_trade feeds a LiveFootprint one trade at a time. Both sort volume
 * into price levels by tick size, split by buy and sell. The live path keeps one open bar in
 * current and moves it to completed when a newer bar starts, and footprint_merge_history then
 * joins batch-built bars into that completed list.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/footprint.h"

namespace korvane::chart_types {
namespace {

using market::Timeframe;
using market::TimeframeKind;
using market::Trade;

constexpr std::uint8_t kBuy = 1, kSell = 0;

TEST(Footprint, BarLevelsDeltaAndPoc) {
  // With a tick of 0.1, 100.04 is 1000.4 ticks and rounds to level 100.0, while 100.06 is 1000.6
  // ticks and rounds to 100.1. The levels hold 2+1 and 3+1, so the POC is the upper one, and delta
  // is 5 - 2 = 3. Open, high, low and close keep the raw prices.
  const std::vector<Trade> trades{
      {60000, 100.04f, 2, kBuy}, {60010, 100.06f, 1, kSell}, {60020, 100.06f, 3, kBuy}, {60030, 100.04f, 1, kSell}};
  auto bars = build_footprint(trades, TimeframeKind::M1, 0.1f);
  ASSERT_EQ(bars.size(), 1u);
  const FootprintBar& b = bars[0];
  EXPECT_EQ(b.time, 60000);
  ASSERT_EQ(b.levels.size(), 2u);
  const float l0 = footprint_price_level(100.04f, 0.1f);
  const float l1 = footprint_price_level(100.06f, 0.1f);
  EXPECT_NEAR(l0, 100.0f, 1e-4);
  EXPECT_NEAR(l1, 100.1f, 1e-4);
  EXPECT_EQ(b.levels.at(l0), (FootprintLevel{2, 1}));
  EXPECT_EQ(b.levels.at(l1), (FootprintLevel{3, 1}));
  EXPECT_EQ(b.poc, l1);
  EXPECT_EQ(b.delta, 3.0f);
  EXPECT_EQ(b.buy_volume, 5.0f);
  EXPECT_EQ(b.sell_volume, 2.0f);
  EXPECT_EQ(b.open, 100.04f);
  EXPECT_EQ(b.high, 100.06f);
  EXPECT_EQ(b.low, 100.04f);
  EXPECT_EQ(b.close, 100.04f);
}

TEST(Footprint, LevelsAndTickFloor) {
  // 1.25 / 0.5 is 2.5 ticks, and halves round away from zero: 3 ticks give 1.5, and -2.5 becomes
  // -3, giving -1.5.
  EXPECT_EQ(footprint_price_level(1.25f, 0.5f), 1.5f);
  EXPECT_EQ(footprint_price_level(-1.25f, 0.5f), -1.5f);
  // A tick that is zero, negative or NaN falls back to 1e-8, so the division into levels still
  // gives a usable key.
  for (float tick : {0.0f, -1.0f, std::nanf("")}) {
    auto bars = build_footprint(std::vector<Trade>{{0, 1.25f, 1, kBuy}}, TimeframeKind::M1, tick);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].levels.begin()->first, footprint_price_level(1.25f, 1e-8f)) << tick;
  }
  EXPECT_TRUE(build_footprint({}, TimeframeKind::M1, 1).empty());
}

TEST(Footprint, PocTiesZeroSizesAndEqualSides) {
  // Levels 2 and 1 both hold 5, and the lower price is taken as POC.
  auto tie = build_footprint(std::vector<Trade>{{0, 2, 5, kBuy}, {1, 1, 5, kSell}}, TimeframeKind::M1, 1);
  EXPECT_EQ(tie[0].poc, 1.0f);
  // With no volume at any level the POC stays 0, even though levels 2 and 3 exist.
  auto zero = build_footprint(std::vector<Trade>{{0, 2, 0, kBuy}, {1, 3, 0, kSell}}, TimeframeKind::M1, 1);
  EXPECT_EQ(zero[0].poc, 0.0f);
  auto even = build_footprint(std::vector<Trade>{{0, 2, 4, kBuy}, {1, 2, 4, kSell}}, TimeframeKind::M1, 1);
  EXPECT_EQ(even[0].levels.at(2.0f), (FootprintLevel{4, 4}));
  EXPECT_EQ(even[0].delta, 0.0f);
}

TEST(Footprint, RunsAreNotRegroupedAndSortByStart) {
  // The third trade falls back into the first minute after a later one, so it starts a run of its
  // own. The result has two bars starting at 60000, and the sort by start puts both before 120000.
  const std::vector<Trade> trades{{60000, 10, 1, kBuy}, {120000, 11, 1, kBuy}, {60500, 12, 1, kSell}};
  auto bars = build_footprint(trades, TimeframeKind::M1, 1);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].time, 60000);
  EXPECT_EQ(bars[1].time, 60000);
  EXPECT_EQ(bars[2].time, 120000);

  // Many runs built in parallel come back in bar order, each with its own trades.
  std::vector<Trade> many;
  for (int m = 0; m < 2000; ++m)
    for (int k = 0; k < 5; ++k) many.push_back({m * 60000LL + k, static_cast<float>(m), 1, kBuy});
  auto built = build_footprint(many, TimeframeKind::M1, 1);
  ASSERT_EQ(built.size(), 2000u);
  for (int m = 0; m < 2000; ++m) {
    EXPECT_EQ(built[m].time, m * 60000LL);
    EXPECT_EQ(built[m].buy_volume, 5.0f);
    EXPECT_EQ(built[m].poc, static_cast<float>(m));
  }
}

TEST(Footprint, ANanPriceSortsAboveEveryNumber) {
  FootprintLevels levels;
  // Under a plain < a NaN key is equivalent to every other key and would land on an existing
  // level, so the map needs an ordering that gives NaN a place of its own.
  levels[1.0f] = {std::nanf(""), 2};
  levels[2.0f] = {1, 1.5f};
  levels[std::nanf("")] = {1, 1};
  EXPECT_TRUE(std::isnan(std::prev(levels.end())->first));
  EXPECT_EQ(levels.begin()->first, 1.0f);
}

TEST(Footprint, LiveBuilder) {
  LiveFootprint fp;
  fp.timeframe = TimeframeKind::M1;
  fp.tick_size = 1;
  footprint_on_trade(fp, 100, 1, 60000, true);
  footprint_on_trade(fp, 103, 2, 61000, false);
  ASSERT_TRUE(fp.current);
  EXPECT_EQ(fp.current->poc, 0.0f);  // not kept up to date while trades arrive
  // A late trade joins the open bar.
  footprint_on_trade(fp, 90, 1, 1000, true);
  EXPECT_EQ(fp.current->time, 60000);
  EXPECT_EQ(fp.current->low, 90.0f);
  EXPECT_EQ(fp.current->close, 90.0f);
  EXPECT_TRUE(fp.completed.empty());
  // A newer bar closes the open one with its POC.
  footprint_on_trade(fp, 101, 1, 120000, true);
  ASSERT_EQ(fp.completed.size(), 1u);
  // The closed bar holds 1 at level 100, 2 at 103 and 1 at 90, so its POC is 103.
  EXPECT_EQ(fp.completed[0].poc, 103.0f);
  EXPECT_EQ(fp.current->time, 120000);
  EXPECT_EQ(fp.current->open, 101.0f);

  // History merge: keyed by start, history replacing a completed bar, open bar untouched.
  auto history = build_footprint(std::vector<Trade>{{0, 5, 1, kSell}, {60000, 7, 9, kSell}}, TimeframeKind::M1, 1);
  // The history has bars at 0 and 60000. The first is added in front, and the second takes the
  // place of the live bar with the same start, so its POC changes from 103 to 7.
  footprint_merge_history(fp, history);
  ASSERT_EQ(fp.completed.size(), 2u);
  EXPECT_EQ(fp.completed[0].time, 0);
  EXPECT_EQ(fp.completed[1].time, 60000);
  EXPECT_EQ(fp.completed[1].poc, 7.0f);
  EXPECT_EQ(fp.current->time, 120000);

  LiveFootprint roll;
  roll.timeframe = TimeframeKind::M1;
  roll.tick_size = 1;
  // Minutes 0 to 5001 make 5002 bars. The last stays open, 5001 are closed, and the cap of 5000
  // drops the oldest, so the front is minute 1.
  for (std::int64_t m = 0; m <= 5001; ++m) footprint_on_trade(roll, 1, 1, m * 60000, true);
  ASSERT_EQ(roll.completed.size(), 5000u);
  EXPECT_EQ(roll.completed.front().time, 60000);
  EXPECT_EQ(roll.completed.back().time, 5000 * 60000LL);
}

}  // namespace
}  // namespace korvane::chart_types
