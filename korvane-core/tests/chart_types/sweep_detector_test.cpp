// unity-build: off (file-local names shared with other sources of its target)
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/sweep_detector.h"

namespace korvane::chart_types {
namespace {

constexpr std::uint8_t kBuy = 1, kSell = 0;

TEST(SweepDetector, ThreeBuysThenSellMakeSmallSweep) {
  SweepDetector d = sweep_detector_new({});
  EXPECT_FALSE(sweep_detector_on_trade(d, 0, 100.0, 100, kBuy));
  EXPECT_FALSE(sweep_detector_on_trade(d, 40, 100.5, 100, kBuy));
  EXPECT_FALSE(sweep_detector_on_trade(d, 80, 101.0, 100, kBuy));
  auto e = sweep_detector_on_trade(d, 90, 101.0, 1, kSell);  // opposite side closes within the window
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (SweepEvent{0, 80, 300, 30150, 3, 3, 0, kBuy}));
  ASSERT_EQ(sweep_detector_events(d).size(), 1u);

  SweepDetector slow = sweep_detector_new({});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(sweep_detector_on_trade(slow, i * 150, 100.0 + i * 0.5, 100, kBuy));
  EXPECT_FALSE(sweep_detector_on_trade(slow, 1000, 1, 1, kSell));
  EXPECT_TRUE(sweep_detector_events(slow).empty());
}

TEST(SweepDetector, GatesGradesAndWindowEdge) {
  struct Case {
    std::vector<double> prices;
    double size;
    std::int64_t gap;
    bool kept;
    std::uint8_t grade;
  };
  // Notional = sum(price) * size.
  const Case cases[] = {
      {{100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, 1000, 10, false, 0},  // one distinct price
      {{100, 101}, 1000, 10, false, 0},                                          // two prints only
      {{100, 150, 250}, 50, 10, true, 0},                                        // exactly 25000: small
      {{100, 150, 250}, 49.99, 10, false, 0},                                    // just below
      {{100, 150, 250}, 200, 10, true, 1},                                       // exactly 100000: medium
      {{100, 150, 250}, 1000, 10, true, 2},                                      // exactly 500000: large
      {{100, 150, 250}, 1000, 100, true, 2},                                     // gap equal to the window
      {{100, 150, 250}, 1000, 101, false, 0},                                    // gap over the window
  };
  for (const Case& c : cases) {
    SweepDetector d = sweep_detector_new({});
    std::int64_t t = 0;
    for (double p : c.prices) sweep_detector_on_trade(d, t += c.gap, p, c.size, kSell);
    auto e = sweep_detector_on_trade(d, t + 10, 1, 1, kBuy);
    ASSERT_EQ(e.has_value(), c.kept) << c.size << " " << c.gap;
    if (e) {
      EXPECT_EQ(e->grade, c.grade);
      EXPECT_EQ(e->side, kSell);
    }
  }
}

TEST(SweepDetector, HistoryCapDropsOldestNewestFirst) {
  SweepDetectorConfig cfg;
  cfg.min_levels = 1;
  cfg.min_prints = 1;
  cfg.small_notional = 0;
  cfg.history_cap = 3;
  SweepDetector d = sweep_detector_new(cfg);
  // Alternating sides close a one-trade run each time.
  for (int i = 0; i < 6; ++i) sweep_detector_on_trade(d, i, 100, 1, static_cast<std::uint8_t>(i % 2));
  const auto& ev = sweep_detector_events(d);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].start_ms, 4);
  EXPECT_EQ(ev[2].start_ms, 2);

  cfg.history_cap = 0;
  SweepDetector zero = sweep_detector_new(cfg);
  for (int i = 0; i < 4; ++i) sweep_detector_on_trade(zero, i, 100, 1, static_cast<std::uint8_t>(i % 2));
  ASSERT_EQ(sweep_detector_events(zero).size(), 1u);
  EXPECT_EQ(sweep_detector_events(zero)[0].start_ms, 2);
}

TEST(SweepDetector, LongRunCountsDistinctPrices) {
  SweepDetectorConfig cfg;
  cfg.small_notional = 0;
  SweepDetector d = sweep_detector_new(cfg);
  // 100000 trades cycling through 50 prices, plus -0.0 and 0.0 counted as one price.
  for (int i = 0; i < 100000; ++i) sweep_detector_on_trade(d, i / 100, 1000.0 + i % 50, 1, kBuy);
  sweep_detector_on_trade(d, 1000, 0.0, 1, kBuy);
  sweep_detector_on_trade(d, 1000, -0.0, 1, kBuy);
  auto e = sweep_detector_on_trade(d, 1000, 1, 1, kSell);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->levels, 51u);
  EXPECT_EQ(e->prints, 100002u);
  // A short run: a repeat is one level, each NaN print a level of its own.
  for (double p : {5.0, 6.0, 5.0, std::nan(""), std::nan("")}) sweep_detector_on_trade(d, 2000, p, 1, kBuy);
  e = sweep_detector_on_trade(d, 2000, 1, 1, kSell);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->levels, 4u);
  EXPECT_EQ(e->prints, 5u);
}

}  // namespace
}  // namespace korvane::chart_types
