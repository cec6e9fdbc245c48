/*
 * Generates a repeatable list of sample trades from a fixed-seed generator, and derives a filtered
 * view and per-setup win rates from a list of entries. Filter and win rates share one rule: only a
 * pnl above zero is a win, so a break-even trade counts as a loss.
 */
#include "korvane-core/chart_types/journal_sample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvane::chart_types {

namespace {
struct Lcg {
  std::uint64_t state = 0xCAFEBABE12345678ULL;
  double draw() {
    // Unsigned overflow wraps modulo 2^64, which the generator relies on.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Uses the high 32 bits; the divisor is their largest value, so the result lies in 0 to 1 with
    // both ends possible.
    return static_cast<double>(state >> 32) / 4294967295.0;
  }
};
}  // namespace

JournalState sample_journal_entries() {
  static constexpr std::array<const char*, 3> kSymbols{"BTC", "ETH", "SOL"};
  JournalState st;
  st.entries.reserve(60);
  Lcg rng;
  std::int64_t cursor = 1700000000000LL;
  for (std::uint32_t k = 0; k < 60; ++k) {
    // Declarators are evaluated left to right, which fixes the order of the draws. Adding or
    // removing one changes all later entries.
    const double r1 = rng.draw(), r2 = rng.draw(), r3 = rng.draw(), r4 = rng.draw(), r5 = rng.draw();
    const double r6 = rng.draw(), r7 = rng.draw(), r8 = rng.draw(), r9 = rng.draw();
    JournalEntry e;
    const bool is_long = r1 > 0.38;
    const bool winner = r2 > 0.4;
    e.side = is_long ? 0 : 1;
    e.entry = 38000.0 + 14000.0 * r3;
    const double move = 0.004 + 0.018 * r4;
    e.size = 0.03 + 0.22 * r5;
    // A draw of exactly 1 would give 6, one past the last setup, hence the cap at 5; the symbol
    // index below is capped likewise.
    e.setup = static_cast<std::uint8_t>(std::min(std::floor(6.0 * r6), 5.0));
    e.symbol = kSymbols[static_cast<std::size_t>(std::min(std::floor(3.0 * r7), 2.0))];
    e.duration_min = static_cast<std::uint32_t>(std::floor(110.0 * r8)) + 3;
    cursor += static_cast<std::int64_t>(std::floor(1800000.0 * r9));
    e.time = cursor;
    // At least an hour separates entries, so times strictly ascend.
    cursor += 3600000;
    // With entry 40000 and r4 0.5, move is 0.013: a winning long exits at 40520, a losing one at
    // 39714, as losses cover only 0.55 of the move.
    if (winner)
      e.exit = is_long ? e.entry * (1.0 + move) : e.entry * (1.0 - move);
    else
      e.exit = is_long ? e.entry * (1.0 - 0.55 * move) : e.entry * (1.0 + 0.55 * move);
    e.pnl = is_long ? (e.exit - e.entry) * e.size : (e.entry - e.exit) * e.size;
    e.r_multiple = winner ? 1.1 + 2.4 * r4 : -(0.4 + 0.9 * r4);
    e.id = k;
    st.entries.push_back(std::move(e));
  }
  return st;
}

// The result refers into the caller's entries, which must outlive it and not be reallocated
// meanwhile. Setting both winners_only and losers_only yields an empty list.
std::vector<std::reference_wrapper<const JournalEntry>> journal_filter_entries(std::span<const JournalEntry> entries,
                                                                               const JournalFilter& f) {
  std::vector<std::reference_wrapper<const JournalEntry>> out;
  for (const JournalEntry& e : entries) {
    const bool win = e.pnl > 0.0;
    if (f.side != kJournalAnySide && e.side != f.side) continue;
    if (f.setup != kJournalAnySetup && e.setup != f.setup) continue;
    if (f.winners_only && !win) continue;
    if (f.losers_only && win) continue;
    out.emplace_back(e);
  }
  return out;
}

std::vector<SetupWinRate> journal_setup_win_rates(std::span<const JournalEntry> entries) {
  std::array<std::uint64_t, 6> count{};
  std::array<std::uint64_t, 6> wins{};
  for (const JournalEntry& e : entries) {
    // Keeps the index inside the six-slot arrays.
    if (e.setup > 5) continue;
    ++count[e.setup];
    if (e.pnl > 0.0) ++wins[e.setup];
  }
  std::vector<SetupWinRate> out;
  for (std::uint8_t s = 0; s < 6; ++s) {
    // Skipping unused setups also avoids dividing zero by zero.
    if (count[s] == 0) continue;
    out.push_back({static_cast<double>(wins[s]) / static_cast<double>(count[s]), s, count[s]});
  }
  return out;
}

}  // namespace korvane::chart_types
