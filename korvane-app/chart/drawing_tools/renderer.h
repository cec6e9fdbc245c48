#pragma once
// The drawing renderer: paints the drawings of one chart pane with the GUI's painter every
// frame (hover underlay, the drawing itself, selection handles and lock tag), and the
// geometric and painting primitives the per-kind painting shares. Keeps no state.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "korvane-app/drawing/geometry.h"
#include "korvane-app/drawing/magnet.h"
#include "korvane-app/drawing/shape.h"

struct ImDrawList;
struct ImFont;

namespace korvane::chart::drawing_tools {

using drawing::ScreenPoint;

struct PaneRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool contains(ScreenPoint p) const { return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y; }
};

struct RenderInputs {
  PaneRect pane;
  drawing::ChartViewport viewport;
  drawing::SeriesColumns series;
  std::optional<double> price_step = std::nullopt;  // the chart instrument's, for price labels
};

using IdSet = std::unordered_set<drawing::ShapeId>;

void render_drawings(ImDrawList* dl, std::span<const drawing::Shape> shapes, const RenderInputs& in,
                     std::optional<drawing::ShapeId> selected, std::optional<drawing::ShapeId> hovered,
                     const IdSet& locked, const IdSet& hidden);
void render_drawing(ImDrawList* dl, const drawing::Shape& shape, const RenderInputs& in, bool selected, bool hovered,
                    bool locked);

// Colours: channels x 255, clamped, truncated; unmultiplied bytes.
std::uint32_t color_to_color32(const drawing::ColorRgba& c);
std::uint32_t shape_fill_color(const drawing::ShapeStyle& s);
std::uint32_t rgba32(int r, int g, int b, int a);
// c's red, green and blue (premultiplied by c's alpha) taken as unmultiplied bytes at alpha a.
std::uint32_t with_alpha(std::uint32_t c, int a);

void stroke_styled_segment(ImDrawList* dl, ScreenPoint a, ScreenPoint b, const drawing::LineStyle& style);
std::vector<ScreenPoint> line_rect_intersections(ScreenPoint a, ScreenPoint b, const PaneRect& r);
std::optional<std::pair<ScreenPoint, ScreenPoint>> extended_line_segment(ScreenPoint a, ScreenPoint b,
                                                                         const PaneRect& r);
std::optional<std::pair<ScreenPoint, ScreenPoint>> clip_ray_to_rect(ScreenPoint a, ScreenPoint b, const PaneRect& r);
std::optional<std::pair<ScreenPoint, ScreenPoint>> visible_ray_segment(ScreenPoint a, ScreenPoint b, const PaneRect& r);
std::vector<ScreenPoint> bent_curve_points(ScreenPoint a, ScreenPoint b, float bend);
std::vector<ScreenPoint> dedupe_points(std::span<const ScreenPoint> pts);
std::optional<std::vector<ScreenPoint>> smooth_brush_points(std::span<const ScreenPoint> pts);
bool polyline_near_point(ScreenPoint p, std::span<const ScreenPoint> pts, std::size_t skip, float r2);
void draw_bar_value_line(ImDrawList* dl, std::uint64_t first_bar, std::span<const float> values, const RenderInputs& in,
                         const drawing::LineStyle& style);
// Anchor fractions: 0 left/top, 0.5 centre, 1 right/bottom.
void draw_text_badge(ImDrawList* dl, ScreenPoint at, std::string_view text, float ax, float ay, std::uint32_t fill);
void draw_thick_stroke(ImDrawList* dl, std::span<const ScreenPoint> pts, float width, std::uint32_t color);
// Monospace label anchored at its bottom-left corner.
void value_label(ImDrawList* dl, ScreenPoint at, std::string_view text, std::uint32_t color, float size = 9.0f);
// Text anchored by fractions of its size; returns its width and height.
ScreenPoint anchored_text(ImDrawList* dl, ScreenPoint at, std::string_view text, std::uint32_t color, float size,
                          float ax, float ay, bool proportional = false);

inline constexpr std::uint32_t kSelectBlue = 0xFFFFB464;  // (100, 180, 255, 255)
// Profit and loss colours of positions, patterns and marks.
inline constexpr std::uint32_t kDrawingGreen = 0xFF819908;  // (8, 153, 129, 255)
inline constexpr std::uint32_t kDrawingRed = 0xFF4536F2;    // (242, 54, 69, 255)

}  // namespace korvane::chart::drawing_tools
