#pragma once
// The stored settings as the App keeps them between saves: the stamp of the last layout
// applied, the sections this build does not interpret (written back unchanged, so nothing
// stored is lost), and when the state file was last written.
#include <chrono>
#include <cstdint>
#include <optional>

#include "korvane-app/state/settings_snapshot.h"

namespace korvane::app {

struct SettingsState {
  // saved_at_ms of the last snapshot whose layout was applied; kept for the whole run.
  std::optional<std::int64_t> applied_saved_at_ms;
  // The last snapshot applied, merged: the base every new snapshot is built on.
  state::SettingsSnapshot kept;
  std::optional<std::chrono::steady_clock::time_point> sync_timer;
};

}  // namespace korvane::app
