// The built-in vector pictures of the drawn icons, computed straight from the rectangle.
#include <cmath>
#include <vector>

#include "korvane-app/ui/icons.h"

namespace korvane::ui::detail {
namespace {

// Single-precision pi, used for the arc, ellipse and wave samples below; the angles passed to
// std::cos and std::sin are in radians.
constexpr float kPi = 3.14159265358979f;

// Packs a Color into the 32-bit form that ImDrawList calls take.
ImU32 col(Color c) { return kit::to_imu32(c); }

// Draws into one icon's rectangle on a borrowed draw list. It is filled by position in
// paint_drawn_icon, so the order of these fields must match that initialiser. Positions can scale
// with the rectangle through pct, px and py, while stroke widths, dot radii and tip sizes are
// plain pixels and stay the same at any icon size.
struct Pen {
  ImDrawList* dl;
  float x0, y0, x1, y1, w, h, cx, cy;
  Color tint;

  // Takes percentages from 0 to 100, not fractions, measured from the top left with y growing
  // downward. In a 20 by 20 rectangle at (100, 50), pct(15, 82) gives (103, 66.4).
  ImVec2 pct(float a, float b) const { return {x0 + a / 100.0f * w, y0 + b / 100.0f * h}; }
  float px(float a) const { return x0 + a / 100.0f * w; }
  float py(float b) const { return y0 + b / 100.0f * h; }

  void line(ImVec2 a, ImVec2 b, float th, Color c) const { dl->AddLine(a, b, col(c), th); }
  void line(ImVec2 a, ImVec2 b, float th) const { line(a, b, th, tint); }
  void dot(ImVec2 p, float r, Color c) const { dl->AddCircleFilled(p, r, col(c), 12); }
  void dot(ImVec2 p, float r) const { dot(p, r, tint); }
  // Strokes the points in the given order with the pen's tint. When closed, ImGui joins the last
  // point to the first, so the caller must not repeat the first one.
  void path(const std::vector<ImVec2>& pts, float th, bool closed = false) const {
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col(tint), closed ? ImDrawFlags_Closed : ImDrawFlags_None,
                    th);
  }
  // Two strokes into `end` from points `back` behind it along `dir` and `side` to each side.
  void open_tip(ImVec2 end, ImVec2 dir, float back, float side, float th) const {
    // The direction is normalised here, so callers may pass an unscaled difference of two points,
    // as Ray does. A zero direction draws nothing, which also avoids dividing by zero.
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (len <= 0.0f) return;
    // n is u turned a quarter turn. For an end at (17.5, 10), direction (1, 0), back 3.5 and side
    // 2.5, the base is (14, 10) and the strokes start at (14, 12.5) and (14, 7.5).
    const ImVec2 u(dir.x / len, dir.y / len), n(-u.y, u.x);
    const ImVec2 base(end.x - u.x * back, end.y - u.y * back);
    line(ImVec2(base.x + n.x * side, base.y + n.y * side), end, th);
    line(ImVec2(base.x - n.x * side, base.y - n.y * side), end, th);
  }
  // The fill goes down first so that the outline, in the full tint, stays visible on top of it.
  void box(ImVec2 a, ImVec2 b, Color fill, float outline, float rounding) const {
    dl->AddRectFilled(a, b, col(fill), rounding);
    dl->AddRect(a, b, col(tint), rounding, 0, outline);
  }
  // `every` is the distance between dash starts, gap included, and must be positive or the loop
  // would not advance. The last dash is cut at xb. From 3 to 17 with dash 3 and every 5.5, the
  // dashes are 3 to 6, 8.5 to 11.5 and 14 to 17.
  void dashed_h(float y, float xa, float xb, float dash, float every, float th, Color c) const {
    for (float x = xa; x < xb; x += every) line(ImVec2(x, y), ImVec2(std::min(x + dash, xb), y), th, c);
  }
  void dashed_v(float x, float ya, float yb, float dash, float every, float th, Color c) const {
    for (float y = ya; y < yb; y += every) line(ImVec2(x, y), ImVec2(x, std::min(y + dash, yb)), th, c);
  }
  // The tint weakened by a factor; the pictures here pass values between 0.08 and 0.6 for fills
  // and secondary strokes.
  Color fade(float k) const { return kit::fade(tint, k); }
};

ImVec2 sub(ImVec2 a, ImVec2 b) { return {a.x - b.x, a.y - b.y}; }

// Five horizontal levels placed evenly around the middle at 18, 34, 50, 66 and 82 percent. The
// middle one is the heaviest, and the two between it and the outer lines are inset by 2 pixels and
// thinner.
void fib_lines(const Pen& p) {
  const float xa = p.px(14), xb = p.px(86);
  p.line({xa, p.py(18)}, {xb, p.py(18)}, 1.0f, p.fade(0.55f));
  p.line({xa, p.py(82)}, {xb, p.py(82)}, 1.0f, p.fade(0.55f));
  p.line({xa, p.py(50)}, {xb, p.py(50)}, 1.8f);
  p.line({xa + 2, p.py(34)}, {xb - 2, p.py(34)}, 0.8f, p.fade(0.45f));
  p.line({xa + 2, p.py(66)}, {xb - 2, p.py(66)}, 0.8f, p.fade(0.45f));
  // The dots sit at opposite corners, on the left end of the top line and the right end of the
  // bottom line.
  p.dot(p.pct(14, 18), 2.0f);
  p.dot(p.pct(86, 82), 2.0f);
}

// Relies on star_points giving ten points around the outline with the spike tips at even indices
// and the notches between them at odd ones.
void star_filled(const Pen& p) {
  const auto pts = star_points(ImVec2(p.cx, p.cy), 0.40f * p.w, 0.17f * p.w);
  // The star is concave: the inner pentagon and five spikes, without edge fringes that
  // would show as seams between the pieces.
  const ImDrawListFlags saved = p.dl->Flags;
  // ImGui reads this flag when it adds each fill, so it has to be cleared before the first piece
  // is drawn.
  p.dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  const ImU32 c = col(p.tint);
  const ImVec2 inner[] = {pts[1], pts[3], pts[5], pts[7], pts[9]};
  p.dl->AddConvexPolyFilled(inner, 5, c);
  // Each spike is a tip with the notch on either side of it. The modulo matters for the first tip,
  // where the notch before index 0 is index 9, giving the triangle 9, 0, 1.
  for (int i = 0; i < 10; i += 2) p.dl->AddTriangleFilled(pts[(i + 9) % 10], pts[i], pts[i + 1], c);
  // Puts back the caller's flags, or whatever is drawn into this list afterwards would lose its
  // smoothed fills too.
  p.dl->Flags = saved;
}

}  // namespace

