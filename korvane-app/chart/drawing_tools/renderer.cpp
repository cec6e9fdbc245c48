/*
 * Turns stored shapes into ImGui draw commands and supplies the colour, clipping, curve and text
 * helpers used for it. render_drawings filters the list and settles each shape's selected, hovered
 * and locked flags, then render_drawing bundles them with the inputs into a PaintCtx. Through that
 * context, bar and price coordinates become pixels, and paint_kind draws the shape itself. Call
 * order is stacking order: the hover glow goes under the shape, handles and the lock tag over it.
 * The line helpers build on line_rect_intersections, while freehand strokes pass through
 * smooth_brush_points before draw_thick_stroke turns them into a mesh.
 */
#include "korvane-app/chart/drawing_tools/renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "korvane-app/chart/drawing_tools/paint_kinds.h"
#include "korvane-app/ui/fonts.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;

namespace {

// Single-precision machine epsilon. A direction component no larger than this counts as zero, so
// the intersection code does not divide by it.
constexpr float kEps = 1.1920929e-7f;

// The range is checked before the cast because converting an out-of-range float to an integer is
// undefined. The negated test also sends NaN to 0. An input of 0.5 gives 127.
std::uint8_t channel(float v) {
  const float s = v * 255.0f;
  if (!(s > 0.0f)) return 0;
  if (s >= 255.0f) return 255;
  return static_cast<std::uint8_t>(s);
}

float len(ScreenPoint a, ScreenPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

void filled_circle(ImDrawList* dl, ScreenPoint c, float r, std::uint32_t col) {
  dl->AddCircleFilled(ImVec2(c.x, c.y), r, col, 16);
}

void hover_line(ImDrawList* dl, ScreenPoint a, ScreenPoint b) {
  dl->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), rgba32(100, 170, 255, 30), 7.0f);
}

// The corners may come in any order, while ImGui expects the minimum corner first.
void hover_box(ImDrawList* dl, ScreenPoint a, ScreenPoint b) {
  const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
  dl->AddRectFilled(lo, hi, rgba32(100, 170, 255, 18), 2.0f);
  dl->AddRect(lo, hi, rgba32(100, 170, 255, 130), 2.0f, 0, 1.5f);
}

// The branch is picked at compile time for each shape type, so a branch may use members that only
// its own types have. A kind that matches no branch gets no underlay here, though render_drawing
// still marks its handles.
void paint_hover_underlay(const PaintCtx& c, const Shape& shape) {
  ImDrawList* dl = c.dl;
  const PaneRect& r = c.in.pane;
  std::visit(
      [&](const auto& x) {
        using S = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<S, TrendLine> || std::is_same_v<S, ExtendedLine> ||
                      std::is_same_v<S, RegressionChannel> || std::is_same_v<S, FibRetracement> ||
                      std::is_same_v<S, GannLine>) {
          hover_line(dl, c.s(x.p1), c.s(x.p2));
        } else if constexpr (std::is_same_v<S, RayLine>) {
          hover_line(dl, c.s(x.origin), c.s(x.p2));
        } else if constexpr (std::is_same_v<S, HorizontalLine>) {
          hover_line(dl, {r.min_x, c.y(x.price)}, {r.max_x, c.y(x.price)});
        } else if constexpr (std::is_same_v<S, VerticalLine> || std::is_same_v<S, AnchoredNote>) {
          hover_line(dl, {c.x(x.candle_idx), r.min_y}, {c.x(x.candle_idx), r.max_y});
        } else if constexpr (std::is_same_v<S, GannBox> || std::is_same_v<S, Rectangle> || std::is_same_v<S, Measure> ||
                             std::is_same_v<S, OrderBlock> || std::is_same_v<S, FairValueGap> ||
                             std::is_same_v<S, BreakerBlock> || std::is_same_v<S, Imbalance>) {
          hover_box(dl, c.s(x.p1), c.s(x.p2));
        } else if constexpr (std::is_same_v<S, LongPosition> || std::is_same_v<S, ShortPosition>) {
          // Taking the extremes of all three prices lets one box cover long and short positions
          // alike, whichever side the stop is on.
          const float hi = std::max({x.entry, x.stop, x.target}), lo = std::min({x.entry, x.stop, x.target});
          hover_box(dl, {c.x(std::min(x.t1, x.t2)), c.y(hi)}, {c.x(std::max(x.t1, x.t2)), c.y(lo)});
        } else if constexpr (std::is_same_v<S, Brush>) {
          // The glow has to stick out past the brush line to be seen: a 2 pixel brush gets an 11
          // pixel glow.
          const float w = 3.5f * x.style.width + 4.0f;
          for (std::size_t i = 1; i < x.points.size(); ++i)
            c.line(c.s(x.points[i - 1]), c.s(x.points[i]), rgba32(100, 170, 255, 22), w);
        } else if constexpr (std::is_same_v<S, Highlighter>) {
          const std::uint32_t col = with_alpha(color_to_color32(x.color), 18);
          // Each stroke is smoothed and drawn by itself, so no glow bridges the gap between two
          // strokes.
          for (auto stroke : split_strokes(x.points, x.breaks)) {
            if (stroke.size() < 2) continue;
            std::vector<ScreenPoint> pts;
            for (const WorldPoint& p : stroke) pts.push_back(c.s(p));
            if (auto sm = smooth_brush_points(pts)) draw_thick_stroke(dl, *sm, x.width + 3.0f, col);
          }
        }
      },
      shape);
}

