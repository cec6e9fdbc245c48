#pragma once
// The application state file: one settings snapshot in "app_state.json" under the roaming
// application-data folder "korvane". Written whole through a flushed temporary file and a
// rename, so a crash at any instant leaves the old file or the new one; a file this build
// cannot read (a newer version, or damaged) is copied aside before anything replaces it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "korvane-app/state/chart_texts.h"
#include "korvane-app/state/refused_state_file.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::state {

// A state file beyond this is not read: real ones stay far below it (a few megabytes).
inline constexpr std::uintmax_t kMaxStateFileBytes = 256ull << 20;

// <roaming app data>/korvane/app_state.json, or nothing when the folder is unknown.
std::optional<std::filesystem::path> app_state_path();

// The snapshot of the file at `path`; nothing when there is no file, or it is newer than
// this build, or it does not read (both logged, and the file copied aside as
// "<name>.newer-<unix ms>" or "<name>.unreadable-<unix ms>"), or it is larger than
// kMaxStateFileBytes (logged, and renamed to "<name>.oversized-<unix ms>" unread), or it is
// not a regular file once links are followed (a FIFO, a link to a device: logged, and the name
// renamed to "<name>.not-a-file-<unix ms>" unopened).
struct StateLoadReport {
  // Where a file that was not read was moved; none when it was not, or could not be.
  std::optional<RefusedStateFile> refused;
};
std::optional<SettingsSnapshot> load_app_state(const std::filesystem::path& path, StateLoadReport* report = nullptr);

// Writes the snapshot, creating missing folders; a failure is logged at error level with the
// path and the system's error text, and returned. A text past kMaxStateFileBytes, which the
// next start would refuse, is not written: the file stays as it was.
std::expected<void, std::string> save_app_state(const std::filesystem::path& path, const SettingsSnapshot& snapshot);
std::expected<void, std::string> save_app_state(const std::filesystem::path& path, const StateDocument& doc);

// Removes the file and the copies set aside beside it; no file, or a failure, is silently ignored.
void delete_app_state(const std::filesystem::path& path);

}  // namespace korvane::state
