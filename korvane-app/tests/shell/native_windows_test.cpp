// The shell under a real X display: native windows opened and closed by frames, the shared
// font texture, hooks, key events and pixel read-back.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/shell/shell.h"
#include "testing/display.h"

namespace korvane::shell {
namespace {

// Bright text on a black window: counts the pixels the text lights up inside `area`.
int lit_pixels(const Image& image, Rect area) {
  int lit = 0;
  for (auto y = static_cast<std::uint32_t>(area.y); y < static_cast<std::uint32_t>(area.y + area.height); ++y)
    for (auto x = static_cast<std::uint32_t>(area.x); x < static_cast<std::uint32_t>(area.x + area.width); ++x)
      if (image.pixel(x, y)[0] > 128) ++lit;
  return lit;
}

void draw_text(const char* text) {
  ImGui::GetBackgroundDrawList()->AddText(nullptr, 26.0f, ImVec2(10, 10), IM_COL32(255, 255, 255, 255), text);
  // Filled shapes sample the atlas's white texel.
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(400, 250), ImVec2(440, 290), IM_COL32(255, 255, 255, 255));
}

struct Probe final : Application {
  bool second = false;
  Rect second_at{60, 60, 320, 200};
  NativeWindowView last_second;
  std::vector<std::string> log;
  std::vector<ImGuiContext*> set_up;
  std::vector<KeyEvent> keys;
  Image main_pixels, second_pixels;
  ImVec2 mouse_pos;
  bool mouse_down = false;

  void setup_context(ImGuiContext* gui) override { set_up.push_back(gui); }
  void update(FrameContext& frame) override {
    log.push_back("update");
    draw_text("MAIN");
    keys.assign(frame.key_events().begin(), frame.key_events().end());
    mouse_pos = ImGui::GetIO().MousePos;
    mouse_down = ImGui::GetIO().MouseDown[0];
    frame.read_back("", [this](const Image& i) { main_pixels = i; });
    if (second) {
      last_second = frame.native_window("second", "Second window", second_at);
      ContextScope scope(last_second.gui);
      draw_text("SECOND");
      frame.read_back("second", [this](const Image& i) { second_pixels = i; });
    }
  }
  void before_render(RenderContext& render) override {
    log.push_back("render");
    EXPECT_NE(render.gpu.gl_context, nullptr);
  }
  bool persist_gui_memory() const override { return false; }
};

class NativeWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    WindowOptions options;
    options.title = "Shell test";
    options.inner_size = {480, 320};
    auto opened = Shell::open("korvane-shell-test", options);
    ASSERT_TRUE(opened) << opened.error();
    shell_ = std::move(*opened);
    auto probe = std::make_unique<Probe>();
    probe_ = probe.get();
    shell_->adopt(std::move(probe));
  }

  // The SDL window of a title (ids are handed out from 1).
  static SDL_Window* window_titled(std::string_view title) {
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id); w != nullptr && title == SDL_GetWindowTitle(w)) return w;
    return nullptr;
  }

  std::unique_ptr<Shell> shell_;
  Probe* probe_ = nullptr;
};

TEST_F(NativeWindows, ClosingASecondWindowKeepsTheMainWindowText) {
  const Rect text{10, 10, 90, 30};
  ASSERT_TRUE(shell_->step());
  int before = lit_pixels(probe_->main_pixels, text);
  EXPECT_GT(before, 20) << "the main window draws no text";

  probe_->second = true;
  ASSERT_TRUE(shell_->step());
  ASSERT_TRUE(shell_->step());
  EXPECT_EQ(shell_->window_count(), 2u);
  EXPECT_GT(lit_pixels(probe_->second_pixels, {10, 10, 120, 30}), 20) << "the second window draws no text";
  EXPECT_EQ(lit_pixels(probe_->main_pixels, text), before);

  probe_->second = false;
  ASSERT_TRUE(shell_->step());
  EXPECT_EQ(shell_->window_count(), 1u);
  ASSERT_TRUE(shell_->step());
  EXPECT_EQ(lit_pixels(probe_->main_pixels, text), before) << "the main window lost its text";
}