// Where a handle is painted: edge-anchored for the horizontal and vertical kinds.
ScreenPoint handle_position(const PaintCtx& c, ShapeKind kind, const WorldPoint& h) {
  // A handle that ignores x or y is pinned 18 pixels inside the right or top edge, so on that axis
  // it stays in view however the chart is scrolled.
  if (handle_ignores_x(kind)) return {c.in.pane.max_x - 18.0f, c.y(h.price)};
  if (handle_ignores_y(kind)) return {c.x(h.candle_idx), c.in.pane.min_y + 18.0f};
  return c.s(h);
}

// Falls back to ImGui's current font when no monospace font is found, so the callers need no null
// check.
ImFont* mono(float size) {
  ImFont* f = ui::find_font(ui::FontFamily::Monospace, size);
  return f != nullptr ? f : ImGui::GetFont();
}

}  // namespace

std::uint32_t rgba32(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

std::uint32_t with_alpha(std::uint32_t c, int a) {
  // The red, green and blue carry the colour's own alpha first, as a fill's do: a translucent
  // colour gives a darker tint than its opaque form.
  const std::uint32_t own = (c >> IM_COL32_A_SHIFT) & 0xFFu;
  // With integer division, a channel of 200 at own alpha 128 becomes 200 * 128 / 255 = 100.
  auto premultiplied = [&](int shift) { return (((c >> shift) & 0xFFu) * own / 255u) << shift; };
  return premultiplied(IM_COL32_R_SHIFT) | premultiplied(IM_COL32_G_SHIFT) | premultiplied(IM_COL32_B_SHIFT) |
         (static_cast<std::uint32_t>(std::clamp(a, 0, 255)) << IM_COL32_A_SHIFT);
}

std::uint32_t color_to_color32(const ColorRgba& c) {
  return IM_COL32(channel(c[0]), channel(c[1]), channel(c[2]), channel(c[3]));
}

std::uint32_t shape_fill_color(const ShapeStyle& s) {
  // Zero stands for "no fill"; the painters test the alpha byte before filling.
  if (!s.fill_color) return 0;
  const ColorRgba& f = *s.fill_color;
  // The converted bytes carry the fill colour's own alpha, then fill_alpha is applied.
  const float a = f[3];
  // The fill colour's own alpha only darkens the channels, and the alpha byte comes from
  // fill_alpha alone. Red 1.0 at alpha 0.5 with fill_alpha 0.25 gives a red byte of 127 and an
  // alpha byte of 63.
  return IM_COL32(channel(f[0] * a), channel(f[1] * a), channel(f[2] * a), channel(s.fill_alpha));
}

std::string fixed_text(double v, int decimals) {
  char buf[64];
  // snprintf cuts the text to fit the buffer, so a very large value loses its tail rather than
  // overrunning.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

void render_drawings(ImDrawList* dl, std::span<const Shape> shapes, const RenderInputs& in,
                     std::optional<ShapeId> selected, std::optional<ShapeId> hovered, const IdSet& locked,
                     const IdSet& hidden) {
  for (const Shape& s : shapes) {
    const ShapeId& id = shape_id(s);
    // Hidden wins over the other flags: a hidden shape is not drawn even while selected or
    // hovered.
    if (hidden.contains(id)) continue;
    const bool sel = selected == id;
    // Selection suppresses hover, so a shape never shows both sets of handle marks. Later shapes
    // in the span are painted over earlier ones.
    render_drawing(dl, s, in, sel, !sel && hovered == id, locked.contains(id));
  }
}

void render_drawing(ImDrawList* dl, const Shape& shape, const RenderInputs& in, bool selected, bool hovered,
                    bool locked) {
  const PaintCtx c{dl, in, selected, hovered, locked};
  const ShapeKind kind = shape_kind(shape);
  if (hovered) {
    paint_hover_underlay(c, shape);
    for (const WorldPoint& h : shape_handles(shape)) {
      const ScreenPoint p = handle_position(c, kind, h);
      filled_circle(dl, p, 6.0f, rgba32(100, 170, 255, 18));
      dl->AddCircle(ImVec2(p.x, p.y), 6.0f, rgba32(100, 170, 255, 130), 16, 1.5f);
    }
  }
  // Overload resolution picks the painter for the shape's type, so each alternative of Shape needs
  // a paint_kind that accepts it or this does not compile.
  std::visit([&](const auto& x) { paint_kind(x, c); }, shape);
  // The lock tag comes after this return, so a locked shape shows it only while selected.
  if (!selected) return;
  const std::vector<WorldPoint> handles = shape_handles(shape);
  for (const WorldPoint& h : handles) {
    const ScreenPoint p = handle_position(c, kind, h);
    filled_circle(dl, p, 5.5f, locked ? rgba32(210, 180, 70, 255) : kSelectBlue);
    dl->AddCircle(ImVec2(p.x, p.y), 5.5f, rgba32(15, 20, 30, 255), 16, 1.0f);
  }
  if (locked) {
    // The empty check guards handles[0]; a shape without handles gets its tag near the pane's left
    // edge instead.
    const ScreenPoint at = handles.empty() ? ScreenPoint{in.pane.min_x + 20.0f, in.pane.min_y}
                                           : ScreenPoint{handle_position(c, kind, handles[0]).x + 10.0f,
                                                         handle_position(c, kind, handles[0]).y - 10.0f};
    value_label(dl, at, "LOCK", rgba32(210, 180, 70, 255));
  }
}

void stroke_styled_segment(ImDrawList* dl, ScreenPoint a, ScreenPoint b, const LineStyle& style) {
  const std::uint32_t col = color_to_color32(style.color);
  const float w = style.width;
  switch (style.dash) {
    case LineDash::Solid:
      dl->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), col, w);
      return;
    case LineDash::Dashed: {
      const float L = len(a, b);
      // A zero length would divide by zero below, and a zero width would make the loop step zero
      // and never end.
      if (L <= 0.0f || !(w > 0.0f)) return;
      const float ux = (b.x - a.x) / L, uy = (b.y - a.y) / L;
      // Dash and gap scale with the width: at width 2 each dash is 12 pixels and each gap 8. The
      // last dash is cut off at b.
      for (float s = 0.0f; s < L; s += 10.0f * w) {
        const float e = std::min(s + 6.0f * w, L);
        dl->AddLine(ImVec2(a.x + ux * s, a.y + uy * s), ImVec2(a.x + ux * e, a.y + uy * e), col, w);
      }
      return;
    }
    case LineDash::Dotted: {
      // The minimum radius keeps dots visible on thin lines and keeps the spacing positive even at
      // width zero, so the loop ends. Width 4 gives radius 3 and a dot every 9 pixels.
      const float r = std::max(0.75f * w, 1.5f);
      const float L = len(a, b);
      // Too short to have a reliable direction, so a single dot stands for the whole line.
      if (L < 0.5f) {
        filled_circle(dl, a, r, col);
        return;
      }
      const float ux = (b.x - a.x) / L, uy = (b.y - a.y) / L;
      const float d = 2.5f * r + 1.5f;
      for (float s = 0.0f; s < L; s += d) filled_circle(dl, {a.x + ux * s, a.y + uy * s}, r, col);
      return;
    }
  }
}

