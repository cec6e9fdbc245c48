#pragma once
// The saved settings of the screener, the news panel and the watchlists: a window reads its
// section of the settings snapshot (at first draw and whenever the snapshot brings a new one)
// and asks for its changes to be stored with this request, so a restart keeps them.
#include <cstdint>
#include <optional>

#include "korvane-core/kit/json_value.h"

namespace korvane::windows {

enum class SavedSection : std::uint8_t { Screener, News, WatchlistById };

// Store `value` as the section's new content; for WatchlistById the entry of `instance`.
struct StoreSavedSection {
  SavedSection section = SavedSection::Screener;
  std::uint32_t instance = 0;
  kit::JsonValue value;
};

}  // namespace korvane::windows
