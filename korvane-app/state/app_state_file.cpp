#include "korvane-app/state/app_state_file.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "korvane-app/platform/known_folders.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/log.h"

namespace korvane::state {

namespace fs = std::filesystem;

namespace {

// Its own target: these lines are about the state file, not the sign-in store.
constexpr std::string_view kLogTarget = "korvane_app::app_state";

constexpr std::string_view kWhat = "settings load";

// A copy of the file this build cannot read, kept as "<name>.<kind>-<unix ms>"; the kit bounds
// the copies of each kind. Copying (not moving) leaves the file for a newer build until the next
// save replaces it.
void keep_copy(const fs::path& path, std::string_view kind) {
  kit::log_set_aside(kit::copy_aside(path, kind), kLogTarget, kWhat);
}

// A file the read refused unread, moved aside (a file too big to read is not copied, as that
// would cost its size again).
std::optional<RefusedStateFile> move_refused(const fs::path& path, kit::ReadFileError::Kind refusal,
                                             StateRefusal reason) {
  auto moved = kit::log_set_aside(kit::set_aside_refused(path, refusal), kLogTarget, kWhat);
  if (!moved) return std::nullopt;
  return RefusedStateFile{std::move(*moved), reason};
}

}  // namespace

std::optional<fs::path> app_state_path() {
  auto folder = platform::roaming_app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / "korvane" / "app_state.json";
}

std::optional<SettingsSnapshot> load_app_state(const fs::path& path, StateLoadReport* report) {
  // Read at start: saves killed half-way left their temporary files here.
  if (const std::size_t n = kit::remove_stale_temporaries(path))
    kit::logger(kLogTarget)->info("settings load: removed {} stale temporary file(s) beside {}", n, path.string());
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return std::nullopt;
  auto log = kit::logger(kLogTarget);
  // A FIFO would hold the start for ever and a link to a device read without end: neither is
  // opened. The name itself goes aside (not what a link names, which may be /dev/zero); the
  // next save writes a file in its place.
  auto refuse_not_a_file = [&] {
    log->error("settings load: {} is not a regular file; starting with defaults", path.string());
    auto moved = move_refused(path, kit::ReadFileError::Kind::not_a_file, StateRefusal::NotAFile);
    if (report && moved) report->refused = std::move(*moved);
    return std::nullopt;
  };
  // Moved unread: a file of gigabytes would be held whole in memory.
  auto refuse_oversized = [&](std::string_view size) {
    log->error("settings load: {} is {} bytes, more than the {} a state file may hold; starting with defaults",
               path.string(), size, kMaxStateFileBytes);
    auto moved = move_refused(path, kit::ReadFileError::Kind::too_large, StateRefusal::Oversized);
    if (report && moved) report->refused = std::move(*moved);
    return std::nullopt;
  };
  // The read looks at the kind before opening and at the size before reading, and bounds the
  // read itself, for a file replaced or grown meanwhile.
  auto bytes = kit::read_file_bytes(path, kMaxStateFileBytes);
  if (!bytes) {
    switch (bytes.error().kind) {
      case kit::ReadFileError::Kind::not_a_file:
        return refuse_not_a_file();
      case kit::ReadFileError::Kind::too_large: {
        const std::uintmax_t size = fs::file_size(path, ec);
        return refuse_oversized(!ec && size > kMaxStateFileBytes ? std::to_string(size)
                                                                 : "over " + std::to_string(kMaxStateFileBytes));
      }
      case kit::ReadFileError::Kind::unreadable:
        break;
    }
    log->warn("settings load: {}", bytes.error().text);
    return std::nullopt;
  }

  auto tree = parse_snapshot_text(*bytes);
  if (tree) {
    // A peek that fails lets the full read report the fault.
    if (auto version = peek_schema_version(*tree); version && *version > kSchemaVersion) {
      log->warn(
          "settings load: skipping {} \u2014 schema_version {} is newer than this build supports ({}); falling back to "
          "defaults",
          path.string(), *version, kSchemaVersion);
      keep_copy(path, "newer");
      return std::nullopt;
    }
  }
  auto snapshot = tree ? parse_settings_snapshot_of_trees(std::move(*tree))
                       : std::expected<SettingsSnapshot, kit::JsonError>(std::unexpected(tree.error()));
  if (!snapshot) {
    log->warn("settings load: parse failed at {}: {}", path.string(), snapshot.error().to_string());
    keep_copy(path, "unreadable");
    return std::nullopt;
  }
  return std::move(*snapshot);
}

namespace {

std::expected<void, std::string> save_text(const fs::path& path, std::span<const std::string_view> text) {
  std::uintmax_t size = 0;
  for (std::string_view piece : text) size += piece.size();
  // The next start would refuse it and start with defaults: the file on disk stays as it is.
  if (size > kMaxStateFileBytes) {
    std::string error = fmt::format("the state is {} bytes, more than the {} a state file may hold; {} left as it was",
                                    size, kMaxStateFileBytes, path.string());
    kit::logger(kLogTarget)->error("settings save: {}", error);
    return std::unexpected(std::move(error));
  }
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  auto written = kit::write_file_atomic(path, text);
  if (!written) {
    // Errors only: the default log filter hides warnings, and a lost save must be seen.
    kit::logger(kLogTarget)->error("settings save: file write failed: {}", written.error());
    return std::unexpected(std::move(written.error()));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> save_app_state(const fs::path& path, const SettingsSnapshot& snapshot) {
  const std::string text = write_settings_snapshot(snapshot);
  const std::string_view piece = text;
  return save_text(path, std::span(&piece, 1));
}

std::expected<void, std::string> save_app_state(const fs::path& path, const StateDocument& doc) {
  // Written piece by piece: the kept charts' texts, most of the file, are not copied once more.
  const kit::TextParts text = state_document_parts(doc);
  return save_text(path, text.pieces());
}

void delete_app_state(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  // The copies kept beside it are the same user's settings.
  for (std::string_view kind : {"newer", "unreadable", "oversized"}) kit::prune_set_aside(path, kind, {}, 0);
}

}  // namespace korvane::state
