#pragma once
// Finds text that the user cannot read in a rendered frame: glyphs cut by the clip rectangle
// of their window (where no scroll bar reaches the rest) and glyphs drawn over the glyphs of
// other text in the same window. It reads the draw lists that ImGui built, so every way of
// drawing text (widgets, draw-list text, icon glyphs) is seen without hooks in the windows.
// ImGui draws nothing of an item wholly outside its window, so items laid out past a window's
// right edge that no sideways scroll reaches are found from the window's extent instead.

#include <string>
#include <vector>

struct ImGuiContext;

namespace korvane::testing {

struct LayoutFault {
  enum class Kind { Clipped, Overlap, Beyond } kind;
  std::string window;  // the ImGui window's name
  std::string text;    // the text run the glyph belongs to (decoded from the atlas); empty for Beyond
  std::string other;   // for an overlap: the text it overlaps
  float x = 0, y = 0;  // where (for Beyond: how far the items reach, and the window's edge)
};

// Call after ImGui::Render() on the context's windows of this frame.
std::vector<LayoutFault> find_layout_faults(ImGuiContext* ctx);

std::string describe(const LayoutFault& f);

// The text runs drawn in the windows whose name holds `window_part`, with where each starts.
struct DrawnText {
  std::string window;
  std::string text;
  float x = 0, y = 0;
};
std::vector<DrawnText> drawn_texts(ImGuiContext* ctx, const std::string& window_part);

}  // namespace korvane::testing
