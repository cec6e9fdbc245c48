/*
 * Turns clicks and freehand strokes into finished drawings. Clicks gather in `placed_points` until
 * the active tool has enough of them; build_shape then makes the record, adding default styles and
 * derived values, while kinds needing one click go through one_click_shape. A stroke is begun,
 * appended to and ended by separate calls, and an open-ended placement is closed by
 * finish_open_placement. The kind comes from `state.tool`, so the tool may return to Select only
 * after the shape is built. The preview uses the same builder on the stored points plus the
 * pointer, without changing the state.
 */
#include "korvane-app/drawing/placing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "korvane-app/drawing/fib.h"
#include "korvane-app/drawing/magnet.h"

namespace korvane::drawing {
namespace {

constexpr double kTinyDelta = 2.220446049250313e-16;

// If one price is NaN the other is returned, so `hi` and `lo` in build_shape are NaN only when
// both prices are.
float higher(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
float lower(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }

float angle_deg(double dx, double dp) {
  // Two points that practically coincide have no direction and get 0. Otherwise the angle is taken
  // in bar and price units, not on screen: 1 bar and 1 price unit give 45 degrees whatever the
  // zoom.
  if (std::fabs(dx) <= kTinyDelta && std::fabs(dp) <= kTinyDelta) return 0.0f;
  return static_cast<float>(std::atan2(dp, dx) * 180.0 / std::numbers::pi);
}

std::string two_decimals(float v) {
  // Large enough for any float: the longest has 39 digits before the point, plus a sign and two
  // decimals.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

// One-click kinds built at the click point.
std::optional<Shape> one_click_shape(const DrawingState& st, ShapeKind kind, const WorldPoint& c,
                                     const ChartViewport& v) {
  const ShapeId id = ShapeId::v4();
  const LineStyle& ls = st.default_line_style;
  const ShapeStyle& ss = st.default_shape_style;
  switch (kind) {
    case ShapeKind::HorizontalLine:
      return HorizontalLine{id, c.price, ls};
    case ShapeKind::VerticalLine:
      return VerticalLine{id, c.candle_idx, ls};
    case ShapeKind::CrossLine:
      return CrossLine{id, c, ls};
    case ShapeKind::TextLabel:
      return TextLabel{id, c, st.default_text, st.font_size, ls.color};
    case ShapeKind::Note:
      return Note{id, c, st.default_text, ss};
    case ShapeKind::PriceLabel:
      return PriceLabel{id, c, two_decimals(c.price), ls.color};
    case ShapeKind::AnchoredNote:
      return AnchoredNote{id, c.candle_idx, st.default_text, ss};
    case ShapeKind::ArrowUp:
      return ArrowUp{id, c, ls.color};
    case ShapeKind::ArrowDown:
      return ArrowDown{id, c, ls.color};
    case ShapeKind::ArrowLeft:
      return ArrowLeft{id, c, ls.color};
    case ShapeKind::ArrowRight:
      return ArrowRight{id, c, ls.color};
    case ShapeKind::Flag:
      return Flag{id, c.candle_idx, c.price, ls.color, st.default_text};
    case ShapeKind::Sticker:
      return Sticker{id, c, std::string(kPushpinEmoji)};
    case ShapeKind::Sign:
      return Sign{id, c, st.default_text, ls.color};
    case ShapeKind::LongPosition:
      // These two need the viewport, because their size follows the visible price range and bar
      // count.
      return default_position_shape(false, c, v, ss);
    case ShapeKind::ShortPosition:
      return default_position_shape(true, c, v, ss);
    case ShapeKind::ChochLabel:
      return ChochLabel{id, c, true};
    case ShapeKind::BosLabel:
      return BosLabel{id, c, true};
    case ShapeKind::Inducement:
      return Inducement{id, c, true};
    default:
      // No shape means that drawing_click_place returns before it pushes an undo step, adds
      // anything or changes the tool.
      return std::nullopt;
  }
}

// The multi-point kinds from points C1..Cn (n >= 1).
std::optional<Shape> build_shape(const DrawingState& st, ShapeKind kind, std::vector<WorldPoint> pts,
                                 std::vector<std::uint64_t> breaks) {
  if (pts.empty()) return std::nullopt;
  const ShapeId id = ShapeId::v4();
  const LineStyle& ls = st.default_line_style;
  const ShapeStyle& ss = st.default_shape_style;
  // Copied by value, because several cases below move `pts` away. A missing second point repeats
  // the first and a missing third repeats the second, so a short list still gives a complete
  // record.
  const WorldPoint c1 = pts[0];
  const WorldPoint c2 = pts.size() >= 2 ? pts[1] : c1;
  const WorldPoint c3 = pts.size() >= 3 ? pts[2] : c2;
  // Reads `pts` by reference, so it may only be used in cases that do not move the list. Corners
  // not yet placed collapse onto the first point.
  auto nth_or_first = [&](std::size_t i) { return i < pts.size() ? pts[i] : c1; };
  const double dx = c2.candle_idx - c1.candle_idx;
  const float dp = c2.price - c1.price;
  const float hi = higher(c1.price, c2.price), lo = lower(c1.price, c2.price);
  using K = ShapeKind;
  switch (kind) {
    case K::TrendLine:
      return TrendLine{id, c1, c2, ls};
    case K::ExtendedLine:
      return ExtendedLine{id, c1, c2, ls};
    case K::FibWedge:
      return FibWedge{id, c1, c2, ls};
    case K::FibSpeedResistanceArcs:
      return FibSpeedResistanceArcs{id, c1, c2, ls};
    case K::FibSpeedResistanceFan:
      return FibSpeedResistanceFan{id, c1, c2, ls};
    case K::FibTimeZones:
      return FibTimeZones{id, c1, c2, ls};
    case K::TimeCycles:
      return TimeCycles{id, c1, c2, ls};
    case K::GannLine:
      return GannLine{id, c1, c2, angle_deg(dx, dp), ls};
    case K::ParallelLines:
      // A tenth of the price leg, without its sign: from 100 to 150 this is 5. SineWave below
      // takes half in the same way, 25.
      return ParallelLines{id, c1, c2, 0.1f * std::fabs(dp), ls};
    case K::Arc:
      return Arc{id, c1, c2, 0.3f, ls};
    case K::SineWave:
      return SineWave{id, c1, c2, 0.5f * std::fabs(dp), ls};
    case K::RayLine:
      return RayLine{id, c1, c2, ls};
    case K::FibSpiral:
      return FibSpiral{id, c1, c2, ls};
    case K::FibRetracement:
      return FibRetracement{id, c1, c2, default_fib_levels(), ls};
    case K::FibFan:
      return FibFan{id, c1, c2, default_fib_levels(), ls};
    case K::FibArcs:
      return FibArcs{id, c1, c2, default_fib_levels(), ls};
    case K::FibCircles:
      return FibCircles{id, c1, c2, default_fib_levels(), ls};
    case K::HorizontalChannel:
      // Sorted prices make the result independent of which edge was placed first.
      return HorizontalChannel{id, hi, lo, ls};
    case K::RegressionChannel:
      return RegressionChannel{id, c1, c2, 2.0f, ls};
    case K::PriceRange:
      return PriceRange{id, hi, lo, ss};
    case K::DateRange:
      return DateRange{id, c1.candle_idx, c2.candle_idx, ss};
    case K::PriceDateRange:
      return PriceDateRange{id, c1, c2, ss};
    case K::GannBox:
      return GannBox{id, c1, c2, ss};
    case K::Rectangle:
      return Rectangle{id, c1, c2, ss};
    case K::WyckoffRangeBox:
      return WyckoffRangeBox{id, c1, c2, ss};
    case K::WyckoffCauseEffect:
      return WyckoffCauseEffect{id, c1, c2, ss};
    case K::Imbalance:
      return Imbalance{id, c1, c2, ss};
    case K::ParallelChannel:
      return ParallelChannel{id, c1, c2, c3, ls};
    case K::FibExtension:
      return FibExtension{id, c1, c2, c3, ls};
    case K::TrendBasedFibExt:
      return TrendBasedFibExt{id, c1, c2, c3, ls};
    case K::TrendBasedFibTime:
      return TrendBasedFibTime{id, c1, c2, c3, ls};
    case K::Pitchfork:
      return Pitchfork{id, c1, c2, c3, ls};
    case K::PitchforkSchiff:
      return PitchforkSchiff{id, c1, c2, c3, ls};
    case K::InsidePitchfork:
      return InsidePitchfork{id, c1, c2, c3, ls};
    case K::Triangle:
      return Triangle{id, c1, c2, c3, ss};
    case K::PowerOfThree:
      return PowerOfThree{id, c1, c2, c3, ss};
    case K::GannFan: {
      // The scale is price per bar. Counting at least one bar avoids dividing by zero for a
      // vertical leg, and the lower limit keeps a flat leg from giving a zero slope. A leg of 10
      // bars and 5 in price gives 0.5.
      const float run = static_cast<float>(std::max(std::fabs(dx), 1.0));
      return GannFan{id, c1, std::max(std::fabs(dp) / run, 0.0001f), ls};
    }
    case K::GannSquare: {
      // The larger of the bar distance and the price distance wins, compared as plain numbers: 10
      // bars and 5 in price give 10. The small minimum prevents a zero-sized square when both
      // points coincide.
      const float size = std::max({static_cast<float>(std::fabs(dx)), std::fabs(dp), 0.0001f});
      return GannSquare{id, c1, size, ss};
    }
    case K::RotatedRectangle: {
      // The third point only sets the angle, seen from the middle of the first two. With (0, 100),
      // (10, 110) and (15, 115) the middle is (5, 105) and the angle 45 degrees. With two points,
      // the third repeats the second.
      const double mx = (c1.candle_idx + c2.candle_idx) / 2.0;
      const double mp = (static_cast<double>(c1.price) + c2.price) / 2.0;
      return RotatedRectangle{id, c1, c2, angle_deg(c3.candle_idx - mx, c3.price - mp), ss};
    }
    case K::Ellipse:
      // The first point is the centre, and the distances to the second become the radii, so the
      // direction of the drag does not matter.
      return Ellipse{id, c1, std::fabs(dx), std::fabs(dp), ss};
    case K::Curve:
      return Curve{id, c1, c2, c3, c2, ls};
    case K::DisjointAngle:
      return DisjointAngle{id, std::move(pts), ls};
    case K::Brush:
      return Brush{id, std::move(pts), ls};
    case K::GhostFeed:
      return GhostFeed{id, std::move(pts), ls};
    case K::ThreeDrives:
      return ThreeDrives{id, std::move(pts), ls};
    case K::Highlighter:
      // Breaks are indices into the points, so both lists must be handed over together. The width
      // is raised to at least 16 even if the default line is thinner.
      return Highlighter{id, std::move(pts), std::move(breaks), ls.color, std::max(ls.width, 16.0f)};
    case K::CalloutBox:
      return CalloutBox{id, c1, st.default_text, ss};
    case K::Measure:
      return Measure{id, c1, c2};
    case K::Forecast:
      return Forecast{id, std::move(pts), 0.05f, ls};
    case K::BarsPattern:
      return BarsPattern{id, c1.candle_idx, c2.candle_idx, c3.candle_idx, ls};
    case K::CyclicLines:
      // The spacing loses its sign, so a second point left of the first gives the same spacing as
      // one to the right.
      return CyclicLines{id, c1.candle_idx, std::fabs(dx), 6, ls};
    case K::ElliottWave:
      return ElliottWave{id, std::move(pts), {"1", "2", "3", "4", "5"}, ls};
    case K::AbcdPattern:
      return AbcdPattern{id, {c1, nth_or_first(1), nth_or_first(2), nth_or_first(3)}, ls};
    case K::XabcdPattern:
      return XabcdPattern{id, {c1, nth_or_first(1), nth_or_first(2), nth_or_first(3), nth_or_first(4)}, ls};
    case K::CypherPattern:
      return CypherPattern{id, {c1, nth_or_first(1), nth_or_first(2), nth_or_first(3), nth_or_first(4)}, ls};
    case K::HeadShoulders:
      return HeadShoulders{id, std::move(pts), false, ls};
    case K::WyckoffAccumulation:
      return WyckoffAccumulation{id, c1, c2, default_accumulation_phases(c1, c2)};
    case K::WyckoffReaccumulation:
      return WyckoffReaccumulation{id, c1, c2, default_accumulation_phases(c1, c2)};
    case K::WyckoffDistribution:
      return WyckoffDistribution{id, c1, c2, default_distribution_phases(c1, c2)};
    case K::WyckoffRedistribution:
      return WyckoffRedistribution{id, c1, c2, default_distribution_phases(c1, c2)};
    case K::OrderBlock:
      // The flag is true only if the second point is higher; equal prices give false. The next two
      // kinds follow the same rule.
      return OrderBlock{id, c1, c2, c2.price > c1.price, ss};
    case K::FairValueGap:
      return FairValueGap{id, c1, c2, c2.price > c1.price, ss};
    case K::BreakerBlock:
      return BreakerBlock{id, c1, c2, c2.price > c1.price, ss};
    case K::OteZone:
      return OteZone{id, hi, lo, c1.candle_idx, c2.candle_idx, ss};
    case K::PremiumDiscount:
      return PremiumDiscount{id, hi, lo, c1.candle_idx, c2.candle_idx, ss};
    case K::LiquidityLevel:
      return LiquidityLevel{id, c1.price, c1.candle_idx, c2.candle_idx, Side::Buy, ls};
    default:
      return std::nullopt;
  }
}

// The id is generated inside the builders, so it is read back from the last shape. This must run
// right after the push, before anything else is appended.
void select_last(DrawingState& state) {
  state.selected = state.shapes.empty() ? std::nullopt : std::optional<ShapeId>(shape_id(state.shapes.back()));
}

}  // namespace

WorldPoint placement_point(const DrawingState& state, const WorldPoint& pointer) {
  // The snapped point replaces the pointer only while the magnet is on, a snap is active and a
  // point is stored; an old `snap_point` alone has no effect.
  if (state.magnet && state.snap_active && state.snap_point) return *state.snap_point;
  return pointer;
}

void drawing_click_place(DrawingState& state, ScreenPoint click, ScreenPoint pane_min, const ChartViewport& v) {
  if (state.tool == kSelectTool || state.tool >= kToolCount) return;
  const WorldPoint c = placement_point(state, pointer_to_world(click, pane_min, v));
  // For freehand tools a click starts a new stroke and discards points left from an earlier one;
  // the shape is made later by end_freehand_stroke.
  if (is_freehand_tool(state.tool)) {
    push_drawing_undo(state);
    state.placed_points.assign(1, c);
    state.stroke_breaks.clear();
    return;
  }
  const ShapeKind kind = kind_of_tool(state.tool);
  if (tool_point_count(state.tool) == 1) {
    std::optional<Shape> shape = one_click_shape(state, kind, c, v);
    if (!shape) return;
    // Pushed before `shapes` changes, so that the step describes the list without the new drawing.
    push_drawing_undo(state);
    state.shapes.push_back(std::move(*shape));
    mark_drawings_changed(state);
    state.tool = kSelectTool;
    select_last(state);
    return;
  }
  state.placed_points.push_back(c);
  // Earlier clicks only store their point. For a three-point tool the first two return here and
  // the third goes on to build.
  if (state.placed_points.size() < tool_point_count(state.tool)) return;
  push_drawing_undo(state);
  std::vector<WorldPoint> pts = std::move(state.placed_points);
  std::vector<std::uint64_t> breaks = std::move(state.stroke_breaks);
  // A moved-from vector is valid but its content is unspecified; clearing makes sure that the next
  // placement starts empty.
  state.placed_points.clear();
  state.stroke_breaks.clear();
  create_shape_from_points(state, std::move(pts), std::move(breaks));
  state.tool = kSelectTool;
  select_last(state);
}

// Pushes no undo step and selects nothing; the callers here do both around it. It must be called
// while the tool still names the kind to build, since it resets the tool itself on success.
void create_shape_from_points(DrawingState& state, std::vector<WorldPoint> points, std::vector<std::uint64_t> breaks) {
  if (state.tool == kSelectTool || state.tool >= kToolCount) return;
  std::optional<Shape> shape = build_shape(state, kind_of_tool(state.tool), std::move(points), std::move(breaks));
  if (!shape) return;
  state.shapes.push_back(std::move(*shape));
  mark_drawings_changed(state);
  state.tool = kSelectTool;
}

void finish_open_placement(DrawingState& state) {
  // Tools outside this list are left alone, with their stored points and the active tool kept.
  switch (state.tool) {
    case 13:
    case 63:
    case 66:
    case 67:
    case 69:
    case 70:
    case 73:
    case 74:
      break;
    default:
      return;
  }
  const std::size_t n = state.placed_points.size();
  // Too few points for a drawing: they are dropped, but the tool stays active so placing can start
  // again.
  if (n < 2) {
    state.placed_points.clear();
    state.stroke_breaks.clear();
    return;
  }
  // Four stored points become three. With exactly two both are kept, since removing one would
  // leave too few for a drawing.
  if (n > 2) state.placed_points.pop_back();  // the first click of the double-click
  // Undoable like every other completed placement.
  push_drawing_undo(state);
  std::vector<WorldPoint> pts = std::move(state.placed_points);
  std::vector<std::uint64_t> breaks = std::move(state.stroke_breaks);
  state.placed_points.clear();
  state.stroke_breaks.clear();
  create_shape_from_points(state, std::move(pts), std::move(breaks));
  state.tool = kSelectTool;
  select_last(state);
}

void begin_freehand_stroke(DrawingState& state, const WorldPoint& first) {
  // The undo step belongs to the start of the stroke, which is why end_freehand_stroke pushes
  // none.
  push_drawing_undo(state);
  state.placed_points.assign(1, first);
  state.stroke_breaks.clear();
}

void append_freehand_point(DrawingState& state, ScreenPoint pointer, ScreenPoint pane_min, const ChartViewport& v) {
  if (!state.placed_points.empty()) {
    // The last point is mapped again with the current viewport, so the spacing is judged as it
    // appears now, even after a scroll or zoom.
    const ScreenPoint last = world_to_screen(state.placed_points.back(), pane_min, v);
    const float dx = pointer.x - last.x, dy = pointer.y - last.y;
    // Compares squared lengths, so the least distance is 2: a move of (1, 1) gives 2 and is
    // skipped, (2, 0) gives 4 and is kept. This limits how many points a slow stroke collects. The
    // stored point ignores the magnet.
    if (dx * dx + dy * dy < 4.0f) return;
  }
  state.placed_points.push_back(pointer_to_world(pointer, pane_min, v));
}

// Returns false for a stroke of fewer than two points, which is discarded with the tool still
// active; otherwise the tool goes back to Select and the new shape is selected.
bool end_freehand_stroke(DrawingState& state) {
  if (state.placed_points.size() < 2) {
    state.placed_points.clear();
    state.stroke_breaks.clear();
    return false;
  }
  std::vector<WorldPoint> pts = std::move(state.placed_points);
  std::vector<std::uint64_t> breaks = std::move(state.stroke_breaks);
  state.placed_points.clear();
  state.stroke_breaks.clear();
  create_shape_from_points(state, std::move(pts), std::move(breaks));
  state.tool = kSelectTool;
  select_last(state);
  return true;
}

// Shapes built here get a new id on each call, so a preview's id must not be stored or compared
// between calls.
std::optional<Shape> preview_shape_from_points(const DrawingState& st, const WorldPoint& pointer,
                                               const ChartViewport& v) {
  const WorldPoint k = placement_point(st, pointer);
  const DrawingTool t = st.tool;
  const std::size_t n = st.placed_points.size();
  if (t == kSelectTool || t >= kToolCount) return std::nullopt;
  if (n == 0) {
    // Position tools need no earlier point, so their box follows the pointer before the first
    // click; other tools show nothing yet.
    if (t == 55 || t == 56) return default_position_shape(t == 56, k, v, st.default_shape_style);
    return std::nullopt;
  }
  const std::vector<WorldPoint>& pl = st.placed_points;
  auto with = [&](ShapeKind kind, std::vector<WorldPoint> pts) { return build_shape(st, kind, std::move(pts), {}); };
  // A plain open line through the stored points and the pointer, used while the real kind has too
  // few points to be shown or has no preview of its own.
  auto polyline = [&]() -> std::optional<Shape> {
    std::vector<WorldPoint> pts = pl;
    pts.push_back(k);
    return DisjointAngle{ShapeId::v4(), std::move(pts), st.default_line_style};
  };
  const ShapeKind kind = kind_of_tool(t);
  switch (t) {
    case 55:
    case 56:
      // Once a point is stored, the box stays at that point and no longer follows the pointer.
      return default_position_shape(t == 56, pl[0], v, st.default_shape_style);
    case 1:
    case 2:
    case 3:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 14:
    case 17:
    case 18:
    case 25:
    case 6:
    case 29:
    case 30:
    case 32:
    case 35:
    case 38:
    case 31:
    case 33:
    case 54:
    case 75:
    case 76:
      return with(kind, {pl[0], k});
    case 7:
      // `n` is at least 1 here, so after this test `pl[1]` exists. The same guard protects the
      // three-point cases below.
      if (n == 1) return with(ShapeKind::TrendLine, {pl[0], k});
      return with(kind, {pl[0], pl[1], k});
    case 34:
      // Two points fix the rectangle without an angle; the pointer then acts as the third point
      // and turns it.
      if (n == 1) return with(ShapeKind::Rectangle, {pl[0], k});
      return with(kind, {pl[0], pl[1], k});
    case 15:
    case 16:
    case 24:
    case 36:
      if (n == 1) return polyline();
      return with(kind, {pl[0], pl[1], k});
    case 26:
    case 27:
    case 28:
      if (n == 1) return polyline();
      // These three tools share one preview kind, whichever of them is active.
      return with(ShapeKind::Pitchfork, {pl[0], pl[1], k});
    case 13:
      return polyline();
    case 40:
      // The stroke already holds its points through append_freehand_point, so the pointer is not
      // added again. One point alone makes no line.
      if (n < 2) return std::nullopt;
      return Brush{ShapeId::v4(), pl, st.default_line_style};
    case 41:
      if (n < 2) return std::nullopt;
      // The breaks are passed along so that separate strokes are not joined in the preview.
      return build_shape(st, ShapeKind::Highlighter, pl, st.stroke_breaks);
    default:
      // One-click kinds have no intermediate stage to show; the remaining multi-point kinds appear
      // as a plain line until they are complete.
      if (tool_point_count(t) == 1) return std::nullopt;
      return polyline();
  }
}

}  // namespace korvane::drawing
