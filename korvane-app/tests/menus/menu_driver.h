#pragma once
// Drives menus headless: every frame records where each entry was drawn (by label), and a
// click presses and releases the mouse over an entry, gathering what the frames returned.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "korvane-app/menus/menu_bar.h"
#include "testing/gui/headless_gui.h"

namespace korvane::menus::test {

struct Rect4 {
  float x0, y0, x1, y1;
  ImVec2 centre() const { return ImVec2((x0 + x1) * 0.5f, (y0 + y1) * 0.5f); }
};

class MenuDriver {
 public:
  explicit MenuDriver(ImVec2 size = ImVec2(1280, 800)) : gui(size) {}
  ~MenuDriver() { set_item_observer({}); }

  // One frame of `body`; entries drawn in it replace the ones seen before.
  void frame(const std::function<void()>& body) {
    seen.clear();
    set_item_observer([this](std::string_view label, float x0, float y0, float x1, float y1) {
      seen[std::string(label)] = {x0, y0, x1, y1};
    });
    gui.run_frame(body);
    set_item_observer({});
  }
  bool has(const std::string& label) const { return seen.contains(label); }
  // Press and release over `label` (as seen in the last frame), one frame each.
  void click(const std::string& label, const std::function<void()>& body) {
    ASSERT_TRUE(has(label)) << "no entry " << label;
    gui.mouse_move(seen.at(label).centre());
    gui.mouse_button(0, true);
    frame(body);
    gui.mouse_button(0, false);
    frame(body);
    frame(body);
  }

  testing::HeadlessGui gui;
  std::map<std::string, Rect4> seen;
};

// A private roaming folder for the test's files.
class ConfigDir {
 public:
  ConfigDir() {
    dir_ = std::filesystem::temp_directory_path() /
           ("korvane-menus-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  ~ConfigDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path korvane() const { return dir_ / "korvane"; }
  const std::filesystem::path& path() const { return dir_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
};

}  // namespace korvane::menus::test
