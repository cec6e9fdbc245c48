#pragma once
// Writes the state file away from the caller's thread: at most one write in flight, and a
// snapshot handed in while one is being written replaces any still waiting, so the newest
// always lands last. save_now writes on the caller's thread (exit) and is never overtaken
// by an older background write.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvane-app/state/chart_texts.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::state {

class AppStateWriter {
 public:
  // `post` runs a job on a background thread (a blocking pool).
  using Post = std::function<void(std::function<void()>)>;
  explicit AppStateWriter(Post post);
  ~AppStateWriter();
  AppStateWriter(const AppStateWriter&) = delete;
  AppStateWriter& operator=(const AppStateWriter&) = delete;

  // Queues the snapshot and returns at once; the text is built and written in the background.
  void save_later(std::filesystem::path path, SettingsSnapshot snapshot);
  // As above, the snapshot itself made in the background by `make` (which must only read
  // what nothing changes meanwhile).
  void save_later(std::filesystem::path path, std::function<SettingsSnapshot()> make);
  void save_later(std::filesystem::path path, std::function<StateDocument()> make);
  // Drops what waits, then writes here; a background write still running finishes first.
  std::expected<void, std::string> save_now(const std::filesystem::path& path, const SettingsSnapshot& snapshot);
  std::expected<void, std::string> save_now(const std::filesystem::path& path, const StateDocument& doc);
  // Drops what waits, then deletes the file: a write still running finishes first, and none
  // handed in before lands after it.
  void remove_file(const std::filesystem::path& path);
  // The error of the newest write made, or nothing once one succeeds (and before any).
  std::optional<std::string> save_failure() const;
  // Blocks until nothing waits or is being written.
  void wait_idle();

  struct Shared;

 private:
  // Drops what waits; the number of the write about to be made here.
  uint64_t take_seq();

  std::shared_ptr<Shared> shared_;
  Post post_;
};

}  // namespace korvane::state