// Intersects the infinite line through a and b with the four edges, left and right first, then top
// and bottom. A line through a corner meets two edges at one spot, so hits within half a pixel on
// both axes are merged. In a pane from 0 to 100, the line through (50,50) and (60,60) gives just
// (0,0) and (100,100). Coinciding points give an empty result.
std::vector<ScreenPoint> line_rect_intersections(ScreenPoint a, ScreenPoint b, const PaneRect& r) {
  std::vector<ScreenPoint> out;
  const float dx = b.x - a.x, dy = b.y - a.y;
  auto add = [&](ScreenPoint p) {
    for (const ScreenPoint& q : out)
      if (std::fabs(q.x - p.x) <= 0.5f && std::fabs(q.y - p.y) <= 0.5f) return;
    out.push_back(p);
  };
  if (std::fabs(dx) > kEps) {
    for (float ex : {r.min_x, r.max_x}) {
      const float y = a.y + (ex - a.x) / dx * dy;
      // The half pixel of slack keeps a hit at a corner from being lost to rounding.
      if (y >= r.min_y - 0.5f && y <= r.max_y + 0.5f) add({ex, y});
    }
  }
  if (std::fabs(dy) > kEps) {
    for (float ey : {r.min_y, r.max_y}) {
      const float x = a.x + (ey - a.y) / dy * dx;
      if (x >= r.min_x - 0.5f && x <= r.max_x + 0.5f) add({x, ey});
    }
  }
  return out;
}

