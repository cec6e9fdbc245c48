#pragma once
// The state file read and parsed (its large sections into records too) on a thread of its own
// while the window and its GL context are made, so the App constructor only applies it.
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "korvane-app/app/persistence.h"
#include "korvane-app/state/app_state_file.h"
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
  // Waits for the read. It goes to the first caller, with what the load did besides reading
  // in `report`; later calls give nothing.
  std::optional<StateRead> take(state::StateLoadReport* report = nullptr);

 private:
  using Outcome = std::pair<std::optional<StateRead>, state::StateLoadReport>;
  StateReadAhead(std::filesystem::path path, std::future<Outcome> read)
      : path_(std::move(path)), read_(std::move(read)) {}
  std::filesystem::path path_;
  std::future<Outcome> read_;
};

}  // namespace korvane::app
