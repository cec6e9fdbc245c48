// Painting of the lines, channels, ranges and Fibonacci drawings.
#include <algorithm>
#include <cmath>

#include "korvane-app/chart/drawing_tools/paint_kinds.h"
#include "korvane-app/drawing/fib.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;

namespace {

// The ray flag picks the clipping helper: RayLine passes true, ExtendedLine passes false. When the
// helper finds no segment in the pane, the raw stretch from a to b is drawn instead, without the
// highlight call.
void extended_or_segment(const PaintCtx& c, ScreenPoint a, ScreenPoint b, const LineStyle& st, bool ray) {
  const auto seg = ray ? clip_ray_to_rect(a, b, c.in.pane) : extended_line_segment(a, b, c.in.pane);
  if (seg) {
    c.styled(seg->first, seg->second, st);
    c.highlight(seg->first, seg->second);
  } else {
    c.styled(a, b, st);
  }
}

// Callers pass p1 as the start and a point on p2's x as the second point, so the fan opens from
// p1. With no visible segment nothing is drawn; unlike extended_or_segment there is no fallback.
void fan_line(const PaintCtx& c, ScreenPoint from, ScreenPoint through, std::uint32_t col, float w) {
  if (auto seg = visible_ray_segment(from, through, c.in.pane)) c.line(seg->first, seg->second, col, w);
}

void vline(const PaintCtx& c, float x, std::uint32_t col, float w) {
  c.line({x, c.in.pane.min_y}, {x, c.in.pane.max_y}, col, w);
}

// Each radius is the level's ratio times r, so with r at 80 px a 0.5 level gives a 40 px circle.
// Colour comes from the level, while st supplies the line width. Hidden levels are skipped here,
// so callers can pass the whole list.
void circles(const PaintCtx& c, ScreenPoint centre, float r, const LineStyle& st, const FibLevelList& levels) {
  for (const FibLevel& l : levels)
    if (l.visible) c.dl->AddCircle(ImVec2(centre.x, centre.y), l.ratio * r, color_to_color32(l.color), 64, st.width);
}

// Measures in pixels, after mapping. Bars and prices have no common unit, so a radius can't be
// taken from the world points, and it changes as the chart is zoomed.
float dist(ScreenPoint a, ScreenPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Multiples of the p1 to p2 bar distance at which the time tools put vertical lines. The list
// starts 1, 2, so the sequence's repeated 1 doesn't draw the same line twice.
constexpr int kFibTimes[] = {1, 2, 3, 5, 8, 13, 21, 34};

}  // namespace

std::string horizontal_line_label(float price, std::optional<double> step) {
  return market::format_price_for_step(price, 2, step);
}

void paint_kind(const TrendLine& x, const PaintCtx& c) {
  c.styled(c.s(x.p1), c.s(x.p2), x.style);
  c.highlight(c.s(x.p1), c.s(x.p2));
}
void paint_kind(const ExtendedLine& x, const PaintCtx& c) {
  extended_or_segment(c, c.s(x.p1), c.s(x.p2), x.style, false);
}
void paint_kind(const RayLine& x, const PaintCtx& c) {
  extended_or_segment(c, c.s(x.origin), c.s(x.p2), x.style, true);
}
void paint_kind(const HorizontalLine& x, const PaintCtx& c) {
  const float y = c.y(x.price);
  // A price outside the pane draws neither line nor label. A price exactly on an edge still counts
  // as inside.
  if (y < c.in.pane.min_y || y > c.in.pane.max_y) return;
  c.styled({c.in.pane.min_x, y}, {c.in.pane.max_x, y}, x.style);
  c.highlight({c.in.pane.min_x, y}, {c.in.pane.max_x, y});
  // At the right end, by the price axis: the left end is where the legend's rows are.
  if (x.style.show_label)
    anchored_text(c.dl, {c.in.pane.max_x - 4, y}, horizontal_line_label(x.price, c.in.price_step),
                  color_to_color32(x.style.color), 9.0f, 1.0f, 1.0f);
}
void paint_kind(const VerticalLine& x, const PaintCtx& c) {
  const float px = c.x(x.candle_idx);
  c.styled({px, c.in.pane.min_y}, {px, c.in.pane.max_y}, x.style);
  c.highlight({px, c.in.pane.min_y}, {px, c.in.pane.max_y});
}
void paint_kind(const HorizontalChannel& x, const PaintCtx& c) {
  const float yt = c.y(x.top), yb = c.y(x.bottom);
  const PaneRect& r = c.in.pane;
  c.styled({r.min_x, yt}, {r.max_x, yt}, x.style);
  c.styled({r.min_x, yb}, {r.max_x, yb}, x.style);
  // The fill comes after both border lines and lies over them, so its alpha has to stay low for
  // the lines to show through.
  c.rect({r.min_x, yt}, {r.max_x, yb}, with_alpha(color_to_color32(x.style.color), 12), 0, 0);
  c.highlight({r.min_x, yt}, {r.max_x, yt});
  c.highlight({r.min_x, yb}, {r.max_x, yb});
}
void paint_kind(const ParallelChannel& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2), p3 = c.s(x.p3);
  // Pixel offset from p1 to p3. Adding it to both ends gives a second line that is parallel on
  // screen and starts at p3: a (10,50), b (110,30) and p3 (10,90) give an offset of (0,40) and a
  // line from (10,90) to (110,70).
  const ScreenPoint d{p3.x - a.x, p3.y - a.y};
  c.styled(a, b, x.style);
  c.styled({a.x + d.x, a.y + d.y}, {b.x + d.x, b.y + d.y}, x.style);
  c.highlight(a, b);
}
void paint_kind(const RegressionChannel& x, const PaintCtx& c) {
  // Converting a negative, NaN or too large double to an unsigned integer is undefined, so those
  // cases are handled before the cast. The negated test also catches NaN, and 1.8e19 lies just
  // below the 64-bit limit. Fractions are cut off: 12.9 becomes bar 12.
  auto bar = [](double v) -> std::uint64_t {
    if (!(v > 0.0)) return 0;
    return v >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(v);
  };
  const std::uint64_t first = bar(x.p1.candle_idx), end = bar(x.p2.candle_idx);
  const auto& close = c.in.series.close;
  // Nothing is drawn when p2 is on or left of p1's bar, or when the span runs past the loaded
  // closes. The end may equal the number of closes, so it works as a bound one past the last bar.
  if (end <= first || end > close.size()) return;
  const RegressionChannelLines lines = regression_channel(close, first, end, x.stddev_mult);
  // Works on a copy, because the drawing is const: the dash is forced to solid, while colour and
  // width stay as the user's style has them.
  LineStyle solid = x.style;
  solid.dash = LineDash::Solid;
  draw_bar_value_line(c.dl, first, lines.mid, c.in, solid);
  draw_bar_value_line(c.dl, first, lines.upper, c.in, solid);
  draw_bar_value_line(c.dl, first, lines.lower, c.in, solid);
}
void paint_kind(const PriceRange& x, const PaintCtx& c) {
  const PaneRect& r = c.in.pane;
  const float yt = c.y(x.top), yb = c.y(x.bottom);
  c.rect({r.min_x, yt}, {r.max_x, yb}, shape_fill_color(x.style), color_to_color32(x.style.line.color),
         x.style.line.width);
  // The two bytes are the UTF-8 form of the Greek capital delta. The difference is taken as an
  // absolute value, so 108.25 and 110.50 give 2.25 in either order.
  c.label({r.min_x + 2, yt + 2}, "\xCE\x94" + fixed_text(std::fabs(x.top - x.bottom), 2),
          color_to_color32(x.style.line.color));
}
void paint_kind(const DateRange& x, const PaintCtx& c) {
  const float x1 = c.x(x.t1), x2 = c.x(x.t2);
  // t1 and t2 can come in either order, so the edges are sorted before the band is drawn over the
  // full pane height.
  c.rect({std::min(x1, x2), c.in.pane.min_y}, {std::max(x1, x2), c.in.pane.max_y}, shape_fill_color(x.style),
         color_to_color32(x.style.line.color), x.style.line.width);
}
void paint_kind(const PriceDateRange& x, const PaintCtx& c) {
  c.rect(c.s(x.p1), c.s(x.p2), shape_fill_color(x.style), color_to_color32(x.style.line.color), x.style.line.width);
}
void paint_kind(const CrossLine& x, const PaintCtx& c) {
  const ScreenPoint p = c.s(x.pos);
  c.styled({c.in.pane.min_x, p.y}, {c.in.pane.max_x, p.y}, x.style);
  c.styled({p.x, c.in.pane.min_y}, {p.x, c.in.pane.max_y}, x.style);
}
void paint_kind(const DisjointAngle& x, const PaintCtx& c) {
  // Starts at the second point and joins it to the one before, so an empty or single-point drawing
  // paints nothing.
  for (std::size_t i = 1; i < x.points.size(); ++i) {
    c.styled(c.s(x.points[i - 1]), c.s(x.points[i]), x.style);
    c.highlight(c.s(x.points[i - 1]), c.s(x.points[i]));
  }
}
void paint_kind(const FibRetracement& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  // Level lines run just between the two anchors' x positions. Sorting them keeps the labels to
  // the right of the lines, whichever way the drawing was dragged.
  const float xl = std::min(a.x, b.x), xr = std::max(a.x, b.x);
  for (const FibLevelPrice& lp : fib_level_prices(x.p1.price, x.p2.price, x.levels)) {
    const float y = c.y(lp.price);
    const std::uint32_t col = color_to_color32(lp.level->color);
    c.line({xl, y}, {xr, y}, col, x.style.width);
    c.label({xr + 3, y}, lp.level->label + " " + fixed_text(lp.price, 2), col);
  }
}
namespace {
// Shared by both extension tools, which pass differently computed levels. Lines cross the whole
// pane, while the labels sit by p3's x. The label shows the ratio, such as 1.618, and not the
// price.
void extension_levels(const PaintCtx& c, const std::array<FibExtensionPrice, 4>& levels, float label_x,
                      const LineStyle& st) {
  const std::uint32_t col = color_to_color32(st.color);
  for (const FibExtensionPrice& l : levels) {
    const float y = c.y(l.price);
    c.line({c.in.pane.min_x, y}, {c.in.pane.max_x, y}, col, st.width);
    c.label({label_x + 3, y}, fixed_text(l.ratio, 3), col);
  }
}
}  // namespace
void paint_kind(const FibExtension& x, const PaintCtx& c) {
  extension_levels(c, fib_extension_levels_abs(x.p1.price, x.p2.price, x.p3.price), c.s(x.p3).x, x.style);
}
void paint_kind(const TrendBasedFibExt& x, const PaintCtx& c) {
  // The two legs p1 to p2 and p2 to p3 are drawn before the levels; FibExtension draws levels
  // alone.
  c.styled(c.s(x.p1), c.s(x.p2), x.style);
  c.styled(c.s(x.p2), c.s(x.p3), x.style);
  extension_levels(c, fib_extension_levels_signed(x.p1.price, x.p2.price, x.p3.price), c.s(x.p3).x, x.style);
}
void paint_kind(const FibFan& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  for (const FibLevel& l : x.levels) {
    if (!l.visible) continue;
    // The ray's second point is at p2's x, at a share of the price move. From 100 to 110 a ratio
    // of 0.5 aims at 105; ratio 0 gives a level ray and ratio 1 goes through p2.
    const float price = x.p1.price + l.ratio * (x.p2.price - x.p1.price);
    fan_line(c, a, {b.x, c.y(price)}, color_to_color32(l.color), x.style.width);
  }
}
void paint_kind(const FibArcs& x, const PaintCtx& c) {
  // The base radius is the pixel distance from p1 to p2, so a level with ratio 1 passes through
  // p2.
  circles(c, c.s(x.p1), dist(c.s(x.p1), c.s(x.p2)), x.style, x.levels);
}
void paint_kind(const FibWedge& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  const float d = x.p2.price - x.p1.price;
  const std::uint32_t col = color_to_color32(x.style.color);
  // Two rays from p1 bound the wedge: one at 38.2 % of the price move and one through p2 itself.
  // For a move from 100 to 110 they pass 103.82 and 110 at p2's x.
  fan_line(c, a, {b.x, c.y(x.p1.price + 0.382f * d)}, col, x.style.width);
  fan_line(c, a, {b.x, c.y(x.p1.price + d)}, col, x.style.width);
}
void paint_kind(const FibSpiral& x, const PaintCtx& c) {
  const ScreenPoint o = c.s(x.origin);
  const float r = dist(o, c.s(x.p2));
  // Anchors that nearly coincide on screen give no usable radius, so nothing is drawn.
  if (r <= 0.5f) return;
  // Dividing by 13, the last multiplier in the loop, makes the largest circle pass through p2.
  // With r at 130 px the unit is 10 px and the radii run from 10 to 130.
  const float u = r / 13.0f;
  for (int k : {1, 1, 2, 3, 5, 8, 13})
    c.dl->AddCircle(ImVec2(o.x, o.y), k * u, color_to_color32(x.style.color), 64, x.style.width);
}
void paint_kind(const FibSpeedResistanceArcs& x, const PaintCtx& c) {
  const ScreenPoint o = c.s(x.p1);
  const float r = dist(o, c.s(x.p2));
  // Thirds and half of the p1 to p2 pixel distance, then the full distance, whose circle passes
  // through p2.
  for (float f : {1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f})
    c.dl->AddCircle(ImVec2(o.x, o.y), f * r, color_to_color32(x.style.color), 64, x.style.width);
}
void paint_kind(const FibSpeedResistanceFan& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  // The same fractions as in the arcs, but applied to the price move: from 100 to 130 the rays
  // pass 110, 115, 120 and 130 at p2's x.
  for (float f : {1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f})
    fan_line(c, a, {b.x, c.y(x.p1.price + f * (x.p2.price - x.p1.price))}, color_to_color32(x.style.color),
             x.style.width);
}
void paint_kind(const FibTimeZones& x, const PaintCtx& c) {
  // The absolute value sends the lines to the right of p1, even if p2 lies to its left. With p1 on
  // bar 100 and p2 on bar 97 the spacing is 3, and the first lines fall on bars 103, 106, 109 and
  // 115. Anchors on one bar put all lines on that bar.
  const double d = std::fabs(x.p2.candle_idx - x.p1.candle_idx);
  for (int k : kFibTimes) vline(c, c.x(x.p1.candle_idx + k * d), color_to_color32(x.style.color), x.style.width);
}
void paint_kind(const TrendBasedFibTime& x, const PaintCtx& c) {
  c.styled(c.s(x.p1), c.s(x.p2), x.style);
  c.styled(c.s(x.p2), c.s(x.p3), x.style);
  // The spacing comes from p1 and p2, but counting starts at p3. With a spacing of 4 and p3 on bar
  // 50, the line for 5 falls on bar 70. Its label shows the multiple, 5, and not the number of
  // bars.
  const double d = std::fabs(x.p2.candle_idx - x.p1.candle_idx);
  const std::uint32_t col = color_to_color32(x.style.color);
  for (int k : kFibTimes) {
    const float px = c.x(x.p3.candle_idx + k * d);
    vline(c, px, col, x.style.width);
    c.label({px + 2, c.in.pane.min_y + 12}, std::to_string(k), col);
  }
}
void paint_kind(const FibCircles& x, const PaintCtx& c) {
  circles(c, c.s(x.center), dist(c.s(x.center), c.s(x.p2)), x.style, x.levels);
}

}  // namespace korvane::chart::drawing_tools