std::optional<std::pair<ScreenPoint, ScreenPoint>> extended_line_segment(ScreenPoint a, ScreenPoint b,
                                                                         const PaneRect& r) {
  const auto pts = line_rect_intersections(a, b, r);
  // A line that only grazes a corner gives one point and counts as not visible.
  if (pts.size() < 2) return std::nullopt;
  // The points come in edge order, which need not be the direction from a to b.
  return std::pair{pts[0], pts[1]};
}

// The ray keeps its start at a, even outside the pane, and ends at the farthest edge hit ahead of
// it. In a pane from 0 to 100 with a = (50,50) and b = (60,50), the edges lie at t = -5 and t = 5,
// so the end is (100,50).
std::optional<std::pair<ScreenPoint, ScreenPoint>> clip_ray_to_rect(ScreenPoint a, ScreenPoint b, const PaneRect& r) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  if (std::fabs(dx) <= kEps && std::fabs(dy) <= kEps) return std::nullopt;
  std::optional<float> tmax;
  for (const ScreenPoint& p : line_rect_intersections(a, b, r)) {
    // Dividing by the larger component avoids a zero divisor and loses the least precision.
    const float t = std::fabs(dx) >= std::fabs(dy) ? (p.x - a.x) / dx : (p.y - a.y) / dy;
    // A negative t lies behind a, on the half of the line that the ray does not cover.
    if (t >= 0.0f && (!tmax || t > *tmax)) tmax = t;
  }
  if (!tmax) return std::nullopt;
  return std::pair{a, ScreenPoint{a.x + *tmax * dx, a.y + *tmax * dy}};
}

std::optional<std::pair<ScreenPoint, ScreenPoint>> visible_ray_segment(ScreenPoint a, ScreenPoint b,
                                                                       const PaneRect& r) {
  if (auto ray = clip_ray_to_rect(a, b, r)) return ray;
  // Reached when there is no edge hit ahead, as when both points coincide. The plain segment is
  // still returned if either end is in the pane, so the drawing does not vanish.
  if (r.contains(a) || r.contains(b)) return std::pair{a, b};
  return std::nullopt;
}

// Samples a quadratic Bezier whose control point sits off the chord's midpoint, at right angles,
// by bend times the chord length. The curve reaches half that far: from (0,0) to (100,0) with bend
// 0.5 the control point is (50,50) and the curve's middle is (50,25). The result has at least two
// points.
std::vector<ScreenPoint> bent_curve_points(ScreenPoint a, ScreenPoint b, float bend) {
  if (len(a, b) <= 0.5f) return {a, b};
  const ScreenPoint c{(a.x + b.x) / 2 + bend * -(b.y - a.y), (a.y + b.y) / 2 + bend * (b.x - a.x)};
  std::vector<ScreenPoint> out;
  out.reserve(33);
  for (int i = 0; i <= 32; ++i) {
    const float t = static_cast<float>(i) / 32.0f, u = 1.0f - t;
    out.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
  }
  out.front() = a;
  out.back() = b;
  return out;
}

