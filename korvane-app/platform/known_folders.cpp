/*
 * Finds per-user folders by trying an absolute environment variable first, then a path under the
 * home directory. The XDG lookups share one helper, and the downloads lookup builds on the
 * configuration folder to find user-dirs.dirs. Nothing here creates a folder or checks that it
 * exists, so callers must do that themselves.
 */
#include "korvane-app/platform/known_folders.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "korvane-core/kit/atomic_file.h"

namespace korvane::platform {
namespace fs = std::filesystem;

namespace {

// Only absolute values count: XDG says relative paths in these variables are invalid.
std::optional<fs::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<fs::path> home_dir() {
  // HOME wins over the password database, which is asked only when HOME is unset, empty or
  // relative.
  if (auto h = absolute_env("HOME")) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir)
    return fs::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> xdg_dir(const char* var, const char* home_relative) {
  if (auto p = absolute_env(var)) return p;
  if (auto h = home_dir()) return *h / home_relative;
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> roaming_app_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> local_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

fs::path temp_dir() {
  if (auto p = absolute_env("TMPDIR")) return *p;
  return fs::path("/tmp");
}

std::optional<fs::path> downloads_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  auto config = roaming_app_data_dir();
  if (config) {
    // user-dirs.dirs lines look like: XDG_DOWNLOAD_DIR="$HOME/Downloads". A few hundred bytes:
    // more is no such file.
    constexpr std::uintmax_t kMaxBytes = 64 << 10;
    // A file that cannot be read becomes empty text, so the loop is skipped and ~/Downloads is the
    // answer.
    const std::string text = kit::read_file_bytes(*config / "user-dirs.dirs", kMaxBytes).value_or(std::string());
    for (std::string_view rest = text; !rest.empty();) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
      if (!line.starts_with(key)) continue;
      std::string value(line.substr(key.size()));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // 5 is the length of "$HOME": with a home of /home/u, "$HOME/Downloads" becomes
      // /home/u/Downloads.
      if (value.starts_with("$HOME")) value = home->string() + value.substr(5);
      fs::path p(value);
      // A relative value is passed over and the scan goes on; the first absolute one wins.
      if (p.is_absolute()) return p;
    }
  }
  return *home / "Downloads";
}

std::optional<fs::path> current_executable_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

}  // namespace korvane::platform
