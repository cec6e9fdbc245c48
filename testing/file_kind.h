#pragma once
// What a name ends at, links followed, as a test compares it before and after the program met
// it (a FIFO or a device must keep its kind, inode and device numbers), and the name a save set
// it aside under.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::testing {

struct FileKind {
  mode_t type = 0;  // S_IFIFO, S_IFCHR, ...; 0: nothing there
  ino_t inode = 0;
  dev_t device = 0;
  bool operator==(const FileKind&) const = default;
};

inline FileKind file_kind(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<mode_t>(st.st_mode & S_IFMT), st.st_ino, st.st_rdev};
}

// "<name>.not-a-file-<ms>" beside `name`, where a save moved what was no file.
inline std::optional<std::filesystem::path> set_aside_of(const std::filesystem::path& name) {
  const std::string prefix = name.filename().string() + ".not-a-file-";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(name.parent_path(), ec))
    if (e.path().filename().string().starts_with(prefix)) return e.path();
  return std::nullopt;
}

}  // namespace korvane::testing