// Drops a point that lies within about 0.001 pixel of the last one kept. Only neighbours are
// compared, so a path that returns to its start keeps its closing point.
std::vector<ScreenPoint> dedupe_points(std::span<const ScreenPoint> pts) {
  std::vector<ScreenPoint> out;
  for (const ScreenPoint& p : pts) {
    if (!out.empty()) {
      const float dx = p.x - out.back().x, dy = p.y - out.back().y;
      if (!(dx * dx + dy * dy > 1e-6f)) continue;
    }
    out.push_back(p);
  }
  return out;
}

std::optional<std::vector<ScreenPoint>> smooth_brush_points(std::span<const ScreenPoint> pts) {
  std::vector<ScreenPoint> p = dedupe_points(pts);
  if (p.size() <= 1) return std::nullopt;
  if (p.size() == 2) return p;
  // Short strokes get a single pass, since each pass flattens more of their shape.
  const int passes = p.size() >= 8 ? 2 : 1;
  for (int k = 0; k < passes; ++k) {
    // Reading from p while writing to q makes each average use the neighbours' values from before
    // this pass. The two end points do not move. Heights 0, 4, 0 become 0, 2, 0.
    std::vector<ScreenPoint> q = p;
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
      q[i] = {0.25f * p[i - 1].x + 0.5f * p[i].x + 0.25f * p[i + 1].x,
              0.25f * p[i - 1].y + 0.5f * p[i].y + 0.25f * p[i + 1].y};
    p = std::move(q);
  }
  // Averaging can bring neighbours together, so duplicates are removed again.
  p = dedupe_points(p);
  if (p.size() < 2) return std::nullopt;
  return p;
}

namespace {
// Squared distance from p to the nearest point of the segment, so callers compare with squared
// limits and need no square root. For a = (0,0), b = (10,0) and p = (13,4), t clamps to 1 and the
// result is 9 + 16 = 25. A segment of almost no length is treated as the point a.
float seg_dist2(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
  const float ex = b.x - a.x, ey = b.y - a.y, l2 = ex * ex + ey * ey;
  float qx = a.x, qy = a.y;
  if (l2 > 1e-6f) {
    const float t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / l2, 0.0f, 1.0f);
    qx += t * ex;
    qy += t * ey;
  }
  return (p.x - qx) * (p.x - qx) + (p.y - qy) * (p.y - qy);
}

// The sign tells which side of the line from o to a the point b is on; zero means all three are in
// line.
float cross(ScreenPoint o, ScreenPoint a, ScreenPoint b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool on_segment(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
  return std::fabs(cross(a, b, p)) <= 0.001f && p.x >= std::min(a.x, b.x) - 0.001f &&
         p.x <= std::max(a.x, b.x) + 0.001f && p.y >= std::min(a.y, b.y) - 0.001f && p.y <= std::max(a.y, b.y) + 0.001f;
}

float segments_dist2(ScreenPoint a, ScreenPoint b, ScreenPoint c, ScreenPoint d) {
  const float d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  // The segments cross when each has its ends strictly on opposite sides of the other. Touching
  // and overlapping cases have a zero product and fall to the next test.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0f;
  if (on_segment(a, c, d) || on_segment(b, c, d) || on_segment(c, a, b) || on_segment(d, a, b)) return 0.0f;
  // For segments that do not meet, the shortest distance involves at least one end point, so four
  // checks are enough.
  return std::min({seg_dist2(a, c, d), seg_dist2(b, c, d), seg_dist2(c, a, b), seg_dist2(d, a, b)});
}

// Writes a half circle as a fan: one centre and 13 rim vertices, with 12 triangles. The caller
// must already have reserved these 14 vertices and 36 indices. The rim starts at c + r * n and
// ends at c - r * n, so it meets the stroke's two sides; it bulges along d when end is true and
// against d otherwise.
void add_round_cap(ImDrawList* dl, ScreenPoint c, ScreenPoint d, ScreenPoint n, float r, std::uint32_t col, bool end) {
  // Taken before the first write, because PrimWriteVtx advances the current index.
  const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  dl->PrimWriteVtx(ImVec2(c.x, c.y), uv, col);
  for (int k = 0; k <= 12; ++k) {
    const float a = static_cast<float>(k) * 3.14159265f / 12.0f;
    const float s = std::sin(a), co = std::cos(a);
    const ScreenPoint q = end ? ScreenPoint{c.x + r * (s * d.x + co * n.x), c.y + r * (s * d.y + co * n.y)}
                              : ScreenPoint{c.x + r * (co * n.x - s * d.x), c.y + r * (co * n.y - s * d.y)};
    dl->PrimWriteVtx(ImVec2(q.x, q.y), uv, col);
  }
  for (int k = 0; k < 12; ++k) {
    dl->PrimWriteIdx(base);
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + k));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + k));
  }
}

