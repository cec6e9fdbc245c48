#pragma once
// Text keys the tab strip and the floating windows both show.
#include <cstdint>

namespace korvane::workspaces {

inline constexpr std::uint16_t kLock = 689, kUnlock = 690, kLockHint = 691;
inline constexpr std::uint16_t kPresetKeys[] = {520, 521, 522};

}  // namespace korvane::workspaces