// The atlas goes up as coverage only: white text stays white (grey at its edges), nothing
// around the glyphs is filled, filled shapes are white, and so after the atlas is rebuilt.
TEST_F(NativeWindows, FontTextureDrawsWhiteCoverage) {
  auto count = [this](Rect area) {
    int grey = 0, tinted = 0;
    for (auto y = static_cast<std::uint32_t>(area.y); y < static_cast<std::uint32_t>(area.y + area.height); ++y)
      for (auto x = static_cast<std::uint32_t>(area.x); x < static_cast<std::uint32_t>(area.x + area.width); ++x) {
        auto p = probe_->main_pixels.pixel(x, y);
        if (p[0] > 64 || p[1] > 64 || p[2] > 64) {
          const bool same = std::abs(p[0] - p[1]) <= 2 && std::abs(p[0] - p[2]) <= 2;
          ++(same ? grey : tinted);
        }
      }
    return std::pair{grey, tinted};
  };
  const Rect text{10, 10, 90, 30}, beside{10, 60, 300, 100};
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(shell_->step());
    auto [grey, tinted] = count(text);
    EXPECT_GT(grey, 20) << "round " << round;
    EXPECT_EQ(tinted, 0) << "round " << round;
    EXPECT_EQ(count(beside), (std::pair{0, 0})) << "round " << round;
    EXPECT_EQ(count({402, 252, 36, 36}), (std::pair{36 * 36, 0})) << "round " << round;
    // A larger default face: other glyph places in a new atlas.
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    fonts->Clear();
    ImFontConfig config;
    config.SizePixels = 26.0f;
    fonts->AddFontDefault(&config);
    fonts->Build();
  }
}

TEST_F(NativeWindows, EveryContextIsSetUpAndRenderFollowsUpdate) {
  probe_->second = true;
  ASSERT_TRUE(shell_->step());
  EXPECT_TRUE(probe_->last_second.created);
  ASSERT_NE(probe_->last_second.gui, nullptr);
  ASSERT_TRUE(shell_->step());
  EXPECT_FALSE(probe_->last_second.created);
  ASSERT_EQ(probe_->set_up.size(), 2u);
  EXPECT_NE(probe_->set_up[0], probe_->set_up[1]);
  EXPECT_EQ(probe_->set_up[1], probe_->last_second.gui);
  EXPECT_EQ(probe_->log, (std::vector<std::string>{"update", "render", "update", "render"}));
  // A second opening of the same key is a new window with a new set-up.
  probe_->second = false;
  ASSERT_TRUE(shell_->step());
  probe_->second = true;
  ASSERT_TRUE(shell_->step());
  EXPECT_TRUE(probe_->last_second.created);
  EXPECT_EQ(probe_->set_up.size(), 3u);
}

TEST_F(NativeWindows, ReportsRectanglesAndCloseRequests) {
  probe_->second = true;
  probe_->second_at = {100000, 100000, 300, 200};  // on no display: brought back onto one
  ASSERT_TRUE(shell_->step());
  SDL_Rect screen;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
  Rect r = probe_->last_second.rect;
  EXPECT_EQ(r.width, 300);
  EXPECT_EQ(r.height, 200);
  EXPECT_GE(r.x, screen.x);
  EXPECT_LE(r.x + r.width, screen.x + screen.w);
  EXPECT_LE(r.y + r.height, screen.y + screen.h);
  EXPECT_FALSE(probe_->last_second.close_requested);

  SDL_Window* second = window_titled("Second window");
  ASSERT_NE(second, nullptr);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(second);
  SDL_PushEvent(&close);
  ASSERT_TRUE(shell_->step()) << "closing a further window ends the run";
  EXPECT_TRUE(probe_->last_second.close_requested);
  ASSERT_TRUE(shell_->step());
  EXPECT_FALSE(probe_->last_second.close_requested) << "reported once";
  EXPECT_EQ(shell_->window_count(), 2u) << "the frame decides when it closes";

  close.window.windowID = SDL_GetWindowID(window_titled("Shell test"));
  SDL_PushEvent(&close);
  EXPECT_FALSE(shell_->step()) << "closing the main window ends the run";
}

