// Painting of the pitchforks, Gann drawings and geometric shapes.
#include <algorithm>
#include <cmath>

#include "korvane-app/chart/drawing_tools/paint_kinds.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;

namespace {

// The median runs from p1 to the midpoint of p2 and p3, and two more lines fan out from p1 to
// points above and below that midpoint. The bars of p2 and p3 count only through their average, so
// both outer ends share one x. With prices 110 and 100, mid is 105, h is 5, and the ends sit at
// 110 and 100.
template <class P>
void pitchfork(const P& x, const PaintCtx& c) {
  const WorldPoint mid{(x.p2.candle_idx + x.p3.candle_idx) / 2.0, (x.p2.price + x.p3.price) / 2.0f};
  // The absolute value makes the order of p2 and p3 irrelevant: u is at the higher price.
  const float h = std::fabs(x.p3.price - x.p2.price) / 2.0f;
  const ScreenPoint a = c.s(x.p1), m = c.s(mid);
  const ScreenPoint u{m.x, c.y(mid.price + h)}, l{m.x, c.y(mid.price - h)};
  c.styled(a, m, x.style);
  c.styled(a, u, x.style);
  c.styled(a, l, x.style);
  c.solid(u, l, x.style);
  c.highlight(a, m);
}

// A fill of 0 is fully transparent, so selecting a box adds a border without tinting its inside.
void outline_highlight(const PaintCtx& c, ScreenPoint a, ScreenPoint b) {
  if (c.selected) c.rect(a, b, 0, kSelectBlue, 2.5f);
}

// B needs corner points p1 and p2 and a ShapeStyle. The highlight is drawn last so that it lies
// over the box's own border.
template <class B>
void filled_box(const B& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  c.rect(a, b, shape_fill_color(x.style), color_to_color32(x.style.line.color), x.style.line.width);
  outline_highlight(c, a, b);
}

}  // namespace

void paint_kind(const Pitchfork& x, const PaintCtx& c) { pitchfork(x, c); }
void paint_kind(const PitchforkSchiff& x, const PaintCtx& c) { pitchfork(x, c); }
void paint_kind(const InsidePitchfork& x, const PaintCtx& c) { pitchfork(x, c); }

void paint_kind(const GannFan& x, const PaintCtx& c) {
  // Multiples of x.scale, which is price per bar: with scale 2, the 0.5 ray climbs 1 price unit
  // per bar.
  static constexpr float kRatios[] = {1.0f, 0.5f, 2.0f, 1.0f / 3.0f, 3.0f, 0.25f, 4.0f, 0.125f, 8.0f};
  // This distance only sets a second point to aim each ray at, since visible_ray_segment carries
  // the ray on to the pane edge. The floor of 8 bars keeps that point clear of the origin when few
  // bars are visible.
  const double w = std::max(static_cast<double>(c.in.viewport.visible_count), 8.0);
  const ScreenPoint o = c.s(x.origin);
  const std::uint32_t col = color_to_color32(x.style.color);
  for (float r : kRatios) {
    const ScreenPoint t{c.x(x.origin.candle_idx + w), c.y(x.origin.price + r * x.scale * static_cast<float>(w))};
    if (auto seg = visible_ray_segment(o, t, c.in.pane)) c.line(seg->first, seg->second, col, x.style.width);
  }
}

void paint_kind(const GannSquare& x, const PaintCtx& c) {
  const ScreenPoint o = c.s(x.origin);
  // The price size becomes a pixel length used on both axes, so the figure stays square at any bar
  // spacing and extends right and down from the origin. A size spanning 40 pixels puts the inner
  // lines at 10, 20 and 30.
  const float side = std::fabs(o.y - c.y(x.origin.price - x.size));
  const std::uint32_t col = color_to_color32(x.style.line.color);
  const float w = x.style.line.width;
  c.rect(o, {o.x + side, o.y + side}, 0, col, w);
  for (float f : {0.25f, 0.5f, 0.75f}) {
    c.line({o.x + f * side, o.y}, {o.x + f * side, o.y + side}, col, w);
    c.line({o.x, o.y + f * side}, {o.x + side, o.y + f * side}, col, w);
  }
  outline_highlight(c, o, {o.x + side, o.y + side});
}

void paint_kind(const GannBox& x, const PaintCtx& c) { filled_box(x, c); }
void paint_kind(const Rectangle& x, const PaintCtx& c) { filled_box(x, c); }

void paint_kind(const GannLine& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  if (auto seg = visible_ray_segment(a, b, c.in.pane)) {
    c.styled(seg->first, seg->second, x.style);
    c.highlight(seg->first, seg->second);
    // The label shows the stored angle, not one measured from the points: 45 gives "45.0" and a
    // degree sign, which is written as its two UTF-8 bytes. The shift to the left keeps the text
    // inside when the ray ends at the right edge.
    if (x.style.show_label)
      c.label({seg->second.x - 48, seg->second.y - 4}, fixed_text(x.angle, 1) + "\xC2\xB0",
              color_to_color32(x.style.color));
  } else {
    c.styled(a, b, x.style);
  }
}

