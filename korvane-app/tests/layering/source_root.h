#pragma once
// The repository's source tree for the tests that read its sources: KORVANE_SOURCE_DIR (set by
// ctest), else the first folder above the working one that holds the libraries.
#include <cstdlib>
#include <filesystem>

namespace korvane::layering {

inline std::filesystem::path source_root() {
  namespace fs = std::filesystem;
  if (const char* root = std::getenv("KORVANE_SOURCE_DIR")) return root;
  for (fs::path p = fs::current_path(); !p.empty(); p = p.parent_path()) {
    if (fs::is_directory(p / "korvane-app") && fs::is_directory(p / "korvane-core")) return p;
    if (p == p.parent_path()) break;
  }
  return {};
}

}  // namespace korvane::layering
