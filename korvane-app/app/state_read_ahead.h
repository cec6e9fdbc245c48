#pragma once
// The state file read and parsed (its large sections into records too) on a thread of its own
// while the window and its GL context are made, so the App constructor only applies it.
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "korvane-app/app/persistence.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::app {

// The file's snapshot, with its large sections already read into records.
struct StateRead {
  state::SettingsSnapshot snapshot;
  ReadSections sections;
};

class StateReadAhead {
 public:
  // Starts reading `path` (as state::load_app_state does: a damaged or newer file is logged
  // and copied aside, and gives nothing).
  static std::shared_ptr<StateReadAhead> start(std::filesystem::path path);
  // The standard state file; null when the data folder is unknown.
  static std::shared_ptr<StateReadAhead> start_standard();

  const std::filesystem::path& path() const { return path_; }
  // Waits for the read. It goes to the first caller; later calls give nothing.
  std::optional<StateRead> take();

 private:
  StateReadAhead(std::filesystem::path path, std::future<std::optional<StateRead>> read)
      : path_(std::move(path)), read_(std::move(read)) {}
  std::filesystem::path path_;
  std::future<std::optional<StateRead>> read_;
};

}  // namespace korvane::app
