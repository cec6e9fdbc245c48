#pragma once
// Shared by the per-kind painting files: the painting context and one paint function per kind.

#include <optional>
#include <span>
#include <string>

#include <imgui.h>

#include "korvane-app/chart/drawing_tools/renderer.h"

namespace korvane::chart::drawing_tools {

// A closed path filled by the even-odd rule, any shape (concave or crossing itself): horizontal
// bands between its corners and crossings, each cut into the quads the path's edges bound.
void fill_closed_path(ImDrawList* dl, std::span<const ImVec2> path, ImU32 colour);

struct PaintCtx {
  ImDrawList* dl;
  const RenderInputs& in;
  bool selected, hovered, locked;

  ScreenPoint pane_min() const { return {in.pane.min_x, in.pane.min_y}; }
  ScreenPoint s(const drawing::WorldPoint& p) const { return drawing::world_to_screen(p, pane_min(), in.viewport); }
  float x(double idx) const { return drawing::drawing_bar_to_x(idx, in.pane.min_x, in.viewport); }
  float y(float price) const { return drawing::drawing_price_to_y(price, in.pane.min_y, in.viewport); }
  void line(ScreenPoint a, ScreenPoint b, std::uint32_t c, float w) const {
    dl->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), c, w);
  }
  void highlight(ScreenPoint a, ScreenPoint b) const {
    if (selected) line(a, b, kSelectBlue, 2.5f);
  }
  void styled(ScreenPoint a, ScreenPoint b, const drawing::LineStyle& st) const { stroke_styled_segment(dl, a, b, st); }
  void solid(ScreenPoint a, ScreenPoint b, const drawing::LineStyle& st) const {
    line(a, b, color_to_color32(st.color), st.width);
  }
  void rect(ScreenPoint a, ScreenPoint b, std::uint32_t fill, std::uint32_t stroke, float w, float radius = 0) const {
    const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
    if (fill >> 24) dl->AddRectFilled(lo, hi, fill, radius);
    if ((stroke >> 24) && w > 0) dl->AddRect(lo, hi, stroke, radius, 0, w);
  }
  void label(ScreenPoint at, std::string_view text, std::uint32_t c) const { value_label(dl, at, text, c); }
};

#define KORVANE_PAINT_DECL(Kind, snake, group, display, FIELDS) void paint_kind(const drawing::Kind&, const PaintCtx&);
#define KORVANE_PAINT_NO_FIELD(type, key)
KORVANE_SHAPE_KINDS(KORVANE_PAINT_DECL, KORVANE_PAINT_NO_FIELD)
#undef KORVANE_PAINT_DECL
#undef KORVANE_PAINT_NO_FIELD

std::string fixed_text(double v, int decimals);
// A horizontal line's price label: two decimals, more where the chart instrument's step needs them.
std::string horizontal_line_label(float price, std::optional<double> step);

}  // namespace korvane::chart::drawing_tools
