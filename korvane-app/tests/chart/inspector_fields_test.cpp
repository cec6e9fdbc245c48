// The inspector's fields: the outline follows the field's state (idle, hovered, pressed).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/chart/indicator_menu/menu_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::indicator_menu {
namespace {

TEST(InspectorFields, OutlineFollowsHoverAndPress) {
  korvane::testing::HeadlessGui gui(ImVec2(800, 400));
  const ui::ThemeColors theme = ui::default_theme();
  float value = 2.0f;
  ImRect field;
  auto body = [&](ImDrawList*) {
    InspectorFieldStyle style(theme);
    ImGui::SetNextItemWidth(120.0f);
    ImGui::DragFloat("##v", &value, 0.1f, 0.0f, 10.0f);
    field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  };
  // Corners of a one-point outline in `c` around the field.
  auto outlined = [&](ui::Color c) {
    const ImU32 want = ui::im(c);
    for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer)
      if (v.col == want && std::abs(v.pos.x - field.Min.x) < 1.5f && std::abs(v.pos.y - field.Min.y) < 1.5f)
        return true;
    return false;
  };
  struct Case {
    const char* state;
    bool hover, press;
    ui::Color outline;
  } cases[] = {
      {"idle", false, false, theme.border0},
      {"hovered", true, false, theme.border1},
      {"pressed", true, true, theme.accent},
  };
  gui.frame(body);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    gui.mouse_move(c.hover ? field.GetCenter() : ImVec2(700, 350));
    gui.mouse_button(0, c.press);
    bool seen = false;
    for (int i = 0; i < 2; ++i)
      gui.frame([&](ImDrawList* dl) {
        body(dl);
        seen = outlined(c.outline);
      });
    EXPECT_TRUE(seen);
  }
}

}  // namespace
}  // namespace korvane::chart::indicator_menu