TEST_F(NativeWindows, KeyEventsKeepOrderRepeatsAndModifiers) {
  ASSERT_TRUE(shell_->step());
  Uint32 main_id = SDL_GetWindowID(window_titled("Shell test"));
  auto push = [&](Uint32 type, SDL_Keycode sym, Uint16 mod, bool repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.windowID = main_id;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  push(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL, false);  // a modifier alone gives no event
  push(SDL_KEYDOWN, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, false);
  push(SDL_KEYDOWN, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, true);
  push(SDL_KEYUP, SDLK_z, KMOD_LCTRL, false);
  push(SDL_KEYDOWN, SDLK_F11, KMOD_NONE, false);
  push(SDL_KEYDOWN, SDLK_KP_5, KMOD_NONE, false);
  push(SDL_KEYDOWN, SDLK_INSERT, KMOD_LALT, false);
  ASSERT_TRUE(shell_->step());
  KeyMods ctrl_shift{.ctrl = true, .shift = true};
  std::vector<KeyEvent> want = {
      {Key::Z, true, false, ctrl_shift}, {Key::Z, true, true, ctrl_shift}, {Key::Z, false, false, {.ctrl = true}},
      {Key::F11, true, false, {}},       {Key::Num5, true, false, {}},     {Key::Insert, true, false, {.alt = true}},
  };
  EXPECT_EQ(probe_->keys, want);
  ASSERT_TRUE(shell_->step());
  EXPECT_TRUE(probe_->keys.empty()) << "the list holds one frame's events";
}

// A press and several moves with the button held: the frame's pointer is where the window's own
// motion events put it, not the desktop-wide position a virtual display moves only on clicks.
TEST_F(NativeWindows, ADragFollowsTheWindowsMotionEvents) {
  ASSERT_TRUE(shell_->step());
  SDL_Window* main = window_titled("Shell test");
  const Uint32 main_id = SDL_GetWindowID(main);
  auto button = [&](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.windowID = main_id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  };
  auto move = [&](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = main_id;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  };
  // The display is shared with other programs: their windows opening and closing over this one
  // make it report the real pointer (a crossing) at any moment, which a pushed drag cannot stop.
  // A drag that met one is tried again; without the window's own motion events no try can pass.
  ImVec2 seen;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // The display's own pointer rests inside the window, away from the drag, where the
    // desktop-wide position would put it.
    SDL_WarpMouseInWindow(main, 5, 5);
    ASSERT_TRUE(shell_->step());
    button(SDL_MOUSEBUTTONDOWN, 100, 100);
    for (int i = 1; i <= 4; ++i) move(100 + 30 * i, 100 + 15 * i);
    ASSERT_TRUE(shell_->step());
    ASSERT_TRUE(probe_->mouse_down);
    seen = probe_->mouse_pos;
    // Later frames are left unchecked: once the window captures the pointer, the display reports
    // the real pointer as well, at a moment a loaded machine decides.
    button(SDL_MOUSEBUTTONUP, 220, 160);
    ASSERT_TRUE(shell_->step());
    if (seen.x == 220.0f && seen.y == 160.0f) break;
  }
  EXPECT_EQ(seen.x, 220.0f);
  EXPECT_EQ(seen.y, 160.0f);
}

// The program's way in ends its process in `ended`: by then the application must have saved,
// ended and been destroyed, and the GUI memory that closing the windows would write must be on
// the disk.
TEST(ShellRun, EndedFindsTheApplicationGoneAndTheGuiMemoryWritten) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("korvane-shell-run-" + std::to_string(::getpid()));
  const char* old_data = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> kept_data = old_data ? std::optional<std::string>(old_data) : std::nullopt;
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);

  struct Steps {
    bool saved = false, exited = false, destroyed = false;
  } steps;
  struct Quitter final : Application {
    Steps* steps;
    explicit Quitter(Steps* s) : steps(s) {}
    ~Quitter() override { steps->destroyed = true; }
    void update(FrameContext&) override {
      ImGui::Begin("Remembered window");
      ImGui::End();
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    void save() override { steps->saved = true; }
    void on_exit() override { steps->exited = steps->saved; }
  };

  bool ended = false;
  std::string memory;
  WindowOptions options;
  options.title = "Shell run test";
  options.inner_size = {320, 240};
  auto ran = run(
      "korvane-shell-run-test", options,
      [&steps](CreationContext&) -> std::unique_ptr<Application> { return std::make_unique<Quitter>(&steps); },
      [&] {
        ended = true;
        EXPECT_TRUE(steps.exited) << "saved, then on_exit";
        EXPECT_TRUE(steps.destroyed);
        std::ifstream in(data / "korvane-shell-run-test" / "imgui.ini");
        memory.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      });
  if (kept_data)
    ::setenv("XDG_DATA_HOME", kept_data->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(data);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(ended);
  EXPECT_NE(memory.find("[Window][Remembered window]"), std::string::npos) << memory;
}

}  // namespace
}  // namespace korvane::shell
