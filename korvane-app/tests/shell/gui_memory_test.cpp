// The GUI toolkit's memory of window places kept in a file by the kit: read back into a new
// context, written when the toolkit asks and not before, and a FIFO or a device in the file's
// place neither holding the start nor taking a byte.
#include "korvane-app/shell/gui_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-core/kit/atomic_file.h"
#include "testing/file_kind.h"
#include "testing/gui/headless_gui.h"

namespace korvane::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWindow = "Kept window";

// A frame that shows the window (placed at `pos` when given) and gives the shell's save its turn.
ImVec2 show_window(testing::HeadlessGui& gui, const fs::path& path, const ImVec2* pos = nullptr) {
  ImVec2 at;
  gui.run_frame([&] {
    save_gui_memory_when_wanted(path);
    if (pos != nullptr) ImGui::SetNextWindowPos(*pos);
    ImGui::Begin(kWindow);
    at = ImGui::GetWindowPos();
    ImGui::End();
  });
  return at;
}

TEST(GuiMemory, WrittenWhenTheToolkitAsksAndReadBack) {
  const fs::path dir = fs::temp_directory_path() / ("korvane_gui_memory_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "imgui.ini";
  const ImVec2 place(123, 45);
  {
    testing::HeadlessGui gui;
    load_gui_memory(path);  // nothing there yet
    // Frames of 1/60 s: the change is written once the toolkit's rate has run out after it.
    ImGui::GetIO().IniSavingRate = 0.1f;
    show_window(gui, path, &place);
    ImGui::MarkIniSettingsDirty();
    for (int frame = 0; frame < 3; ++frame) show_window(gui, path);
    EXPECT_FALSE(fs::exists(path)) << "written before the toolkit asked";
    for (int frame = 0; frame < 10; ++frame) show_window(gui, path);
    EXPECT_NE(kit::read_file_bytes(path).value_or("").find("[Window][Kept window]\nPos=123,45"), std::string::npos);
  }
  testing::HeadlessGui gui;
  load_gui_memory(path);
  const ImVec2 back = show_window(gui, path);
  EXPECT_EQ(back.x, place.x);
  EXPECT_EQ(back.y, place.y);
  fs::remove_all(dir);
}

// Each made by the test in the file's place: the start reads nothing from it, the save puts a
// file of its own under the name, and what was there keeps its kind and inode with no byte
// written into it (a FIFO's waiting reader gets none).
TEST(GuiMemory, WhatIsNoFileIsNeitherReadNorWrittenInto) {
  const fs::path dir = fs::temp_directory_path() / ("korvane_gui_memory_nofile_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    const char* what;
    fs::path end;  // what the name links to; empty: the name is a FIFO itself
  };
  const Case cases[] = {{"a FIFO", {}},
                        {"a link to a FIFO with a reader", fifo},
                        {"a link to /dev/zero", "/dev/zero"},
                        {"a link to /dev/null", "/dev/null"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const fs::path path = dir / ("imgui-" + std::to_string(i) + ".ini");
    if (c.end.empty())
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      fs::create_symlink(c.end, path);
    const testing::FileKind before = testing::file_kind(path);
    testing::HeadlessGui gui;
    auto loaded = std::async(std::launch::async, [&] { load_gui_memory(path); });
    if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      ADD_FAILURE() << "the read waited on the file";
      loaded.wait();
      if (writer >= 0) ::close(writer);
    }
    const ImVec2 place(77, 88);
    show_window(gui, path, &place);
    auto saved = std::async(std::launch::async, [&] { return save_gui_memory(path); });
    ASSERT_EQ(saved.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the save waited on the file";
    EXPECT_TRUE(saved.get());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_NE(kit::read_file_bytes(path).value_or("").find("Pos=77,88"), std::string::npos);
    // The name that was there went aside; what it named is as it was.
    const auto aside = testing::set_aside_of(path);
    ASSERT_TRUE(aside);
    EXPECT_TRUE(testing::file_kind(*aside) == before);
  }
  char got[8];
  EXPECT_LE(::read(reader, got, sizeof got), 0) << "bytes were written into the FIFO";
  ::close(reader);
  fs::remove_all(dir);
}

// A file past the read's bound is refused, then kept aside unread rather than replaced by the
// next save; starts that meet one each time keep no more than a few.
TEST(GuiMemory, FilePastItsBoundIsSetAsideNotReplaced) {
  const fs::path dir = fs::temp_directory_path() / ("korvane_gui_memory_big_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "imgui.ini";
  const std::uintmax_t past = (8u << 20) + 1;
  const auto copies = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("imgui.ini.oversized-")) found.push_back(e.path());
    return found;
  };
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE(start);
    { std::ofstream(path) << "[Window][Kept window]\nPos=10,20\n"; }
    fs::resize_file(path, past);  // sparse: nothing of it is written
    testing::HeadlessGui gui;
    load_gui_memory(path);
    EXPECT_FALSE(fs::exists(path));
    const ImVec2 place(31, 41);
    show_window(gui, path, &place);
    ASSERT_TRUE(save_gui_memory(path));
    EXPECT_NE(kit::read_file_bytes(path).value_or("").find("Pos=31,41"), std::string::npos);
    const auto aside = copies();
    ASSERT_EQ(aside.size(), std::min<std::size_t>(start + 1, kit::kSetAsideCopies));
    for (const fs::path& copy : aside) EXPECT_EQ(fs::file_size(copy), past);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::shell
