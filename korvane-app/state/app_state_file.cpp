#include "korvane-app/state/app_state_file.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <spdlog/logger.h>

#include "korvane-app/platform/known_folders.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/log.h"

namespace korvane::state {

namespace fs = std::filesystem;

namespace {

// Its own target: these lines are about the state file, not the sign-in store.
constexpr std::string_view kLogTarget = "korvane_app::app_state";

enum class Aside : std::uint8_t { Copy, Move };

// Keeps the file as "<name>.<kind>-<unix ms>" (given back) and drops the oldest copies of that
// kind beyond kSetAsideCopies. Copying (not moving) leaves the file for a newer build until the next save
// replaces it; a file too big to read is moved, as copying it would cost its size again.
std::optional<fs::path> set_aside(const fs::path& path, std::string_view kind, Aside how = Aside::Copy) {
  auto log = kit::logger(kLogTarget);
  const std::string prefix = path.filename().string() + "." + std::string(kind) + "-";
  const fs::path copy = kit::set_aside_name(path, kind);
  std::error_code ec;
  std::string failed;
  if (how == Aside::Move) {
    fs::rename(path, copy, ec);
    if (ec) failed = ec.message();
  } else if (auto bytes = kit::read_file_bytes(path); !bytes) {
    failed = bytes.error().text;
  } else if (auto written = kit::write_file_atomic(copy, *bytes); !written) {
    failed = written.error();
  }
  if (!failed.empty()) {
    log->error("settings load: could not keep {} as {}: {}", path.string(), copy.string(), failed);
    return std::nullopt;
  }
  log->error("settings load: kept the file this build cannot read as {}", copy.string());

  std::vector<std::pair<int64_t, fs::path>> copies;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    int64_t ms = 0;
    const char* digits = name.data() + prefix.size();
    if (std::from_chars(digits, name.data() + name.size(), ms).ec == std::errc{}) copies.emplace_back(ms, it->path());
  }
  if (copies.size() <= kSetAsideCopies) return copy;
  std::sort(copies.begin(), copies.end());
  for (size_t i = 0; i + kSetAsideCopies < copies.size(); ++i) fs::remove(copies[i].second, ec);
  return copy;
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
    auto moved = set_aside(path, "not-a-file", Aside::Move);
    if (report && moved) report->refused = RefusedStateFile{std::move(*moved), StateRefusal::NotAFile};
    return std::nullopt;
  };
  // Moved unread: a file of gigabytes would be held whole in memory.
  auto refuse_oversized = [&](std::string_view size) {
    log->error("settings load: {} is {} bytes, more than the {} a state file may hold; starting with defaults",
               path.string(), size, kMaxStateFileBytes);
    // The file itself goes aside, not a link to it, which the next save writes through again.
    auto moved = set_aside(kit::link_target(path).value_or(path), "oversized", Aside::Move);
    if (report && moved) report->refused = RefusedStateFile{std::move(*moved), StateRefusal::Oversized};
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
      set_aside(path, "newer");
      return std::nullopt;
    }
  }
  auto snapshot = tree ? parse_settings_snapshot_of_trees(std::move(*tree))
                       : std::expected<SettingsSnapshot, kit::JsonError>(std::unexpected(tree.error()));
  if (!snapshot) {
    log->warn("settings load: parse failed at {}: {}", path.string(), snapshot.error().to_string());
    set_aside(path, "unreadable");
    return std::nullopt;
  }
  return std::move(*snapshot);
}

namespace {

std::expected<void, std::string> save_text(const fs::path& path, std::span<const std::string_view> text) {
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
}

}  // namespace korvane::state
