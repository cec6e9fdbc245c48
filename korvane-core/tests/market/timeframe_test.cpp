/*
 * Checks the arithmetic that maps a timeframe to its label and length, a timestamp to the start of
 * its bar, and a time range to history chunks made of whole bars. Times are in milliseconds.
 * Equality between fixed and custom kinds is tested too, because looking up a timeframe in a list
 * depends on it.
 */
#include "korvane-core/market/timeframe.h"

#include <gtest/gtest.h>

namespace korvane::market {
namespace {

using K = TimeframeKind;

// Labels differ by case alone: 1m is a minute, 1M a month. A month counts as 30 days, 2592000000
// ms, which already exceeds a 32-bit integer.
TEST(Timeframe, LabelsDurationsAndDebugForms) {
  struct Case {
    Timeframe tf;
    const char* label;
    std::int64_t ms;
    const char* debug;
  };
  const Case cases[] = {
      {K::S1, "1s", 1000, "S1"},
      {K::M1, "1m", 60000, "M1"},
      {K::H12, "12h", 43200000, "H12"},
      {K::W3, "3w", 1814400000, "W3"},
      {K::MN1, "1M", 2592000000, "MN1"},
      {Timeframe::custom_minutes(15), "15m", 900000, "CustomMinutes(15)"},
      {Timeframe::custom_hours(3), "3h", 10800000, "CustomHours(3)"},
      {Timeframe::custom_months(2), "2M", 5184000000, "CustomMonths(2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(timeframe_label(c.tf), c.label);
    EXPECT_EQ(timeframe_duration_ms(c.tf), c.ms);
    EXPECT_EQ(timeframe_debug_text(c.tf), c.debug);
  }
}

TEST(Timeframe, EqualityIgnoresCountOfFixedKinds) {
  EXPECT_EQ(Timeframe(K::H1, 7), Timeframe(K::H1, 0));
  EXPECT_NE(Timeframe::custom_minutes(4), Timeframe::custom_minutes(5));
  // Both last one minute, but a fixed kind does not equal its custom counterpart.
  EXPECT_NE(Timeframe(K::M1), Timeframe::custom_minutes(1));
}

TEST(Timeframe, BarStart) {
  // Integer division runs first and drops the part hour, giving 1699999200000, an exact hour
  // boundary.
  const std::int64_t hour = 1'700'000'000'000 / 3'600'000 * 3'600'000;
  EXPECT_EQ(timeframe_bar_start(K::M5, hour + 450'000), hour + 300'000);
  EXPECT_EQ(timeframe_bar_start(K::H1, hour + 450'000), hour);
  EXPECT_EQ(timeframe_bar_start(K::H1, hour), hour);
  EXPECT_EQ(timeframe_bar_start(K::H1, hour - 1), hour - 3'600'000);
  // Remainder takes the sign of t.
  EXPECT_EQ(timeframe_bar_start(K::M1, -1), 0);
  // Count 0 behaves as 1 instead of dividing by zero; huge counts saturate.
  EXPECT_EQ(timeframe_bar_start(Timeframe(K::CustomMinutes, 0), 90'000), 60'000);
  // 4294967295 months of 2592000000 ms is about 1.1e19, above the int64 limit of about 9.2e18.
  EXPECT_EQ(timeframe_duration_ms(Timeframe::custom_months(4294967295u)), INT64_MAX);
}

TEST(Timeframe, FootprintHistoryChunks) {
  using Chunks = std::vector<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_TRUE(footprint_history_chunks(5000, 5000, K::M1).empty());
  // The start is rounded down to its bar, 90000 to 60000, while the end stays as given. Five
  // one-minute bars make a 300000 ms chunk, and the last chunk is cut short at 700000.
  EXPECT_EQ(footprint_history_chunks(90'000, 700'000, K::M1),
            (Chunks{{60'000, 360'000}, {360'000, 660'000}, {660'000, 700'000}}));
  EXPECT_EQ(footprint_history_chunks(14'400'000, 14'400'000 * 3 - 5, K::H4),
            (Chunks{{14'400'000, 28'800'000}, {28'800'000, 43'199'995}}));
  // Two 7-minute bars fit in 15 minutes.
  EXPECT_EQ(footprint_history_chunks(0, 1'800'000, Timeframe::custom_minutes(7)),
            (Chunks{{0, 840'000}, {840'000, 1'680'000}, {1'680'000, 1'800'000}}));
  // A custom bar longer than its window still gets one bar per window.
  EXPECT_EQ(footprint_history_chunks(0, 7'200'000, Timeframe::custom_hours(2)), (Chunks{{0, 7'200'000}}));
}

TEST(Timeframe, IndexIn) {
  const Timeframe m1[] = {K::M1};
  const Timeframe c5[] = {Timeframe::custom_minutes(5)};
  // The lookup follows the same equality, so equal length is not enough to be found.
  EXPECT_FALSE(timeframe_index_in(m1, Timeframe::custom_minutes(1)).has_value());
  EXPECT_EQ(timeframe_index_in(c5, Timeframe::custom_minutes(5)), 0u);
  EXPECT_FALSE(timeframe_index_in(c5, Timeframe::custom_minutes(4)).has_value());
}

}  // namespace
}  // namespace korvane::market