void paint_kind(const RotatedRectangle& x, const PaintCtx& c) {
  const auto k = rotated_rect_corners(x.p1, x.p2, x.angle, c.pane_min(), c.in.viewport);
  ImVec2 pts[4];
  for (int i = 0; i < 4; ++i) pts[i] = ImVec2(k[i].x, k[i].y);
  const std::uint32_t fill = shape_fill_color(x.style);
  // The top byte is alpha, so a missing or fully transparent fill is skipped.
  if (fill >> 24) c.dl->AddConvexPolyFilled(pts, 4, fill);
  for (int i = 0; i < 4; ++i) {
    // The modulo joins the last corner back to the first, which relies on the corners coming in
    // order around the rectangle.
    c.line(k[i], k[(i + 1) % 4], color_to_color32(x.style.line.color), x.style.line.width);
    c.highlight(k[i], k[(i + 1) % 4]);
  }
}

void paint_kind(const Ellipse& x, const PaintCtx& c) {
  const ScreenPoint o = c.s(x.center);
  // rx counts bars and ry is a price distance, so both become pixel diameters before they are
  // compared. The smaller one sets the circle: 80 by 60 pixels gives a radius of 30.
  const float dx = 2.0f * static_cast<float>(x.rx) * c.in.viewport.bar_spacing;
  const float dy = std::fabs(c.y(x.center.price - x.ry) - c.y(x.center.price + x.ry));
  const float r = std::min(dx, dy) / 2.0f;
  // Written as a negation so that a NaN radius is rejected along with zero.
  if (!(r > 0.0f)) return;
  const std::uint32_t fill = shape_fill_color(x.style);
  if (fill >> 24) c.dl->AddCircleFilled(ImVec2(o.x, o.y), r, fill, 64);
  c.dl->AddCircle(ImVec2(o.x, o.y), r, color_to_color32(x.style.line.color), 64, x.style.line.width);
  if (c.selected) c.dl->AddCircle(ImVec2(o.x, o.y), r, kSelectBlue, 64, 2.5f);
}

void paint_kind(const Triangle& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2), d = c.s(x.p3);
  const std::uint32_t col = color_to_color32(x.style.line.color);
  const float w = x.style.line.width;
  c.line(a, b, col, w);
  c.line(b, d, col, w);
  c.line(d, a, col, w);
  c.highlight(a, b);
  c.highlight(b, d);
  c.highlight(d, a);
}

void paint_kind(const ParallelLines& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  c.styled(a, b, x.style);
  c.highlight(a, b);
  // The price offset is turned into pixels once, at p1, and added to both ends, which keeps the
  // lines parallel on screen. A positive offset puts the second line at the lower price.
  const float dy = c.y(x.p1.price - x.offset) - c.y(x.p1.price);
  c.styled({a.x, a.y + dy}, {b.x, b.y + dy}, x.style);
}

void paint_kind(const Arc& x, const PaintCtx& c) {
  // The bend is worked out after conversion to pixels, so the bulge is relative to the chord's
  // length on screen.
  const std::vector<ScreenPoint> pts = bent_curve_points(c.s(x.p1), c.s(x.p2), x.bulge);
  std::vector<ImVec2> path;
  for (const ScreenPoint& p : pts) path.emplace_back(p.x, p.y);
  c.dl->AddPolyline(path.data(), static_cast<int>(path.size()), color_to_color32(x.style.color), 0, x.style.width);
  if (c.selected) c.dl->AddPolyline(path.data(), static_cast<int>(path.size()), kSelectBlue, 0, 2.5f);
}

void paint_kind(const Curve& x, const PaintCtx& c) {
  const ScreenPoint p0 = c.s(x.p1), p1 = c.s(x.cp1), p2 = c.s(x.cp2), p3 = c.s(x.p2);
  // Evaluates the cubic Bezier with its four Bernstein weights; at t = 0.5 they are 1/8, 3/8, 3/8
  // and 1/8.
  auto at = [&](float t) {
    const float u = 1 - t, b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return ScreenPoint{b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
  };
  ScreenPoint prev = p0;
  // Draws 32 chords, each starting where the last one ended. At i = 32 only b3 is nonzero, so the
  // curve finishes on p3.
  for (int i = 1; i <= 32; ++i) {
    const ScreenPoint q = at(static_cast<float>(i) / 32.0f);
    c.solid(prev, q, x.style);
    prev = q;
  }
}

}  // namespace korvane::chart::drawing_tools
