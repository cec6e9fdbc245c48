#pragma once
// An App built offline (no network tasks, relay off, manual clock, private config folder)
// and a headless ImGui context to run frames in.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_update.h"
#include "korvane-app/menus/menu_bar.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"
#include "testing/wait.h"

namespace korvane::app::testing {

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a '/': one folder, so the whole of it goes at the end.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    root_ = std::filesystem::path(::testing::TempDir()) / ("korvane_app_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(config_dir() / "korvane");
    ::setenv("XDG_CONFIG_HOME", config_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    clock_ = std::make_shared<kit::ManualClock>();
  }

  void TearDown() override {
    stop_gui();
    app_.reset();
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path config_dir() const { return root_ / "config"; }
  std::filesystem::path data_folder() const { return config_dir() / "korvane"; }

  AppDeps offline_deps() {
    AppDeps d;
    d.runtime = std::make_unique<net::Runtime>(1, 1);
    d.feeds = std::make_shared<feed::FeedRegistry>(feed::feed_registry_new("binance"));
    d.clock = clock_;
    d.data_folder = data_folder();
    d.start_network_tasks = false;
    // Past the sign-in gate without a backend: the offline session.
    d.load_session = [] { return std::optional<auth::AuthSession>(auth::offline_session()); };
    d.backend_client = [] { return std::optional<auth::AuthClient>(); };
    return d;
  }

  App& make_app() {
    app_ = std::make_unique<App>(offline_deps());
    return *app_;
  }

  void start_gui() { gui_ = std::make_unique<korvane::testing::HeadlessGui>(ImVec2(1600, 900)); }
  void stop_gui() { gui_.reset(); }

  // One frame of the update; the manual clock moves by `step` first.
  FrameContext run_frame(std::chrono::milliseconds step = std::chrono::milliseconds(16)) {
    clock_->advance(step);
    FrameContext frame(gui_->ctx(), clock_->now_mono());
    gui_->run_frame([&] { app_update(*app_, frame); });
    return frame;
  }

  // Frames of `step` on the manual clock, a little real time apart (for the network tasks),
  // until `done` holds; the bound only catches a hang.
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds step = std::chrono::milliseconds(16)) {
    for (const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
         std::chrono::steady_clock::now() < end;) {
      run_frame(step);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::filesystem::path root_;
  std::shared_ptr<kit::ManualClock> clock_;
  std::unique_ptr<App> app_;
  std::unique_ptr<korvane::testing::HeadlessGui> gui_;
};

// An App with its menus' item places noted every frame, clicked as the user would; no tour,
// which would cover the menus.
class MenuFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    std::ofstream(config_dir() / "korvane" / "onboarding.json") << R"({"seen": true, "current": "Done"})";
  }
  void TearDown() override {
    menus::set_item_observer({});
    AppFixture::TearDown();
  }
  void frame() {
    seen_.clear();
    menus::set_item_observer([this](std::string_view label, float x0, float y0, float x1, float y1) {
      seen_[std::string(label)] = ImVec2((x0 + x1) * 0.5f, (y0 + y1) * 0.5f);
    });
    run_frame();
  }
  void click_at(ImVec2 at) {
    gui_->mouse_move(at);
    gui_->mouse_button(0, true);
    frame();
    gui_->mouse_button(0, false);
    frame();
    frame();
  }
  void click(const std::string& label) {
    ASSERT_TRUE(seen_.contains(label)) << label;
    click_at(seen_.at(label));
  }
  void choose(const std::string& menu, const std::string& label) {
    frame();
    click(menu);
    click(label);
  }
  std::map<std::string, ImVec2> seen_;
};

}  // namespace korvane::app::testing
