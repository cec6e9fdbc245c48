/*
 * Checks the generated sample journal and the functions that filter and summarise it.
 * sample_journal_entries yields the same 60 entries on repeated calls, which lets the tests check
 * value ranges, recompute the first entry from the raw random draws, and use the entries as input
 * for journal_filter_entries and journal_setup_win_rates.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/journal_sample.h"

namespace korvane::chart_types {
namespace {

TEST(JournalSample, GeneratedEntries) {
  const JournalState st = sample_journal_entries();
  const auto& e = st.entries;
  ASSERT_EQ(e.size(), 60u);
  EXPECT_EQ(e[0].time - 1700000000000LL >= 0, true);
  EXPECT_LT(e[0].time - 1700000000000LL, 1800000);
  for (std::size_t k = 0; k < e.size(); ++k) {
    EXPECT_EQ(e[k].id, k);
    EXPECT_TRUE(e[k].notes.empty());
    EXPECT_TRUE(e[k].symbol == "BTC" || e[k].symbol == "ETH" || e[k].symbol == "SOL");
    EXPECT_LE(e[k].setup, 5);
    EXPECT_GE(e[k].duration_min, 3u);
    EXPECT_LE(e[k].duration_min, 113u);
    // The sign of pnl and the range of r_multiple go together: winners lie between 1.1 and 3.5,
    // losers between -1.3 and -0.4, and no entry has a pnl of exactly zero.
    if (e[k].pnl > 0) {
      EXPECT_GE(e[k].r_multiple, 1.1);
      EXPECT_LE(e[k].r_multiple, 3.5);
    } else {
      EXPECT_LT(e[k].pnl, 0);
      EXPECT_GE(e[k].r_multiple, -1.3);
      EXPECT_LE(e[k].r_multiple, -0.4);
    }
    if (k > 0) {
      // Consecutive entries are 60 to 90 minutes apart, so times strictly increase.
      const auto gap = e[k].time - e[k - 1].time;
      EXPECT_GE(gap, 3600000);
      EXPECT_LE(gap, 5400000);
    }
  }
  EXPECT_EQ(sample_journal_entries().entries, e);
  EXPECT_EQ(st.filter.side, kJournalAnySide);
  EXPECT_EQ(st.filter.setup, kJournalAnySetup);
}

TEST(JournalSample, FirstEntryFollowsTheGenerator) {
  // Reproduces the first nine draws by hand.
  std::uint64_t s = 0xCAFEBABE12345678ULL;
  double r[9];
  for (double& x : r) {
    // The product wraps modulo 2^64, which unsigned arithmetic guarantees. The upper 32 bits are
    // then divided by 2^32 - 1, giving a value from 0 to 1 with both ends possible.
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<double>(s >> 32) / 4294967295.0;
  }
  const auto journal = sample_journal_entries();  // a reference into the temporary would dangle
  const JournalEntry& e = journal.entries[0];
  // The index is the position of the draw, so adding, removing or reordering a draw in the
  // generator breaks these checks. The comparisons are exact, so even a regrouped formula could
  // fail in the last bit.
  EXPECT_EQ(e.side, r[0] > 0.38 ? 0 : 1);
  EXPECT_EQ(e.entry, 38000 + 14000 * r[2]);
  EXPECT_EQ(e.size, 0.03 + 0.22 * r[4]);
  EXPECT_EQ(e.time, 1700000000000LL + static_cast<std::int64_t>(1800000 * r[8]));
  EXPECT_EQ(e.pnl > 0, r[1] > 0.4);
}

TEST(JournalSample, FilterAndWinRates) {
  const auto entries = sample_journal_entries().entries;
  EXPECT_EQ(journal_filter_entries(entries, {}).size(), 60u);
  JournalFilter shorts;
  shorts.side = 1;
  for (const JournalEntry& e : journal_filter_entries(entries, shorts)) EXPECT_EQ(e.side, 1);
  JournalFilter both;
  // The two flags are applied together, not as alternatives, so no entry can pass both.
  both.winners_only = both.losers_only = true;
  EXPECT_TRUE(journal_filter_entries(entries, both).empty());
  JournalFilter losers;
  losers.losers_only = true;
  losers.setup = 2;
  for (const JournalEntry& e : journal_filter_entries(entries, losers)) {
    EXPECT_LE(e.pnl, 0);
    EXPECT_EQ(e.setup, 2);
  }
  JournalEntry nan_entry;
  nan_entry.pnl = std::nan("");
  JournalFilter winners;
  winners.winners_only = true;
  // A NaN pnl is not above zero, so it is dropped from the winners but kept among the losers.
  EXPECT_TRUE(journal_filter_entries(std::vector{nan_entry}, winners).empty());
  JournalFilter nan_losers;
  nan_losers.losers_only = true;
  EXPECT_EQ(journal_filter_entries(std::vector{nan_entry}, nan_losers).size(), 1u);

  EXPECT_TRUE(journal_setup_win_rates({}).empty());
  std::vector<JournalEntry> swing(3);
  for (auto& e : swing) e.setup = 4;
  swing[0].pnl = 5;
  auto rates = journal_setup_win_rates(swing);
  ASSERT_EQ(rates.size(), 1u);
  EXPECT_EQ(rates[0].setup, 4);
  EXPECT_EQ(rates[0].count, 3u);
  // One entry of three has a positive pnl; the two left at their default do not count as wins, so
  // the rate is 1/3.
  EXPECT_DOUBLE_EQ(rates[0].win_rate, 1.0 / 3.0);
  auto all = journal_setup_win_rates(entries);
  std::uint64_t total = 0;
  // Strictly rising setups mean that each setup has a single row, and the counts must add up to
  // all 60 entries.
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].setup, all[i].setup);
  for (const auto& r : all) total += r.count;
  EXPECT_EQ(total, 60u);
}

}  // namespace
}  // namespace korvane::chart_types
