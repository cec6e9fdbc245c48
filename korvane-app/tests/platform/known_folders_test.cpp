// The downloads folder from the desktop's folders file, and nothing there that is no file (a
// FIFO, a device without end) holding or flooding the lookup.
#include "korvane-app/platform/known_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "korvane-core/kit/atomic_file.h"
#include "testing/file_kind.h"
#include "testing/scoped_env.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(DownloadsDir, ReadsTheFoldersFileAndNothingThatIsNoFile) {
  const fs::path dir = fs::temp_directory_path() / ("korvane_known_folders_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  testing::ScopedEnv home("HOME", (dir / "home").string());
  testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
  const fs::path file = dir / "config" / "user-dirs.dirs";
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::optional<fs::path> link_to;  // none: a file with the line below
    fs::path expected;
  };
  const Case cases[] = {
      {"file", std::nullopt, dir / "home" / "Dl"},
      {"fifo", dir / "fifo", dir / "home" / "Downloads"},
      {"endless device", fs::path("/dev/zero"), dir / "home" / "Downloads"},
      {"empty device", fs::path("/dev/null"), dir / "home" / "Downloads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (c.link_to)
      fs::create_symlink(*c.link_to, file);
    else
      ASSERT_TRUE(kit::write_file_atomic(file, "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n"));
    // On a thread of its own, left behind should it never end (a device read without end).
    auto done = std::make_shared<std::promise<fs::path>>();
    auto found = done->get_future();
    std::thread([done] { done->set_value(downloads_dir().value_or(fs::path())); }).detach();
    if (found.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      const int writer = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the lookup blocked";
      continue;
    }
    EXPECT_EQ(found.get(), c.expected);
  }
  EXPECT_EQ(testing::file_kind(dir / "fifo").type, S_IFIFO);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::platform
