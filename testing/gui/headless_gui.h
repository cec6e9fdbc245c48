#pragma once
// A headless GUI context for tests: the terminal's fonts in one atlas built once per test
// process and shared by every context, no window, frames run straight through, and input set
// the way the shell sets it (mouse, held keys, the frame's key events, typed text).
#include <string_view>
#include <vector>

#include <imgui.h>

#include "korvane-app/shell/keys.h"

namespace korvane::testing {

// The atlas of the terminal's faces at every size they are used (texture id 1: no GPU here).
ImFontAtlas* shared_font_atlas();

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
  // A key held down or let go; named keys use ImGuiKey values as key indices here.
  void key(ImGuiKey key, bool down);
  void modifiers(shell::KeyMods mods);
  // A key event for the next frame's list (and the modifiers it carries held).
  void key_event(shell::KeyEvent event);
  // A press of `key` for the next frame: down, not a repeat.
  void press(shell::Key key, shell::KeyMods mods = {}) { key_event({key, true, false, mods}); }
  void type_text(std::string_view utf8);

 private:
  void begin_frame();
  void end_frame();

  ImGuiContext* ctx_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  std::vector<shell::KeyEvent> pending_keys_;
};

}  // namespace korvane::testing
