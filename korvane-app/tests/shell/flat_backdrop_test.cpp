// The flat backdrop the clear paints in its place: taken only where the quad would have left
// exactly the clear's pixels.
#include <gtest/gtest.h>

#include <imgui.h>

#include "korvane-app/shell/flat_backdrop.h"

namespace korvane::shell {
namespace {

// Renders one ImGui frame for each case, a lone window with a line of text on it, and hands the
// draw data to take_flat_backdrop. When the fill can stand in for the window, the call returns it
// as four floats and cuts the quad out of the first draw command; otherwise it returns nothing and
// leaves that command alone. The command and the index total are noted before the call, because it
// edits the draw data in place.
struct Case {
  const char* name;
  ImVec2 pos, size;
  ImU32 fill;
  float rounding;
  bool taken;
};

TEST(FlatBackdrop, TakenOnlyForAnOpaqueFlatRectangleOverTheWholeDisplay) {
  // Below a menu bar, 24 + 576 = 600 still reaches the bottom edge, so that row is refused for the
  // uncovered strip at the top.
  const Case cases[] = {
      {"whole display, opaque", {0, 0}, {800, 600}, IM_COL32(8, 13, 20, 255), 0.0f, true},
      {"translucent", {0, 0}, {800, 600}, IM_COL32(8, 13, 20, 200), 0.0f, false},
      {"short of the bottom edge", {0, 0}, {800, 560}, IM_COL32(8, 13, 20, 255), 0.0f, false},
      {"below a menu bar", {0, 24}, {800, 576}, IM_COL32(8, 13, 20, 255), 0.0f, false},
      {"rounded corners", {0, 0}, {800, 600}, IM_COL32(8, 13, 20, 255), 6.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImFontAtlas atlas;
    atlas.Build();
    // Nothing is drawn with this handle; it only has to differ from the 9 tried further down.
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(7)));
    ImGuiContext* gui = ImGui::CreateContext(&atlas);
    // Without a settings file no window place carries over from one case to the next.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(c.pos);
    ImGui::SetNextWindowSize(c.size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, c.rounding);
    // A border would add shapes of its own to the window's background.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, c.fill);
    ImGui::Begin("backdrop", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("on top");
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    ImGui::Render();
    ImDrawData& data = *ImGui::GetDrawData();
    const ImDrawCmd before = data.CmdLists[0]->CmdBuffer[0];
    auto drawn = [&data] {
      unsigned n = 0;
      for (const ImDrawCmd& cmd : data.CmdLists[0]->CmdBuffer) n += cmd.ElemCount;
      return n;
    };
    const unsigned drawn_before = drawn();

    auto colour = take_flat_backdrop(data, atlas.TexID, atlas.TexUvWhitePixel);

    const ImDrawCmd& after = data.CmdLists[0]->CmdBuffer[0];
    ASSERT_EQ(colour.has_value(), c.taken);
    if (c.taken) {
      EXPECT_FLOAT_EQ((*colour)[0], 8.0f / 255.0f);
      EXPECT_FLOAT_EQ((*colour)[1], 13.0f / 255.0f);
      EXPECT_FLOAT_EQ((*colour)[2], 20.0f / 255.0f);
      EXPECT_FLOAT_EQ((*colour)[3], 1.0f);
      // Only the backdrop's two triangles leave; the text drawn over it stays.
      EXPECT_EQ(after.IdxOffset, before.IdxOffset + 6);
      EXPECT_EQ(after.ElemCount + 6, before.ElemCount);
      EXPECT_EQ(drawn() + 6, drawn_before);
    } else {
      EXPECT_EQ(after.IdxOffset, before.IdxOffset);
      EXPECT_EQ(after.ElemCount, before.ElemCount);
    }
    // Another texture in the first command (an image behind everything) is never taken.
    EXPECT_FALSE(
        take_flat_backdrop(data, reinterpret_cast<ImTextureID>(static_cast<intptr_t>(9)), atlas.TexUvWhitePixel));
    // The context only borrows the atlas, so it has to go first, before the atlas leaves scope.
    ImGui::DestroyContext(gui);
  }
}

}  // namespace
}  // namespace korvane::shell