ScreenPoint unit(ScreenPoint a, ScreenPoint b, ScreenPoint fallback) {
  const float dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
  return l <= 0.001f ? fallback : ScreenPoint{dx / l, dy / l};
}

}  // namespace

// skip leaves out one segment, such as the one that p itself ends, which would be at distance
// zero. r2 is a squared distance and the comparison is strict.
bool polyline_near_point(ScreenPoint p, std::span<const ScreenPoint> pts, std::size_t skip, float r2) {
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    if (i != skip && seg_dist2(p, pts[i], pts[i + 1]) < r2) return true;
  return false;
}

void draw_bar_value_line(ImDrawList* dl, std::uint64_t first_bar, std::span<const float> values, const RenderInputs& in,
                         const LineStyle& style) {
  const PaintCtx c{dl, in, false, false, false};
  const std::uint32_t col = color_to_color32(style.color);
  // values[k] belongs to bar first_bar + k, and each step joins it to the value before; fewer than
  // two values draw nothing.
  for (std::size_t k = 1; k < values.size(); ++k) {
    const double b = static_cast<double>(first_bar + k);
    c.line({c.x(b - 1), c.y(values[k - 1])}, {c.x(b), c.y(values[k])}, col, style.width);
  }
}

void draw_text_badge(ImDrawList* dl, ScreenPoint at, std::string_view text, float ax, float ay, std::uint32_t fill) {
  ImFont* f = mono(9.5f);
  const ImVec2 ts = f->CalcTextSizeA(9.5f, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  const float w = ts.x + 12.0f, h = ts.y + 6.0f;
  // The anchor applies to the whole badge with its padding: 40 pixel wide text makes a 52 pixel
  // badge, and ax = 1 puts its right edge at at.x.
  const float x = at.x - w * ax, y = at.y - h * ay;
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), fill, 4.0f);
  if (!text.empty())
    dl->AddText(f, 9.5f, ImVec2(x + 6.0f, y + 3.0f), IM_COL32_WHITE, text.data(), text.data() + text.size());
}

void value_label(ImDrawList* dl, ScreenPoint at, std::string_view text, std::uint32_t color, float size) {
  anchored_text(dl, at, text, color, size, 0.0f, 1.0f);
}

ScreenPoint anchored_text(ImDrawList* dl, ScreenPoint at, std::string_view text, std::uint32_t color, float size,
                          float ax, float ay, bool proportional) {
  ImFont* f = proportional ? ui::find_font(ui::FontFamily::Proportional, size) : mono(size);
  if (f == nullptr) f = ImGui::GetFont();
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  dl->AddText(f, size, ImVec2(at.x - ts.x * ax, at.y - ts.y * ay), color, text.data(), text.data() + text.size());
  return {ts.x, ts.y};
}

