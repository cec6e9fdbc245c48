// The order-book imbalance series from depth snapshots, and its legend text.
#include <gtest/gtest.h>

#include <cmath>

#include "korvane-app/chart/overlays/ob_imbalance.h"

namespace korvane::chart {
namespace {

market::HeatmapColumn snap(std::int64_t t, float mid, std::vector<market::HeatmapRow> rows) {
  market::HeatmapColumn c;
  c.time = t;
  c.mid = mid;
  c.row_height = 1.0f;
  c.rows = std::move(rows);
  return c;
}

TEST(ObImbalance, SnapshotValues) {
  // Rows 95..100 count as bids and 100..105 as asks with a 5 % band around 100.
  EXPECT_FLOAT_EQ(*ob_imbalance_of(snap(0, 100, {{98, 3, 0}, {102, 0, 1}}), 0.05f), 0.5f);
  EXPECT_FLOAT_EQ(*ob_imbalance_of(snap(0, 100, {{98, 0, 0}}), 0.05f), 0.0f);                // no size: 0, not NaN
  EXPECT_FLOAT_EQ(*ob_imbalance_of(snap(0, 100, {{50, 9, 0}, {102, 0, 1}}), 0.05f), -1.0f);  // outside the band
  market::HeatmapColumn no_mid = snap(0, 0, {{99, 1, 0}});
  no_mid.best_bid = 100;  // no best ask: the bid stands in for the mid
  EXPECT_FLOAT_EQ(*ob_imbalance_of(no_mid, 0.05f), 1.0f);
  no_mid.best_bid = 0;
  EXPECT_FALSE(ob_imbalance_of(no_mid, 0.05f));
  market::HeatmapColumn flat = snap(0, 100, {{99, 1, 0}});
  flat.row_height = 0;
  EXPECT_FALSE(ob_imbalance_of(flat, 0.05f));
}

TEST(ObImbalance, BarsAverageTheirSnapshotsAndBandIsClamped) {
  std::vector<market::HeatmapColumn> cols{snap(0, 100, {{99, 3, 0}, {101, 0, 1}}),
                                          snap(30000, 100, {{99, 1, 0}, {101, 0, 1}}),
                                          snap(130000, 100, {{99, 0, 0}, {101, 0, 1}})};
  std::vector<std::int64_t> times{0, 60000, 120000};
  auto v = ob_imbalance_values(cols, times, 60000, 5.0f);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_FLOAT_EQ(v[0], 0.25f);
  EXPECT_TRUE(std::isnan(v[1]));
  EXPECT_FLOAT_EQ(v[2], -1.0f);
  // A percentile of 0 still takes 0.05 % (rows 99..101 at 100): rows 97 and 103 lie outside.
  std::vector<market::HeatmapColumn> wide{snap(0, 100, {{97, 3, 0}, {103, 0, 1}})};
  EXPECT_FLOAT_EQ(ob_imbalance_values(wide, times, 60000, 5.0f)[0], 0.5f);
  EXPECT_FLOAT_EQ(ob_imbalance_values(wide, times, 60000, 0.0f)[0], 0.0f);
  EXPECT_FLOAT_EQ(ob_imbalance_values(wide, times, 60000, 80.0f)[0], 0.5f);
  EXPECT_TRUE(ob_imbalance_values(cols, {}, 60000, 5.0f).empty());
}

TEST(ObImbalance, LegendText) {
  EXPECT_EQ(ob_imbalance_legend(5.0f, std::nullopt, ui::Language::English), "Orderbook Depth 5%");
  EXPECT_EQ(ob_imbalance_legend(2.5f, 0.25f, ui::Language::English), "Orderbook Depth 2.5% 0.25");
  EXPECT_EQ(ob_imbalance_legend(5.02f, -0.001f, ui::Language::English), "Orderbook Depth 5% 0.00");
}

TEST(ObImbalance, LabelsFollowTheLanguage) {
  EXPECT_EQ(ob_imbalance_legend(5.0f, 0.25f, ui::Language::German), "Orderbuchtiefe 5% 0.25");
  EXPECT_EQ(ob_imbalance_plot_label(-0.001f, ui::Language::English), "OB Imbalance 0.00");
  EXPECT_EQ(ob_imbalance_plot_label(0.25f, ui::Language::Spanish), "Desequilibrio del libro 0.25");
  // Arabic is shaped as one line, number included: the number stands at the left end.
  const std::string ar = ob_imbalance_plot_label(0.25f, ui::Language::Arabic);
  EXPECT_EQ(ar.rfind("0.25 ", 0), 0u) << ar;
}

}  // namespace
}  // namespace korvane::chart
