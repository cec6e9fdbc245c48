/*
 * Exercises the edits on a candle series, which keeps time, prices and volume in parallel vectors
 * that must stay equal in length and order. Two counters tell what happened: pushes, upserts,
 * drops, appends and normalizing move revision, while merging into the last bar or removing
 * out-of-order bars moves only change_count. Most tests therefore check the counters along with
 * the data, including that a call with nothing to do leaves them alone.
 */
#include "korvane-core/market/candle_series.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace korvane::market {
namespace {

// Opens are 1, 2, 3 and so on in push order, so after an edit the open tells which input bar ended
// up where. Each push adds one to revision.
CandleSeries from_times(std::initializer_list<std::int64_t> times) {
  CandleSeries s;
  float p = 1;
  for (auto t : times) {
    candle_series_push(s, {t, p, p + 1, p - 1, p + 0.5f, 10});
    p += 1;
  }
  return s;
}

TEST(CandleSeries, UpsertOlderEqualNewer) {
  CandleSeries s;
  candle_series_upsert(s, {100, 1, 2, 0.5f, 1.5f, 3}, 100000);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.revision, 1u);

  candle_series_upsert(s, {100, 9, 9, 9, 9, 9}, 100000);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(candle_series_get(s, 0), (Candle{100, 9, 9, 9, 9, 9}));  // open overwritten too
  EXPECT_EQ(s.revision, 2u);

  // Time 50 is older than the last bar, so the candle is ignored and neither counter moves.
  candle_series_upsert(s, {50, 7, 7, 7, 7, 7}, 100000);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.revision, 2u);
  EXPECT_EQ(s.change_count, 2u);
}

TEST(CandleSeries, UpsertAtCapDropsATenth) {
  CandleSeries s;
  for (int i = 0; i < 10; ++i) candle_series_push(s, {i, 1, 1, 1, 1, 1});
  auto rev = s.revision;
  // The series is full at 10, so 10 / 10 = 1 bar is dropped before the push. The drop and the push
  // each add one to revision.
  candle_series_upsert(s, {10, 2, 2, 2, 2, 2}, 10);
  EXPECT_EQ(s.size(), 10u);
  EXPECT_EQ(s.time.front(), 1);
  EXPECT_EQ(s.time.back(), 10);
  EXPECT_EQ(s.revision, rev + 2);

  // A cap below 10 drops nothing and the series grows past it.
  CandleSeries small = from_times({1, 2, 3});
  // Integer division makes a tenth of 3 equal to 0.
  candle_series_upsert(small, {4, 1, 1, 1, 1, 1}, 3);
  EXPECT_EQ(small.size(), 4u);
}