// Draws one icon by adding shapes to `dl` in painter's order, so fills come before the strokes
// that must show over them. Nothing is cached: the points are worked out again from the rectangle
// on each call.
void paint_drawn_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, Icon icon, Color tint) {
  const float w = max.x - min.x, h = max.y - min.y;
  const Pen p{dl, min.x, min.y, max.x, max.y, w, h, (min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, tint};
  // Short names for the edges, for shapes that keep a fixed pixel margin, such as L + 3, instead
  // of a percentage one.
  const float L = min.x, T = min.y, R = max.x, B = max.y, cx = p.cx, cy = p.cy;
  switch (icon) {
    case Icon::TrendLine: {
      const ImVec2 a = p.pct(15, 82), b = p.pct(82, 20);
      p.line(a, b, 1.9f);
      p.dot(a, 2.2f);
      // The arrowhead is a filled triangle 4.5 pixels long and 6 wide with its point on b. In a 20
      // by 20 icon at the origin, b is (16.4, 4) and the middle of the head's base lands near
      // (13.1, 7.1).
      const ImVec2 d = sub(b, a);
      const float len = std::sqrt(d.x * d.x + d.y * d.y);
      const ImVec2 u(d.x / len, d.y / len), n(-u.y, u.x);
      const ImVec2 base(b.x - u.x * 4.5f, b.y - u.y * 4.5f);
      dl->AddTriangleFilled(b, ImVec2(base.x + n.x * 3, base.y + n.y * 3), ImVec2(base.x - n.x * 3, base.y - n.y * 3),
                            col(tint));
      break;
    }
    case Icon::HorizontalLine:
      p.line({L + 2.5f, cy}, {R - 2.5f, cy}, 1.5f);
      // The tip directions point outward, away from the centre, so the strokes fold back over the
      // line.
      p.open_tip({L + 2.5f, cy}, {-1, 0}, 3.5f, 2.5f, 1.5f);
      p.open_tip({R - 2.5f, cy}, {1, 0}, 3.5f, 2.5f, 1.5f);
      break;
    case Icon::VerticalLine:
      p.line({cx, T + 2.5f}, {cx, B - 2.5f}, 1.5f);
      p.open_tip({cx, T + 2.5f}, {0, -1}, 3.5f, 2.5f, 1.5f);
      p.open_tip({cx, B - 2.5f}, {0, 1}, 3.5f, 2.5f, 1.5f);
      break;
    case Icon::Ray: {
      const ImVec2 a = p.pct(12, 82), b = p.pct(92, 18);
      p.line(a, b, 1.5f);
      p.dot(a, 2.0f);
      p.open_tip(b, sub(b, a), 4.2f, 3.5f, 1.5f);
      break;
    }
    case Icon::Polyline: {
      const std::vector<ImVec2> pts = {p.pct(5, 80), p.pct(35, 22), p.pct(65, 65), p.pct(95, 22)};
      p.path(pts, 1.5f);
      for (ImVec2 v : pts) p.dot(v, 1.8f);
      break;
    }
    case Icon::HorizontalRay:
      p.line({L + 4, cy}, {R - 3, cy}, 1.5f);
      p.dot({L + 4, cy}, 2.0f);
      p.open_tip({R - 3, cy}, {1, 0}, 3.5f, 2.5f, 1.5f);
      break;
    case Icon::PriceRange: {
      const float ya = p.py(25), yb = p.py(75);
      p.line({L + 3, ya}, {R - 3, ya}, 1.5f);
      p.line({L + 3, yb}, {R - 3, yb}, 1.5f);
      // The shaft stops 2 pixels short of each level line, so the arrow tips do not merge with the
      // strokes they point at.
      p.line({cx, ya + 2}, {cx, yb - 2}, 1.0f);
      p.open_tip({cx, ya + 2}, {0, -1}, 3.5f, 2.0f, 1.0f);
      p.open_tip({cx, yb - 2}, {0, 1}, 3.5f, 2.0f, 1.0f);
      break;
    }
    case Icon::DateRange: {
      const float xa = p.px(25), xb = p.px(75);
      p.line({xa, T + 3}, {xa, B - 3}, 1.5f);
      p.line({xb, T + 3}, {xb, B - 3}, 1.5f);
      p.line({xa + 1.5f, cy}, {xb - 1.5f, cy}, 1.0f);
      p.open_tip({xa + 1.5f, cy}, {-1, 0}, 3.0f, 2.5f, 1.0f);
      p.open_tip({xb - 1.5f, cy}, {1, 0}, 3.0f, 2.5f, 1.0f);
      break;
    }
    case Icon::ParallelChannel:
    case Icon::DisjointChannel: {
      // The corners run around the outline, as the convex fill needs. The edges are then 0 to 1
      // and 3 to 2, which leaves the left and right sides open.
      const ImVec2 q[] = {p.pct(10, 38), p.pct(90, 6), p.pct(90, 62), p.pct(10, 94)};
      dl->AddConvexPolyFilled(q, 4, col(p.fade(0.18f)));
      p.line(q[0], q[1], 1.5f);
      p.line(q[3], q[2], 1.5f);
      break;
    }
    case Icon::Pitchfork: {
      const ImVec2 root = p.pct(40, 50);
      p.line(p.pct(12, 50), root, 1.5f);
      p.line(root, p.pct(94, 22), 1.0f, p.fade(0.55f));
      p.line(root, p.pct(94, 78), 1.0f, p.fade(0.55f));
      p.line(root, p.pct(94, 50), 1.9f);
      p.dot(p.pct(12, 50), 2.2f);
      break;
    }
    case Icon::Fib:
      fib_lines(p);
      break;
    case Icon::FibExtension: {
      const ImVec2 a = p.pct(12, 85), b = p.pct(60, 28);
      p.line(a, b, 1.5f);
      p.dot(a, 1.8f);
      p.dot(b, 1.8f);
      p.line(p.pct(60, 12), p.pct(92, 12), 1.0f);
      p.line(p.pct(60, 5), p.pct(92, 5), 1.0f);
      p.line(b, p.pct(76, 20), 1.0f, p.fade(0.5f));
      break;
    }
    case Icon::FibFan: {
      const ImVec2 o = p.pct(15, 85);
      // f is the share of a 70 percent rise from the origin's height of 85, so 0.20 ends at 71
      // percent and 0.80 at 29.
      for (float f : {0.20f, 0.38f, 0.50f, 0.62f, 0.80f}) p.line(o, p.pct(90, 85 - f * 70), 1.0f);
      p.dot(o, 2.0f);
      break;
    }
    case Icon::FibArcs: {
      const ImVec2 o = p.pct(15, 85), e = p.pct(85, 15);
      p.line(o, e, 1.5f);
      const ImVec2 d = sub(e, o);
      const float len = std::sqrt(d.x * d.x + d.y * d.y);
      for (float k : {0.38f, 0.62f, 1.0f}) {
        std::vector<ImVec2> arc;
        for (int i = 0; i <= 12; ++i) {
          // Sweeps from -90 to 0 degrees in 12 steps of 7.5, hence 13 points. With y growing
          // downward, -90 points straight up, so each arc runs from above the origin round to its
          // right.
          const float a = -kPi / 2.0f + (kPi / 2.0f) * static_cast<float>(i) / 12.0f;
          // k scales the length of the diagonal. In a square icon the arc for 1.0 passes through
          // the diagonal's end point e.
          arc.emplace_back(o.x + k * len * std::cos(a), o.y + k * len * std::sin(a));
        }
        p.path(arc, 1.0f);
      }
      break;
    }
    case Icon::FibTimeZones: {
      const float xs[] = {8, 22, 38, 56, 76, 92};
      const std::uint8_t alphas[] = {255, 178, 156, 134, 112, 90};
      for (int i = 0; i < 6; ++i) {
        // The first line takes the opaque tint; the rest get weaker to the right, from 178 down to
        // 90 in steps of 22. at_alpha takes a byte here, unlike fade, which takes a factor.
        const Color c = i == 0 ? kit::opaque(tint) : kit::at_alpha(tint, alphas[i]);
        p.line({p.px(xs[i]), T + 3}, {p.px(xs[i]), B - 3}, 1.0f, c);
      }
      break;
    }
    case Icon::FibCircles: {
      // The centre shifts with the icon's width, but the three radii are fixed in pixels.
      const ImVec2 c(cx - 0.15f * w, cy);
      dl->AddCircle(c, 2.5f, col(kit::opaque(tint)), 24, 1.0f);
      dl->AddCircle(c, 4.5f, col(kit::opaque(tint)), 24, 1.0f);
      dl->AddCircle(c, 7.0f, col(kit::at_alpha(tint, 160)), 24, 1.0f);
      break;
    }
    case Icon::FibSpeedResistanceFan: {
      const ImVec2 o = p.pct(12, 88);
      p.line(o, p.pct(90, 88), 1.0f);
      p.line(o, p.pct(12, 12), 1.0f);
      // The ends lie along the top edge, between the upright at 12 percent and the diagonal at 90:
      // 31.5, 51 and 70.5 percent.
      for (float f : {0.25f, 0.5f, 0.75f}) p.line(o, p.pct(12 + f * 78, 12), 1.0f);
      p.line(o, p.pct(90, 12), 1.0f);
      p.dot(o, 2.0f);
      break;
    }
    case Icon::GannFan: {
      const ImVec2 o = p.pct(14, 86);
      p.line(o, p.pct(92, 55), 1.0f, p.fade(0.6f));
      p.line(o, p.pct(92, 15), 1.0f, p.fade(0.6f));
      p.line(o, p.pct(92, 32), 1.9f);
      p.dot(o, 2.4f);
      break;
    }
    case Icon::GannBox: {
      const ImVec2 a(L + 3.5f, T + 3.5f), b(R - 3.5f, B - 3.5f);
      dl->AddRect(a, b, col(tint), 0.0f, 0, 1.5f);
      p.line(a, b, 1.0f);
      p.line({a.x, b.y}, {b.x, a.y}, 1.0f);
      p.line({a.x, cy}, {b.x, cy}, 0.8f, p.fade(0.6f));
      p.line({cx, a.y}, {cx, b.y}, 0.8f, p.fade(0.6f));
      break;
    }
    case Icon::Rectangle:
      dl->AddRect({L + 3, T + 4}, {R - 3, B - 4}, col(tint), 1.0f, 0, 1.5f);
      break;
    case Icon::RotatedRectangle: {
      // hx and hy are half extents, and c and s act as the cosine and sine of one angle of about
      // 32.4 degrees, so they must be changed together. In a 20 by 20 icon the corner offset (8.4,
      // 5.6) turns into about (4.09, 9.23) from the centre.
      const float hx = 0.42f * w, hy = 0.28f * h, c = 0.8443f, s = 0.5358f;
      std::vector<ImVec2> pts;
      for (auto [dx, dy] : {std::pair{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}})
        pts.emplace_back(cx + dx * c - dy * s, cy + dx * s + dy * c);
      p.path(pts, 1.5f, true);
      break;
    }
    case Icon::Ellipse: {
      std::vector<ImVec2> pts;
      // Stops before i reaches 28, since that angle is a full turn and would repeat the first
      // point; the closed path supplies the last edge.
      for (int i = 0; i < 28; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / 28.0f;
        pts.emplace_back(cx + 0.40f * w * std::cos(a), cy + 0.33f * h * std::sin(a));
      }
      p.path(pts, 1.5f, true);
      break;
    }
    case Icon::Triangle:
      p.path({{cx, T + 3}, {R - 3, B - 3}, {L + 3, B - 3}}, 1.5f, true);
      break;
    case Icon::Arc: {
      std::vector<ImVec2> pts;
      // From 18 to 162 degrees the sine is positive, which means downward on screen, so this is a
      // bowl open at the top. The 19 points are 8 degrees apart, and both ends are included
      // because the path stays open.
      const float a0 = 18.0f * kPi / 180.0f, a1 = 162.0f * kPi / 180.0f;
      for (int i = 0; i <= 18; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / 18.0f;
        pts.emplace_back(cx + 0.40f * w * std::cos(a), cy + 0.38f * h * std::sin(a));
      }
      p.path(pts, 1.5f);
      p.dot(pts.front(), 1.8f);
      p.dot(pts.back(), 1.8f);
      break;
    }
    case Icon::Forecast: {
      const ImVec2 o(cx - 0.15f * w, cy), up(R - 3, p.py(15)), down(R - 3, p.py(85));
      p.line(o, up, 1.5f);
      p.line(o, down, 1.5f);
      p.line(up, down, 1.0f);
      p.dot(o, 2.0f);
      break;
    }
    case Icon::BarsPattern: {
      // Offsets are pixels in from either edge, mirrored left and right, so the space between the
      // innermost bars is the width minus 22. Lengths are fractions of the height, centred on cy.
      const float offsets[] = {3, 7, 11}, lengths[] = {0.55f, 0.75f, 0.45f};
      for (int i = 0; i < 3; ++i) {
        const float half = lengths[i] * h * 0.5f;
        p.line({L + offsets[i], cy - half}, {L + offsets[i], cy + half}, 1.5f);
        p.line({R - offsets[i], cy - half}, {R - offsets[i], cy + half}, 1.5f);
      }
      p.line({cx - 2, cy}, {cx + 2, cy}, 1.0f);
      p.line({cx, cy - 2}, {cx + 2, cy}, 1.0f);
      p.line({cx, cy + 2}, {cx + 2, cy}, 1.0f);
      break;
    }
    case Icon::CyclicLines: {
      const float xa = L + 3.5f, xb = R - 3.5f;
      std::vector<ImVec2> wave;
      for (int i = 0; i <= 28; ++i) {
        const float t = static_cast<float>(i) / 28.0f;
        // One full sine period in 29 points. The minus sign makes the first half rise on screen,
        // and the dashed lines below mark the half period and the end, where the wave crosses the
        // middle.
        wave.emplace_back(xa + (xb - xa) * t, cy - 0.28f * h * std::sin(2.0f * kPi * t));
      }
      p.path(wave, 1.8f);
      const Color dim = p.fade(0.5f);
      p.dashed_v((xa + xb) * 0.5f, T + 4, B - 4, 2.5f, 4.5f, 0.9f, dim);
      p.dashed_v(xb, T + 4, B - 4, 2.5f, 4.5f, 0.9f, dim);
      break;
    }
    case Icon::ElliottWave: {
      const std::vector<ImVec2> pts = {p.pct(8, 72),  p.pct(26, 28), p.pct(44, 52),
                                       p.pct(62, 12), p.pct(80, 42), p.pct(96, 5)};
      p.path(pts, 1.7f);
      for (ImVec2 v : pts) p.dot(v, 1.6f);
      break;
    }
    case Icon::AbcdPattern: {
      const std::vector<ImVec2> pts = {p.pct(8, 82), p.pct(35, 18), p.pct(62, 45), p.pct(92, 10)};
      p.path(pts, 1.5f);
      for (ImVec2 v : pts) p.dot(v, 1.8f);
      break;
    }
    case Icon::HeadShoulders: {
      const float yn = p.py(65);
      p.line({L + 2, yn}, {R - 2, yn}, 1.0f);
      // The outline returns to the neckline height of 65 percent on both sides of the head, with
      // the shoulders at 52 and the head at 12.
      p.path({{L + 2, yn}, p.pct(22, 52), p.pct(40, 65), p.pct(50, 12), p.pct(60, 65), p.pct(78, 52), {R - 2, yn}},
             1.5f);
      break;
    }
    case Icon::OrderBlock: {
      const ImVec2 a(L + 2.5f, T + 0.24f * h), b(R - 2.5f, B - 0.24f * h);
      p.box(a, b, p.fade(0.2f), 1.5f, 1.5f);
      // s is the width of one of three equal slots after 3 pixels of padding on each side. For a
      // 20 pixel wide icon the box is 15 wide, s is 3, and the bars are centred at x = 7, 10 and
      // 13.
      const float bh = b.y - a.y, s = (b.x - a.x - 6.0f) / 3.0f;
      // Top and bottom of each body as fractions of the box height, not of the icon's.
      const float spans[3][2] = {{0.25f, 0.78f}, {0.12f, 0.62f}, {0.30f, 0.85f}};
      // The floor keeps bodies visible in small icons; it takes over once a slot is narrower than
      // about 2.7 pixels.
      const float body_w = std::max(0.55f * s, 1.5f);
      for (int i = 0; i < 3; ++i) {
        const float x = L + 2.5f + 3.0f + (0.5f + static_cast<float>(i)) * s;
        const float top = a.y + spans[i][0] * bh, bottom = a.y + spans[i][1] * bh;
        p.line({x, a.y + 2}, {x, bottom}, 0.9f);
        dl->AddRectFilled({x - body_w * 0.5f, top}, {x + body_w * 0.5f, bottom}, col(tint), 0.5f);
      }
      break;
    }
    case Icon::FairValueGap: {
      // The two boxes end 7 percent of the height above and below the middle, leaving a gap of 14
      // percent for the faint line.
      p.box(p.pct(14, 8), {p.px(86), cy - 0.07f * h}, p.fade(0.22f), 1.5f, 1.0f);
      p.box({p.px(14), cy + 0.07f * h}, p.pct(86, 92), p.fade(0.22f), 1.5f, 1.0f);
      p.line({p.px(14) + 3, cy}, {p.px(86) - 3, cy}, 1.0f, p.fade(0.5f));
      break;
    }
    case Icon::BreakerBlock: {
      p.box({L + 3, p.py(22)}, {R - 3, cy + 0.08f * h}, p.fade(0.18f), 1.5f, 1.0f);
      // Drawn after the box so that the arrow crosses over its fill and outline.
      p.line({cx, p.py(6)}, {cx, p.py(92)}, 1.5f);
      p.line({cx - 2.5f, p.py(82)}, {cx, p.py(92)}, 1.5f);
      p.line({cx + 2.5f, p.py(82)}, {cx, p.py(92)}, 1.5f);
      break;
    }
    case Icon::PremiumDiscount: {
      p.box({L + 3, T + 3}, {R - 3, cy}, p.fade(0.18f), 1.0f, 0.0f);
      p.box({L + 3, cy}, {R - 3, B - 3}, p.fade(0.08f), 1.0f, 0.0f);
      // Both boxes have an edge at cy; this thicker line comes last and covers the two thinner
      // outlines there.
      p.line({L + 3, cy}, {R - 3, cy}, 1.5f);
      break;
    }
    case Icon::LiquidityLevel:
      p.dashed_h(cy, L + 3, R - 3, 3.0f, 5.5f, 1.5f, tint);
      p.path({{L + 2, cy - 2.5f}, {L + 5, cy}, {L + 2, cy + 2.5f}}, 1.0f);
      break;
    case Icon::ChochLabel:
      p.path({{L + 3, cy + 2}, p.pct(50, 25), {R - 3, p.py(72)}, p.pct(60, 82)}, 1.5f);
      p.line({L + 3, p.py(88)}, {R - 3, p.py(88)}, 1.0f);
      break;
    case Icon::BosLabel: {
      const float y = p.py(38);
      // The level is split at the centre: full tint up to the arrow, half strength after it.
      p.line({L + 3, y}, {cx, y}, 1.0f);
      p.line({cx, y}, {R - 3, y}, 1.0f, p.fade(0.5f));
      p.line({cx, p.py(46)}, {cx, p.py(85)}, 1.5f);
      p.line({cx - 2.5f, p.py(72)}, {cx, p.py(85)}, 1.5f);
      p.line({cx + 2.5f, p.py(72)}, {cx, p.py(85)}, 1.5f);
      break;
    }
    case Icon::PowerOfThree: {
      const float s1 = p.px(35), s2 = p.px(65);
      p.line({s1, T + 3}, {s1, B - 3}, 1.0f);
      p.line({s2, T + 3}, {s2, B - 3}, 1.0f);
      p.line({L + 3, cy}, {s1 - 2, cy}, 1.5f);
      p.path({{s1 + 1, cy}, p.pct(50, 25), {s2 - 1, p.py(30)}}, 1.5f);
      p.line({s2 + 1, p.py(30)}, {R - 3, cy}, 1.5f);
      break;
    }
    case Icon::Imbalance: {
      const float top = cy - 0.15f * h, bottom = cy + 0.15f * h;
      dl->AddRectFilled({p.px(12), top}, {p.px(88), bottom}, col(p.fade(0.12f)));
      p.line({p.px(12), top}, {p.px(88), top}, 1.5f);
      p.line({p.px(12), bottom}, {p.px(88), bottom}, 1.5f);
      const ImVec2 end(cx, top + 1);
      p.line({cx, p.py(10)}, end, 1.0f);
      p.line({cx - 2, top + 5}, end, 1.0f);
      p.line({cx + 2, top + 5}, end, 1.0f);
      break;
    }
    case Icon::Wyckoff: {
      // The two columns use different units: x is a fraction from 0 to 1 of the width inside 3
      // pixel margins, y is a percentage of the full height. In a 20 by 20 icon {0.46, 68} becomes
      // (9.44, 13.6).
      const float pts[][2] = {{0, 30},     {0.14f, 55}, {0.22f, 72}, {0.34f, 60}, {0.46f, 68},
                              {0.58f, 55}, {0.72f, 38}, {0.86f, 18}, {1, 5}};
      std::vector<ImVec2> v;
      for (auto& q : pts) v.emplace_back(L + 3 + q[0] * (w - 6), p.py(q[1]));
      p.path(v, 1.8f);
      // These indices refer to the table above: 2 is its lowest point on screen and 8 its last.
      // Inserting a row means updating them.
      p.dot(v[2], 2.0f);
      p.dot(v[4], 2.0f);
      p.dot(v[8], 2.0f);
      break;
    }
    case Icon::ChevronDown:
      p.path({p.pct(22, 40), p.pct(50, 68), p.pct(78, 40)}, 1.5f);
      break;
    case Icon::ChevronRight:
      p.path({p.pct(40, 22), p.pct(68, 50), p.pct(40, 78)}, 1.5f);
      break;
    case Icon::StarFilled:
      star_filled(p);
      break;
    // An icon without a case here adds nothing to the draw list, and the caller gets no signal of
    // it.
    default:
      break;
  }
}

}  // namespace korvane::ui::detail
