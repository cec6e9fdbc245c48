#pragma once
// A headless GUI context for tests: the terminal's fonts in one atlas built once per test
// process and shared by every context, no window, frames run straight through, and input set
// the way the shell sets it (mouse, held keys, the frame's key events, typed text).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "korvane-app/shell/keys.h"
#include "korvane-app/shell/shell.h"

namespace korvane::testing {

// The atlas of the terminal's faces at every size they are used (texture id 1: no GPU here).
ImFontAtlas* shared_font_atlas();
// The folder the tests keep the baked atlas in, read back by every later test process (each
// test is a process of its own, and rasterising every face costs more than most tests): a
// folder of the build tree beside the test program.
std::string test_font_cache_dir();

class HeadlessGui {
 public:
  explicit HeadlessGui(ImVec2 display_size = ImVec2(800, 600));
  ~HeadlessGui();
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  ImGuiContext* ctx() const { return ctx_; }

  // Runs one frame with `body` between NewFrame and Render, in no window.
  template <class F>
  void run_frame(F&& body) {
    begin_frame();
    body();
    end_frame();
  }
  // Runs one frame with `body` inside a window "test" that fills the display; `body` gets the
  // window's draw list.
  template <class F>
  void frame(F&& body) {
    run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("test");
      body(ImGui::GetWindowDrawList());
      ImGui::End();
    });
  }
  // A click at `pos`: one frame with the button down, one with it released (widgets report
  // the click on the second); `body` is drawn in both.
  template <class F>
  void click(ImVec2 pos, F&& body, int button = 0) {
    mouse_move(pos);
    mouse_button(button, true);
    run_frame(body);
    mouse_button(button, false);
    run_frame(body);
  }

  // Input for the following frames.
  void mouse_move(ImVec2 pos);
  void mouse_button(int button, bool down);
  void mouse_wheel(float vertical);
  // A named key held down or let go.
  void key(ImGuiKey key, bool down);
  void modifiers(shell::KeyMods mods);
  // A key event for the next frame's list; a press holds its modifiers for that frame.
  void key_event(shell::KeyEvent event);
  // A press of `key` for the next frame: down, not a repeat.
  void press(shell::Key key, shell::KeyMods mods = {}) { key_event({key, true, false, mods}); }
  void type_text(std::string_view utf8);

  // The two halves of run_frame, for frames that other code begins and ends.
  void begin_frame();
  void end_frame();

 private:
  ImGuiContext* ctx_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  std::vector<shell::KeyEvent> pending_keys_;
  bool mods_for_one_frame_ = false;
};

// A glyph drawn in the last rendered frame of the current context: which character, the face
// (family and baked size) that drew it, the size it was drawn at and the top-left corner of its
// quad.
struct DrawnGlyph {
  ImWchar code = 0;
  const ImFont* font = nullptr;
  float size = 0;
  ImVec2 pos;
};
// Every glyph quad of the draw data, found by its texture corner in the atlas.
std::vector<DrawnGlyph> drawn_glyphs();
// The drawn characters (ASCII only, blanks draw nothing) by the size they were drawn at, to the
// nearest half point, in drawing order.
std::map<float, std::string> drawn_text_by_size();

// The boxes of `list` filled with `fill`: one per unbroken run of vertices of its colour, each
// spanning the run's opaque vertices (a half point in from the edge of an anti-aliased fill).
std::vector<ImVec4> filled_boxes(const ImDrawList& list, ImU32 fill);

// Native windows without a display, for frame code that opens floating windows: each key gets
// a HeadlessGui whose frame begins when a frame first asks for it. Pass it as the host of a
// FrameContext; call end_frame() after the frame to render the windows asked for and close the
// others. Tests move windows and ask to close them as the user would.
class HeadlessWindows final : public shell::FrameHost {
 public:
  explicit HeadlessWindows(shell::Rect main = {0, 0, 800, 600}) : main_(main) {}

  shell::NativeWindowView native_window(std::string_view key, std::string_view title, shell::Rect initial,
                                        const shell::NativeWindowOptions& options) override;
  shell::Rect main_window_rect() const override { return main_; }
  void read_back(std::string_view, std::function<void(const shell::Image&)>) override {}
  std::optional<bool> main_window_focused() const override { return main_focused; }
  // What main_window_focused() reports (none: the host cannot tell).
  std::optional<bool> main_focused;

  void end_frame();
  // What the user does to a window; seen by the next frame that asks for it.
  void move(std::string_view key, shell::Rect rect);
  void request_close(std::string_view key);

  bool is_open(std::string_view key) const { return windows_.contains(std::string(key)); }
  std::size_t count() const { return windows_.size(); }
  const std::string& title(std::string_view key) const { return windows_.at(std::string(key)).title; }
  // What the window was opened with.
  const shell::NativeWindowOptions& options(std::string_view key) const {
    return windows_.at(std::string(key)).options;
  }

 private:
  struct Window {
    std::unique_ptr<HeadlessGui> gui;
    std::string title;
    shell::NativeWindowOptions options;
    shell::Rect rect;
    bool close_pending = false;
    bool wanted = false;
  };
  shell::Rect main_;
  std::map<std::string, Window, std::less<>> windows_;
};

}  // namespace korvane::testing
