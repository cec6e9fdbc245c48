/*
 * Gives a test a folder of its own for as long as the object lives, and reads or writes whole
 * files as exact bytes.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvane::state::testing {

class TempDir {
 public:
  TempDir() {
    static int n = 0;
    // The process id separates runs, the counter separates folders within one, and the clock
    // covers a reused id.
    path_ = std::filesystem::temp_directory_path() /
            ("korvane-state-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
inline void spit(const std::filesystem::path& p, std::string_view text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace korvane::state::testing
