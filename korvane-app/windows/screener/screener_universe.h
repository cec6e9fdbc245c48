#pragma once
// The screener's two universes (a 249-stock sample and 25 crypto pairs) and the eleven sector
// names; constant data shared by the screener and the sector heatmap.
#include <cstdint>
#include <span>
#include <string_view>

#include "korvane-app/state/sections.h"

namespace korvane::windows {

using state::ScreenerUniverse;

struct UniverseEntry {
  std::string_view ticker;
  std::string_view name;
  double market_cap_b = 0;  // billions of US dollars
  std::uint8_t sector = 0;  // 0..10
};

inline constexpr std::uint8_t kNoSector = 11;

// The universe's rows in table order.
std::span<const UniverseEntry> universe_entries(ScreenerUniverse universe);
// The sector's English name; empty for 11 (no sector) and beyond.
std::string_view sector_name(std::uint8_t sector);
// "Stocks (S&P 500)" or "Crypto Top 50".
std::string_view universe_label(ScreenerUniverse universe);

}  // namespace korvane::windows
