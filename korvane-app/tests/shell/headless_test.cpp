// The headless fixture as frame code sees it: input helpers, the frame's key events and native
// windows without a display.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <utility>

#include "testing/gui/headless_gui.h"

namespace korvane::testing {
namespace {

TEST(HeadlessGui, MouseKeysAndTextReachWidgets) {
  HeadlessGui gui;
  int clicks = 0;
  ImVec2 button_at;
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("w");
    if (ImGui::Button("Press")) ++clicks;
    button_at = ImGui::GetItemRectMin();
    ImGui::End();
  };
  gui.run_frame(body);
  gui.run_frame(body);  // a new window is measured in its first frame and shown in the next
  // Four pixels in from the corner taken in the last frame lies inside the button, so the aim does
  // not depend on how wide the label is.
  gui.click(ImVec2(button_at.x + 4, button_at.y + 4), body);
  EXPECT_EQ(clicks, 1);

  std::vector<shell::KeyEvent> seen;
  gui.press(shell::Key::Z, {.ctrl = true});
  // Same key and modifiers, but with the repeat flag set, as a held key sends it. The frame must
  // see both events, in this order.
  gui.key_event({shell::Key::Z, true, true, {.ctrl = true}});
  gui.run_frame([&] {
    auto events = shell::frame_key_events(ImGui::GetCurrentContext());
    // The list holds one frame's events, so they are copied out to be checked after the frame.
    seen.assign(events.begin(), events.end());
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].repeat);
  EXPECT_TRUE(seen[1].repeat);
  gui.run_frame([&] { EXPECT_TRUE(shell::frame_key_events(ImGui::GetCurrentContext()).empty()); });

  char text[32] = "";
  bool focus = true;
  auto field = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("w");
    // Asks for the focus in the first frame only; the text is typed once the field has had a
    // second frame to take it.
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##t", text, sizeof text);
    ImGui::End();
  };
  gui.run_frame(field);
  gui.run_frame(field);
  gui.type_text("BTC \xe2\x82\xbf");
  gui.run_frame(field);
  gui.run_frame(field);
  EXPECT_STREQ(text, "BTC \xe2\x82\xbf");
}

TEST(HeadlessWindows, OpenMoveCloseAsFramesAsk) {
  HeadlessGui main;
  HeadlessWindows windows;
  shell::NativeWindowView seen;
  auto frame = [&](bool show) {
    main.run_frame([&] {
      shell::FrameContext ctx(main.ctx(), shell::FrameContext::Clock::now(), &windows);
      if (show) {
        // The rectangle counts only when the window opens: the second frame passes the same one,
        // yet finds the window where `move` put it.
        seen = ctx.native_window("float-1", "Floating", {40, 50, 300, 200});
        EXPECT_EQ(ImGui::GetCurrentContext(), main.ctx()) << "the caller's context stays current";
        shell::ContextScope scope(seen.gui);
        ImGui::Begin("panel");
        ImGui::End();
      }
    });
    // Comes after the frame's body, when it is known which windows were asked for; one that was
    // not is closed here.
    windows.end_frame();
  };
  frame(true);
  EXPECT_TRUE(seen.created);
  EXPECT_NE(seen.gui, main.ctx());
  EXPECT_EQ(seen.rect, (shell::Rect{40, 50, 300, 200}));
  windows.move("float-1", {400, 300, 320, 240});
  windows.request_close("float-1");
  frame(true);
  EXPECT_FALSE(seen.created);
  EXPECT_EQ(seen.rect, (shell::Rect{400, 300, 320, 240}));
  EXPECT_TRUE(seen.close_requested);
  EXPECT_EQ(windows.title("float-1"), "Floating");
  frame(false);
  EXPECT_FALSE(windows.is_open("float-1"));
}

}  // namespace
}  // namespace korvane::testing
