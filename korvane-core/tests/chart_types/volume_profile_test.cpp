#include <cmath>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/volume_profile.h"
#include "series_fixture.h"

namespace korvane::chart_types {
namespace {

using testing_support::series_of;

VolumeProfile profile_of(std::initializer_list<std::pair<float, float>> levels) {
  VolumeProfile p = volume_profile_new(1.0f);
  for (auto [price, vol] : levels) volume_profile_add(p, price, vol, true);
  volume_profile_finish(p);
  return p;
}

TEST(VolumeProfile, ValueAreaGrowsOneLevelAtATime) {
  // Target 70 of 100: from the POC 3 (50) the larger neighbour 2 (20) alone reaches it.
  auto p = profile_of({{1, 10}, {2, 20}, {3, 50}, {4, 15}, {5, 5}});
  EXPECT_EQ(p.poc, 3.0f);
  EXPECT_EQ(p.val, 2.0f);
  EXPECT_EQ(p.vah, 3.0f);
  // Equal neighbours: it extends upward.
  auto tie = profile_of({{1, 10}, {2, 20}, {3, 50}, {4, 20}});
  EXPECT_EQ(tie.val, 3.0f);
  EXPECT_EQ(tie.vah, 4.0f);
  // Two equal largest levels: the lower is the POC; a single level is POC, VAL and VAH.
  EXPECT_EQ(profile_of({{1, 5}, {2, 9}, {3, 9}}).poc, 2.0f);
  auto one = profile_of({{7, 3}});
  EXPECT_EQ(one.poc, 7.0f);
  EXPECT_EQ(one.val, 7.0f);
  EXPECT_EQ(one.vah, 7.0f);
}

TEST(VolumeProfile, AllZeroVolumesKeepPoc) {
  auto p = profile_of({{3, 0}, {4, 0}});
  EXPECT_EQ(p.poc, 0.0f);
  EXPECT_EQ(p.val, 3.0f);
  EXPECT_EQ(p.vah, 3.0f);
  VolumeProfile neg = volume_profile_new(1.0f);
  volume_profile_add(neg, -3, 0, true);
  volume_profile_add(neg, -2, 0, true);
  volume_profile_finish(neg);
  EXPECT_EQ(neg.val, -2.0f);  // no level at or above 0: the highest one
}

TEST(VolumeProfile, AddRoundsHalfAwayAndReturnsSideTotal) {
  VolumeProfile p = volume_profile_new(0.1f);
  EXPECT_EQ(volume_profile_add(p, 100.04f, 2, true), 2.0f);
  EXPECT_EQ(volume_profile_add(p, 100.0f, 3, true), 5.0f);
  EXPECT_EQ(volume_profile_add(p, 100.0f, 1, false), 1.0f);
  EXPECT_EQ(volume_profile_add(p, 100.05f, 4, true), 4.0f);
  ASSERT_EQ(p.levels.size(), 2u);
  EXPECT_EQ(p.levels.begin()->first, std::round(100.0f / 0.1f) * 0.1f);
  EXPECT_EQ(std::next(p.levels.begin())->first, std::round(100.05f / 0.1f) * 0.1f);
  EXPECT_GT(std::next(p.levels.begin())->first, 100.09f);
  EXPECT_EQ(p.total, 10.0f);
  EXPECT_EQ(volume_profile_new(0.0f).row_height, 1.1920929e-7f);
}

TEST(VolumeProfile, ForRange) {
  VpvrSettings s;
  s.row_count = 0;  // acts as 20
  auto bars = series_of({{0, 100, 102, 98, 101, 8}, {1, 101, 101, 101, 101, 4}, {2, 101, 101, 99, 99, 8}});
  auto p = volume_profile_for_range(bars, 0, 1, s);
  EXPECT_FLOAT_EQ(p.row_height, 4.0f / 20.0f);
  EXPECT_EQ(p.levels.size(), 8u);
  EXPECT_EQ(p.total, 8.0f);
  for (const auto& [price, l] : p.levels) {
    EXPECT_EQ(l.buy, 1.0f);
    EXPECT_EQ(l.sell, 0.0f);
  }
  // A flat bar puts all of its volume on one level and counts as buying; a falling bar sells.
  auto all = volume_profile_for_range(bars, 0, 10, s);
  EXPECT_EQ(all.total, 20.0f);
  float buy = 0, sell = 0;
  for (const auto& [price, l] : all.levels) {
    buy += l.buy;
    sell += l.sell;
  }
  EXPECT_EQ(buy, 12.0f);
  EXPECT_EQ(sell, 8.0f);
  auto flat = volume_profile_for_range(bars, 1, 2, s);
  ASSERT_EQ(flat.levels.size(), 1u);
  EXPECT_EQ(flat.levels.begin()->second.buy, 4.0f);
  s.row_count = 50;
  EXPECT_FLOAT_EQ(volume_profile_for_range(bars, 0, 1, s).row_height, 4.0f / 50.0f);

  s.tick_size = 0.5f;
  auto empty = volume_profile_for_range(bars, 3, 9, s);
  EXPECT_TRUE(empty.levels.empty());
  EXPECT_EQ(empty.row_height, 0.5f);
  EXPECT_EQ(empty.poc, 0.0f);
  s.fixed_ticks = true;
  s.tick_size = 1.0f;
  EXPECT_EQ(volume_profile_for_range(bars, 0, 3, s).row_height, 1.0f);
  // A size that is not finite (read back from null) is the default size.
  s.tick_size = std::nanf("");
  EXPECT_EQ(volume_profile_for_range(bars, 0, 3, s).row_height, VpvrSettings{}.tick_size);
  EXPECT_EQ(volume_profile_for_range(bars, 3, 9, s).row_height, VpvrSettings{}.tick_size);
}

}  // namespace
}  // namespace korvane::chart_types
