// Starts the real program under the X display of the test run, waits until its window shows
// a drawn frame, then asks it to quit the way a desktop session does (SIGTERM).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string run_capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

std::uint32_t be32(const std::string& d, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Distinct pixel values in an XWD dump (stops counting at `limit`); -1 when it is not a dump.
int distinct_colours(const std::string& xwd, int limit) {
  if (xwd.size() < 100) return -1;
  std::uint32_t header_size = be32(xwd, 0), width = be32(xwd, 16), height = be32(xwd, 20);
  std::uint32_t bpp = be32(xwd, 44), bytes_per_line = be32(xwd, 48), ncolors = be32(xwd, 76);
  std::size_t data = header_size + std::size_t{ncolors} * 12;
  if (bpp % 8 != 0 || bpp == 0 || xwd.size() < data + std::size_t{bytes_per_line} * height) return -1;
  std::set<std::string> seen;
  for (std::uint32_t y = 0; y < height; y += 2) {
    for (std::uint32_t x = 0; x < width; ++x) {
      seen.insert(xwd.substr(data + std::size_t{y} * bytes_per_line + std::size_t{x} * (bpp / 8), bpp / 8));
      if (static_cast<int>(seen.size()) >= limit) return limit;
    }
  }
  return static_cast<int>(seen.size());
}

TEST(Smoke, WindowDrawsAndClosesOnTerminate) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  // The program sits next to this test executable in the build tree.
  const char* bin_dir = std::getenv("KORVANE_BINARY_DIR");
  fs::path binary = bin_dir != nullptr ? fs::path(bin_dir) / "korvane-app" / "korvane"
                                       : fs::read_symlink("/proc/self/exe").parent_path() / "korvane";
  ASSERT_TRUE(fs::exists(binary)) << binary;
  for (const char* tool : {"xdotool", "xwd"})
    ASSERT_FALSE(run_capture(std::string("command -v ") + tool).empty()) << tool << " is not installed";

  // A private data folder keeps the run's panic log and GUI memory out of the user's.
  fs::path home = fs::path(::testing::TempDir()) / ("korvane_smoke_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    if (kv.starts_with("XDG_DATA_HOME=") || kv.starts_with("KORVANE_SENTRY_DSN=")) continue;
    env_strings.emplace_back(kv);
  }
  env_strings.push_back("XDG_DATA_HOME=" + home.string());
  env_strings.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = binary.string();
  char* argv[] = {path.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string window;
  int colours = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended early, status " << status;
    if (window.empty()) {
      std::string ids = run_capture("xdotool search --onlyvisible --name '^Korvane Terminal$' 2>/dev/null");
      if (auto nl = ids.find('\n'); nl != std::string::npos && nl > 0) window = ids.substr(0, nl);
    }
    if (!window.empty()) {
      colours = distinct_colours(run_capture("xwd -silent -id " + window + " 2>/dev/null"), 2);
      if (colours >= 2) break;
    }
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_FALSE(window.empty()) << "no window titled Korvane Terminal";
  EXPECT_GE(colours, 2) << "the window shows one flat colour";

  ::kill(pid, SIGTERM);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 150 && done == 0; ++i) {
    done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(100ms);
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the program did not end after SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(home / "Korvane" / "panic.log"));
  fs::remove_all(home);
}

}  // namespace
