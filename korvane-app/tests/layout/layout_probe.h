#pragma once
// Finds text that the user cannot read in a rendered frame: glyphs cut by the clip rectangle
// of their window (where no scroll bar reaches the rest) and glyphs drawn over the glyphs of
// other text in the same window. It reads the draw lists that ImGui built, so every way of
// drawing text (widgets, draw-list text, icon glyphs) is seen without hooks in the windows.

#include <string>
#include <vector>

struct ImGuiContext;

namespace korvane::testing {

struct LayoutFault {
  enum class Kind { Clipped, Overlap } kind;
  std::string window;  // the ImGui window's name
  std::string text;    // the text run the glyph belongs to (decoded from the atlas)
  std::string other;   // for an overlap: the text it overlaps
  float x = 0, y = 0;  // where
};

// Call after ImGui::Render() on the context's windows of this frame.
std::vector<LayoutFault> find_layout_faults(ImGuiContext* ctx);

std::string describe(const LayoutFault& f);

}  // namespace korvane::testing