TEST(CandleSeries, DropFrontAndAppendRevisions) {
  CandleSeries s = from_times({1, 2, 3});
  auto rev = s.revision;
  // Dropping zero bars, dropping from an empty series and appending an empty one all count as no
  // change.
  candle_series_drop_front(s, 0);
  CandleSeries empty;
  candle_series_drop_front(empty, 5);
  candle_series_append(s, empty);
  EXPECT_EQ(s.revision, rev);
  EXPECT_EQ(empty.revision, 0u);

  candle_series_drop_front(s, 1);
  EXPECT_EQ(s.time, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(s.open, (std::vector<float>{2, 3}));
  candle_series_append(s, from_times({7, 8}));
  EXPECT_EQ(s.time, (std::vector<std::int64_t>{2, 3, 7, 8}));
  // One step for the drop and one for the append, although the append brought two bars.
  EXPECT_EQ(s.revision, rev + 2);

  // A count beyond the size is cut down to the size, and clearing all four bars is a single
  // revision step.
  candle_series_drop_front(s, 99);
  EXPECT_TRUE(s.empty() && s.close.empty() && s.volume.empty());
  EXPECT_EQ(s.revision, rev + 3);
}

TEST(CandleSeries, NormalizeDedupesAndFills) {
  CandleSeries s;
  candle_series_push(s, {0, 1, 1, 1, 1, 1});
  candle_series_push(s, {60000, 2, 2, 2, 2, 1});
  candle_series_push(s, {60000, 3, 4, 2.5f, 3.5f, 1});
  candle_series_push(s, {180000, 5, 5, 5, 5, 1});
  auto rev = s.revision;
  // The later of the two bars at 60000 wins. The hole at 120000 is filled from that bar's close,
  // 3.5, with volume 0. Both repairs together cost one revision step.
  candle_series_normalize(s, 60000, 1800000);
  EXPECT_EQ(s.time, (std::vector<std::int64_t>{0, 60000, 120000, 180000}));
  EXPECT_EQ(candle_series_get(s, 1), (Candle{60000, 3, 4, 2.5f, 3.5f, 1}));
  EXPECT_EQ(candle_series_get(s, 2), (Candle{120000, 3.5f, 3.5f, 3.5f, 3.5f, 0}));
  EXPECT_EQ(s.revision, rev + 1);

  // Already clean: no change, no bump.
  candle_series_normalize(s, 60000, 1800000);
  EXPECT_EQ(s.revision, rev + 1);
  EXPECT_EQ(s.change_count, rev + 1);
}

TEST(CandleSeries, NormalizeSortsStably) {
  CandleSeries s = from_times({180000, 0, 120000, 60000});
  candle_series_normalize(s, 60000, 0);
  EXPECT_EQ(s.time, (std::vector<std::int64_t>{0, 60000, 120000, 180000}));
  // The bars pushed second, fourth, third and first come out in that order, which shows the prices
  // moved along with their times.
  EXPECT_EQ(s.open, (std::vector<float>{2, 4, 3, 1}));
}

TEST(CandleSeries, NormalizeGapLimits) {
  const std::int64_t L = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t gap_bars;
    std::int64_t limit;
    std::size_t expected_len;
  };
  // 30 bars of 60000 ms are exactly 1800000, and a gap equal to the limit is still filled. With
  // the limit out of the way, a separate cap of 100000 fillers applies: a gap of 100001 bars needs
  // just that many, plus the two end bars.
  const Case cases[] = {
      {30, 1800000, 31},    // 29 fillers
      {31, 1800000, 2},     // over the limit, left open
      {100001, L, 100002},  // 100000 fillers
      {100002, L, 2},       // too many bars, left open
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap_bars);
    CandleSeries s = from_times({0, c.gap_bars * 60000});
    candle_series_normalize(s, 60000, c.limit);
    EXPECT_EQ(s.size(), c.expected_len);
    // The two pushes give revision 2; filling adds one, and a gap left open adds nothing.
    EXPECT_EQ(s.revision, c.expected_len == 2 ? 2u : 3u);
  }
  // A gap of 1.5 bars gets one filler on the previous bar's grid.
  CandleSeries odd = from_times({0, 90000});
  candle_series_normalize(odd, 60000, L);
  EXPECT_EQ(odd.time, (std::vector<std::int64_t>{0, 60000, 90000}));
}

TEST(CandleSeries, NormalizeIgnoresBadBarLength) {
  for (std::int64_t bar : {0, -60000}) {
    CandleSeries s = from_times({120000, 0});
    // A bar length of zero or less stops the call before it sorts, so the times stay out of order.
    candle_series_normalize(s, bar, 1800000);
    EXPECT_EQ(s.time, (std::vector<std::int64_t>{120000, 0}));
    EXPECT_EQ(s.revision, 2u);
  }
}

TEST(CandleSeries, RetainIncreasing) {
  CandleSeries s = from_times({1, 3, 2, 3, 5});
  auto rev = s.revision;
  // Each bar is compared with the last one kept: 2 falls behind 3, and the second 3 is a repeat.
  // The first duplicate survives here, unlike in normalizing, where the later one does.
  candle_series_retain_increasing(s);
  EXPECT_EQ(s.time, (std::vector<std::int64_t>{1, 3, 5}));
  EXPECT_EQ(s.open, (std::vector<float>{1, 2, 5}));
  EXPECT_EQ(s.volume.size(), 3u);
  EXPECT_EQ(s.revision, rev);
  EXPECT_EQ(s.change_count, rev + 1);
}

TEST(CandleSeries, MergeLastBumpsOnlyChangeCount) {
  CandleSeries s;
  candle_series_push(s, {0, 10, 12, 9, 11, 5});
  candle_series_merge_last(s, {0, 0, 13, 9.5f, 12.5f, 4});
  // The open stays, high and low widen to 13 and 9, and the close is replaced. The volume remains
  // 5 and does not grow to 9, so volumes are not summed.
  EXPECT_EQ(candle_series_get(s, 0), (Candle{0, 10, 13, 9, 12.5f, 5}));
  EXPECT_EQ(s.revision, 1u);
  EXPECT_EQ(s.change_count, 2u);
}

}  // namespace
}  // namespace korvane::market