// Builds a strip of quads with round caps when the stroke keeps clear of itself, and otherwise
// uses ImGui's polyline with a circle at each open end. w is the full width and h half of it.
void draw_thick_stroke(ImDrawList* dl, std::span<const ScreenPoint> pts, float w, std::uint32_t col) {
  if (!(w > 0.0f) || pts.size() < 2 || (col >> IM_COL32_A_SHIFT) == 0) return;
  const float h = w / 2.0f;
  const std::size_t n = pts.size();
  bool fallback = false;
  // With three points or fewer, all segments are neighbours, so there is nothing to test and the
  // strip is used.
  if (n > 3) {
    const float lim = 0.9f * w, lim2 = lim * lim;
    for (std::size_t i = 0; i + 1 < n && !fallback; ++i)
      for (std::size_t k = i + 2; k + 1 < n && !fallback; ++k)
        if (segments_dist2(pts[i], pts[i + 1], pts[k], pts[k + 1]) < lim2) fallback = true;
    const float e2 = (0.8f * w) * (0.8f * w);
    if (!fallback) {
      for (std::size_t i = 1; i + 1 < n && !fallback; ++i)
        if (seg_dist2(pts[0], pts[i], pts[i + 1]) < e2) fallback = true;
    }
    // The last point is checked against all segments but its own, number n - 2, as the loop above
    // does for the first point.
    if (!fallback && polyline_near_point(pts[n - 1], pts, n - 2, e2)) fallback = true;
  }
  if (fallback) {
    std::vector<ImVec2> path;
    for (const ScreenPoint& p : pts) path.emplace_back(p.x, p.y);
    dl->AddPolyline(path.data(), static_cast<int>(path.size()), col, 0, w);
    // An end that already lies on another part of the stroke gets no circle, as painting a
    // translucent colour twice there would leave a darker spot. At width 10 the limit is 5.75
    // pixels.
    const float cap2 = (1.15f * h) * (1.15f * h);
    bool first_covered = false, last_covered = false;
    for (std::size_t i = 1; i + 1 < n; ++i)
      if (seg_dist2(pts[0], pts[i], pts[i + 1]) < cap2) first_covered = true;
    if (polyline_near_point(pts[n - 1], pts, n - 2, cap2)) last_covered = true;
    if (!first_covered) filled_circle(dl, pts[0], h, col);
    if (!last_covered) filled_circle(dl, pts[n - 1], h, col);
    return;
  }
  std::vector<ScreenPoint> p(pts.begin(), pts.end());
  auto pull = [&](ScreenPoint& end, ScreenPoint toward) {
    const float L = len(end, toward);
    if (L <= 0.0f) return;
    // Moves the end inwards so that the round cap finishes about half a pixel past the original
    // point. The cap of 49% of the segment keeps the two ends of a two-point stroke from passing
    // each other.
    const float by = std::min(std::max(h - 0.5f, 0.0f), 0.49f * L);
    end = {end.x + (toward.x - end.x) / L * by, end.y + (toward.y - end.y) / L * by};
  };
  pull(p[0], p[1]);
  pull(p[n - 1], p[n - 2]);
  std::vector<ScreenPoint> normals(n);
  for (std::size_t i = 0; i < n; ++i) {
    // An inner point takes its direction from the chord between its two neighbours, which spreads
    // a bend evenly; an end point uses its only segment.
    const ScreenPoint a = i == 0 ? p[0] : i == n - 1 ? p[n - 2] : p[i - 1];
    const ScreenPoint b = i == 0 ? p[1] : i == n - 1 ? p[n - 1] : p[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    normals[i] = l <= 0.001f ? ScreenPoint{0.0f, 1.0f} : ScreenPoint{-dy / l, dx / l};
  }
  // Two vertices per point plus 14 for each cap, and six indices per quad plus 36 for each cap.
  // Five points need 38 vertices and 96 indices. These totals must match what is written below, so
  // a change to the cap's step count has to be carried over here.
  const int vtx = static_cast<int>(2 * n + 28);
  const int idx = static_cast<int>(6 * (n - 1) + 72);
  dl->PrimReserve(idx, vtx);
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // Read after PrimReserve, which can start a new vertex range and reset the current index when
  // 16-bit indices would run out.
  const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  for (std::size_t i = 0; i < n; ++i) {
    dl->PrimWriteVtx(ImVec2(p[i].x + normals[i].x * h, p[i].y + normals[i].y * h), uv, col);
    dl->PrimWriteVtx(ImVec2(p[i].x - normals[i].x * h, p[i].y - normals[i].y * h), uv, col);
  }
  for (std::size_t l = 0; l + 1 < n; ++l) {
    // Point l owns vertices 2l and 2l + 1, one on each side of the stroke, so b to b + 3 are the
    // corners of one quad, split into two triangles.
    const ImDrawIdx b = static_cast<ImDrawIdx>(base + 2 * l);
    for (ImDrawIdx v : {b, ImDrawIdx(b + 2), ImDrawIdx(b + 1), ImDrawIdx(b + 1), ImDrawIdx(b + 2), ImDrawIdx(b + 3)})
      dl->PrimWriteIdx(v);
  }
  // The caps reuse the end normals, so their rims start exactly on the strip's corners and leave
  // no gap.
  add_round_cap(dl, p[0], unit(p[0], p[1], {1, 0}), normals[0], h, col, false);
  add_round_cap(dl, p[n - 1], unit(p[n - 2], p[n - 1], {1, 0}), normals[n - 1], h, col, true);
}

}  // namespace korvane::chart::drawing_tools
