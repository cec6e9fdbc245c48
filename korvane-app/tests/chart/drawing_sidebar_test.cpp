// The drawing sidebar headless: category flyouts toggle from their buttons, undo and the
// object tree button act on the chart.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/chart/drawing_tools/sidebar.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::drawing_tools {
namespace {

struct SidebarFixture {
  testing::HeadlessGui gui{ImVec2(900, 700)};
  ui::ThemeColors theme = ui::default_theme();
  ChartWindowState w;

  void body() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 700));
    ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration);
    drawing_sidebar({0, 0, 40, 700}, w, 7, theme);
    ImGui::End();
  }
  void click(float y) {
    gui.click(ImVec2(20, y), [&] { body(); });
    gui.run_frame([&] { body(); });
  }
  int open_popups() const { return GImGui->OpenPopupStack.Size; }
};

TEST(DrawingSidebar, ButtonSizesFollowTheColumnHeight) {
  EXPECT_EQ(sidebar_button_size(444), 22);
  EXPECT_EQ(sidebar_button_size(600), 30);
  EXPECT_EQ(sidebar_button_size(700), 32);
  // Every tool stands in exactly one category.
  std::vector<int> seen(drawing::kToolCount, 0);
  for (const DrawingCategory& c : drawing_categories())
    for (drawing::DrawingTool t : c.tools) ++seen[t];
  for (int t = 1; t < drawing::kToolCount; ++t) EXPECT_EQ(seen[t], 1) << t;
}

TEST(DrawingSidebar, FlyoutTogglesUndoAndObjectTree) {
  SidebarFixture f;
  f.gui.mouse_move(ImVec2(400, 400));
  for (int i = 0; i < 3; ++i) f.gui.run_frame([&] { f.body(); });  // the window exists and is hovered
  // 700 points tall: buttons of 32; Lines is the first category, at 44..76.
  f.click(60);
  EXPECT_EQ(f.open_popups(), 1);
  f.click(60);
  EXPECT_EQ(f.open_popups(), 0);

  f.w.drawings.shapes.push_back(drawing::HorizontalLine{drawing::ShapeId::v4(), 1, {}});
  drawing::push_drawing_undo(f.w.drawings);
  f.w.drawings.shapes.push_back(drawing::HorizontalLine{drawing::ShapeId::v4(), 2, {}});
  // Undo sits after the fourteen categories and five separators: 532..564.
  f.click(548);
  EXPECT_EQ(f.w.drawings.shapes.size(), 1u);
  f.click(612);
  EXPECT_TRUE(f.w.drawing_ui.object_tree_open);
}

// The active tool's button fades to accent at alpha 22, converted, and the result is taken as a
// straight colour and converted once more: in the default theme (accent 4C8EF0) the toolkit is
// handed (23, 81, 220) at alpha 22, a faint blue, not white.
TEST(DrawingSidebar, TheActiveButtonFadesToTheConvertedAccent) {
  SidebarFixture f;
  f.gui.mouse_move(ImVec2(400, 400));
  for (int i = 0; i < 30; ++i) f.gui.run_frame([&] { f.body(); });  // the select tool's fade is complete
  const ImDrawList& list = *ImGui::FindWindowByName("chart")->DrawList;
  const auto fills = korvane::testing::filled_boxes(list, IM_COL32(23, 81, 220, 22));
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_NEAR(fills[0].w - fills[0].y, 32.0f, 1.5f);
  // Its bar in accent at full alpha, at the button's left edge.
  const auto bars = korvane::testing::filled_boxes(list, ui::im(f.theme.accent));
  ASSERT_FALSE(bars.empty());
  EXPECT_NEAR(bars[0].x, fills[0].x + 1.0f, 1.0f);
}

// An open flyout casts its shadow on the chart below it: moved (4, 8), widening over 24 points.
TEST(DrawingSidebar, FlyoutCastsItsShadowOnTheChart) {
  SidebarFixture f;
  f.gui.mouse_move(ImVec2(400, 400));
  for (int i = 0; i < 3; ++i) f.gui.run_frame([&] { f.body(); });
  f.click(60);
  ASSERT_EQ(f.open_popups(), 1);
  const ImGuiWindow* popup = GImGui->OpenPopupStack[0].Window;
  ASSERT_NE(popup, nullptr);
  const ImU32 layer = ui::im(kit::fade(ui::Color{0, 0, 0, 140}, 0.2f));
  float widest = 0;
  for (const ImDrawVert& v : ImGui::FindWindowByName("chart")->DrawList->VtxBuffer)
    if (v.col == layer) widest = std::max(widest, v.pos.x - (popup->Pos.x + popup->Size.x));
  // The outermost layer reaches 4 + 4/5 of 24 points past the popup's right edge.
  EXPECT_NEAR(widest, 4.0f + 19.2f, 1.5f);
}

}  // namespace
}  // namespace korvane::chart::drawing_tools
