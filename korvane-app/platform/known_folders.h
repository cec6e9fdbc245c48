#pragma once
// Well-known per-user folders. Each returns nothing when the folder cannot be determined.
#include <filesystem>
#include <optional>

namespace korvane::platform {

// Roaming application data: $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::filesystem::path> roaming_app_data_dir();
// Local (non-roaming) application data: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> local_app_data_dir();
// The system temporary folder: $TMPDIR, else /tmp. Always answers.
std::filesystem::path temp_dir();
// The user's downloads folder: XDG_DOWNLOAD_DIR from user-dirs.dirs, else ~/Downloads.
std::optional<std::filesystem::path> downloads_dir();
// Absolute path of the running executable.
std::optional<std::filesystem::path> current_executable_path();

}  // namespace korvane::platform
