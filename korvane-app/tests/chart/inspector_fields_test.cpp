// The inspector's fields: the outline follows the field's state (idle, hovered, pressed).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "korvane-app/chart/indicator_menu/menu_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::indicator_menu {
namespace {

// A ctrl-click at `at` with `body` in the display-filling window "test": it opens a drag field
// for typing.
template <class F>
void ctrl_click(korvane::testing::HeadlessGui& gui, ImVec2 at, F&& body) {
  gui.modifiers({.ctrl = true});
  gui.click(at, [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test");
    body(ImGui::GetWindowDrawList());
    ImGui::End();
  });
  gui.modifiers({});
}

// One drag field in the inspector style; `field` is where the last frame drew it.
struct StyledField {
  korvane::testing::HeadlessGui gui{ImVec2(800, 400)};
  const ui::ThemeColors theme = ui::default_theme();
  float value = 2.0f;
  ImRect field;
  void draw() {
    InspectorFieldStyle style(theme);
    ImGui::SetNextItemWidth(120.0f);
    ImGui::DragFloat("##v", &value, 0.1f, 0.0f, 10.0f);
    field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
};

TEST(InspectorFields, OutlineFollowsHoverAndPress) {
  StyledField f;
  auto& gui = f.gui;
  const ui::ThemeColors& theme = f.theme;
  const ImRect& field = f.field;
  auto body = [&](ImDrawList*) { f.draw(); };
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

// Typing into a field (a ctrl-click selects its whole text): the selection is outlined in the
// accent colour, from the text's start inside the field's padding.
TEST(InspectorFields, TextSelectionIsOutlined) {
  StyledField f;
  auto& gui = f.gui;
  const ui::ThemeColors& theme = f.theme;
  const ImRect& field = f.field;
  auto body = [&](ImDrawList*) { f.draw(); };
  auto outline_corner = [&](ImDrawList* dl) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 at(field.Min.x + pad.x, field.Min.y + pad.y - 1.0f);
    return std::any_of(dl->VtxBuffer.begin(), dl->VtxBuffer.end(), [&](const ImDrawVert& v) {
      return v.col == ui::im(theme.accent) && std::abs(v.pos.x - at.x) < 1.5f && std::abs(v.pos.y - at.y) < 1.5f;
    });
  };
  bool seen = true;
  gui.frame([&](ImDrawList* dl) {
    body(dl);
    seen = outline_corner(dl);
  });
  EXPECT_FALSE(seen) << "nothing is selected before typing";
  ctrl_click(gui, field.GetCenter(), body);
  gui.mouse_move(ImVec2(700, 350));
  for (int i = 0; i < 2; ++i)
    gui.frame([&](ImDrawList* dl) {
      body(dl);
      seen = outline_corner(dl);
    });
  EXPECT_TRUE(seen);
}

// A refused entry puts an error line under the field; the hover outline stays on the field.
TEST(InspectorFields, HoverOutlineStaysOnTheFieldAboveItsErrorLine) {
  korvane::testing::HeadlessGui gui(ImVec2(800, 400));
  const ui::ThemeColors theme = ui::default_theme();
  std::vector<WidgetRect> log;
  set_widget_rect_log(&log);
  std::uint64_t length = 14;
  auto body = [&](ImDrawList*) {
    log.clear();
    indicator_int_row(theme, "Length", "Bars in the window.", length, 1, 500);
  };
  auto rect = [&](std::string_view key) -> std::optional<ImRect> {
    for (const WidgetRect& r : log)
      if (r.key == key) return ImRect(r.min, r.max);
    return std::nullopt;
  };
  gui.frame(body);
  const std::optional<ImRect> field = rect("Length");
  ASSERT_TRUE(field);
  ctrl_click(gui, field->GetCenter(), body);
  gui.frame(body);
  gui.type_text("900");
  gui.frame(body);
  gui.key(ImGuiKey_Enter, true);
  gui.frame(body);
  gui.key(ImGuiKey_Enter, false);
  gui.mouse_move(field->GetCenter());
  std::vector<ImVec2> outline;
  for (int i = 0; i < 2; ++i)
    gui.frame([&](ImDrawList* dl) {
      body(dl);
      outline.clear();
      for (const ImDrawVert& v : dl->VtxBuffer)
        if (v.col == ui::im(theme.border1)) outline.push_back(v.pos);
    });
  set_widget_rect_log(nullptr);
  const std::optional<ImRect> error = rect("error:Length");
  ASSERT_TRUE(error) << "the entry is refused";
  auto corner_at = [&](ImVec2 p) {
    return std::any_of(outline.begin(), outline.end(),
                       [&](ImVec2 v) { return std::abs(v.x - p.x) < 1.5f && std::abs(v.y - p.y) < 1.5f; });
  };
  EXPECT_TRUE(corner_at(field->Min));
  EXPECT_TRUE(corner_at(field->Max));
  EXPECT_FALSE(corner_at(error->Min));
}

// A decimal field shows at most its decimals and no trailing zeros.
TEST(InspectorFields, DecimalFieldsDropTrailingZeros) {
  const ui::ThemeColors theme = ui::default_theme();
  const struct {
    float value;
    const char* shown;
    const char* not_shown;
  } cases[] = {{0.5f, "0.5", "0.50"}, {70.0f, "70", "70."}, {1.25f, "1.25", "1.250"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    korvane::testing::HeadlessGui gui(ImVec2(800, 400));
    float value = c.value;
    gui.frame([&](ImDrawList*) { indicator_drag_row(theme, "Guide", "Level.", value, -100, 100, 0.5, 2); });
    std::string all;
    for (const auto& [size, text] : korvane::testing::drawn_text_by_size()) all += text;
    EXPECT_NE(all.find(c.shown), std::string::npos) << all;
    EXPECT_EQ(all.find(c.not_shown), std::string::npos) << all;
  }
}

}  // namespace
}  // namespace korvane::chart::indicator_menu
