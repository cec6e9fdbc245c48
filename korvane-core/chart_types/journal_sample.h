// The trade journal's generated sample entries, its filter and the win rate per setup.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace korvane::chart_types {

struct JournalEntry {
  std::string symbol;
  std::string notes;
  std::int64_t time = 0;  // ms since the epoch
  double entry = 0.0;
  double exit = 0.0;
  double size = 0.0;
  double pnl = 0.0;
  double r_multiple = 0.0;
  std::uint32_t id = 0;
  std::uint32_t duration_min = 0;
  std::uint8_t side = 0;   // 0 Long, 1 Short
  std::uint8_t setup = 0;  // 0 Breakout, 1 Scalp, 2 Reversal, 3 Momentum, 4 Swing, 5 Other

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

inline constexpr std::uint8_t kJournalAnySide = 2;
inline constexpr std::uint8_t kJournalAnySetup = 6;

struct JournalFilter {
  bool winners_only = false;
  bool losers_only = false;
  std::uint8_t side = kJournalAnySide;
  std::uint8_t setup = kJournalAnySetup;
};

struct JournalState {
  std::vector<JournalEntry> entries;
  std::size_t selected = 0;  // the window's own view state
  std::uint8_t view = 0;
  JournalFilter filter;
};

struct SetupWinRate {
  double win_rate = 0.0;
  std::uint8_t setup = 0;
  std::uint64_t count = 0;
};

// 60 deterministic sample entries and the show-all filter.
JournalState sample_journal_entries();

// Entries passing the filter, in list order. A NaN pnl is not a win.
std::vector<std::reference_wrapper<const JournalEntry>> journal_filter_entries(std::span<const JournalEntry> entries,
                                                                               const JournalFilter& filter);

// One row per setup 0..5 that occurs, in setup order.
std::vector<SetupWinRate> journal_setup_win_rates(std::span<const JournalEntry> entries);

}  // namespace korvane::chart_types
