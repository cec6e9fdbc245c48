#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/heikin_ashi.h"
#include "korvane-core/chart_types/renko.h"
#include "series_fixture.h"

namespace korvane::chart_types {
namespace {

using testing_support::closes_of;
using testing_support::series_of;

struct Brick {
  float open, close;
};

std::vector<Brick> bricks(const market::CandleSeries& s) {
  std::vector<Brick> out;
  for (std::size_t i = 0; i < s.size(); ++i) out.push_back({s.open[i], s.close[i]});
  return out;
}

TEST(HeikinAshi, SingleBarAndRecurrence) {
  auto ha = heikin_ashi(series_of({{1000, 10, 12, 9, 11, 5}}));
  ASSERT_EQ(ha.size(), 1u);
  EXPECT_EQ(ha.open[0], 10.5f);
  EXPECT_EQ(ha.close[0], 10.5f);
  EXPECT_EQ(ha.high[0], 12.0f);
  EXPECT_EQ(ha.low[0], 9.0f);
  EXPECT_EQ(ha.revision, 1u);

  // Second open is the mean of the previous HA open and close; times and volumes kept row
  // for row even when unsorted or repeated.
  auto s = series_of({{5000, 10, 12, 9, 11, 1}, {5000, 11, 20, 11, 19, 2}, {1000, 19, 19, 2, 3, 3}});
  auto h = heikin_ashi(s);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h.open[1], (10.5f + 10.5f) * 0.5f);
  EXPECT_EQ(h.close[1], (((11.0f + 20.0f) + 11.0f) + 19.0f) * 0.25f);
  EXPECT_EQ(h.time, s.time);
  EXPECT_EQ(h.volume, s.volume);
  EXPECT_EQ(h.low[2], 2.0f);
}

TEST(HeikinAshi, NanHighIsSkippedByMax) {
  auto h = heikin_ashi(series_of({{0, 10, std::nanf(""), 9, 11, 1}}));
  EXPECT_FALSE(std::isnan(h.high[0]));
  EXPECT_TRUE(heikin_ashi(market::CandleSeries{}).empty());
}

TEST(Renko, WorkedExampleAndReversal) {
  auto out = renko(closes_of({105, 112, 121, 95, 89}, 7.0f), {10.0f, std::nullopt});
  auto b = bricks(out);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].open, 100.0f);
  EXPECT_EQ(b[0].close, 110.0f);
  EXPECT_EQ(b[1].open, 110.0f);
  EXPECT_EQ(b[1].close, 120.0f);
  EXPECT_EQ(b[2].open, 110.0f);  // reversal measured from the last brick's lower edge
  EXPECT_EQ(b[2].close, 100.0f);
  EXPECT_EQ(b[3].open, 100.0f);
  EXPECT_EQ(b[3].close, 90.0f);
  EXPECT_EQ(out.high[2], 110.0f);
  EXPECT_EQ(out.low[2], 100.0f);
  EXPECT_EQ(out.revision, out.size());
}

TEST(Renko, JumpRepeatsBarTimeAndVolume) {
  auto src = closes_of({100, 135}, 4.0f);
  auto out = renko(src, {10.0f, std::nullopt});
  ASSERT_EQ(out.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.time[i], src.time[1]);
    EXPECT_EQ(out.volume[i], 4.0f);
  }
}

TEST(Renko, BrickSizeSignFloorAndAtrIgnored) {
  auto src = closes_of({100, 112, 121, 95, 89, 140});
  const auto want = bricks(renko(src, {5.0f, std::nullopt}));
  ASSERT_FALSE(want.empty());
  auto same = [&](const RenkoParams& p) {
    auto got = bricks(renko(src, p));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].open, want[i].open);
      EXPECT_EQ(got[i].close, want[i].close);
    }
  };
  same({-5.0f, std::nullopt});
  same({5.0f, 14});
  // A size that is not finite (read back from null) is the default size.
  const auto fifty = bricks(renko(src, {50.0f, std::nullopt}));
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
    auto got = bricks(renko(src, {bad, std::nullopt}));
    ASSERT_EQ(got.size(), fifty.size()) << bad;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].close, fifty[i].close);
  }
  EXPECT_TRUE(renko(closes_of({100, 104, 96}), {5.0f, std::nullopt}).empty());
  EXPECT_TRUE(renko(market::CandleSeries{}, {}).empty());
  // A zero brick falls back to 2^-23; small moves near 0 then make many bricks.
  EXPECT_EQ(renko(closes_of({0.0f, 4.0f * 1.1920929e-7f}), {0.0f, std::nullopt}).size(), 4u);
}

TEST(Renko, BrickBelowFloatSpacingTerminates) {
  // At 1e6 a step of 2^-23 does not change a float: no brick can be made, and no hang.
  auto out = renko(closes_of({1e6f, 2e6f, 1.0f}), {0.0f, std::nullopt});
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace korvane::chart_types
