/*
 * Finds which drawing lies under the pointer and changes it while the pointer drags. The hit tests
 * walk state.shapes from the back, so of overlapping drawings the one later in the list wins, and
 * they skip hidden ids; handles are tried before bodies. A press sets the selection and, for an
 * unlocked drawing, also stores the drag, a copy of the shapes and the pointer's position in
 * DrawingState. Drag updates read these back: the first movement pushes the copy as an undo step,
 * then either one handle is set or the whole drawing is shifted.
 */
#include "korvane-app/drawing/editing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "korvane-app/drawing/magnet.h"

namespace korvane::drawing {
namespace {

// Left squared to spare the root, so callers compare it with a squared tolerance.
float dist2(ScreenPoint a, ScreenPoint b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Squared distance from p to segment a-b (a point when the segment is shorter than 0.001).
float segment_dist2(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
  const float ex = b.x - a.x, ey = b.y - a.y;
  const float len2 = ex * ex + ey * ey;
  // Also keeps the division by len2 below away from zero.
  if (len2 < 0.001f) return dist2(p, a);
  // t is the projection of p along the segment, clamped so that points past an end measure to that
  // end. For a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, and the squared distance to
  // (10,0) is 9 + 16 = 25.
  const float t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0f, 1.0f);
  return dist2(p, ScreenPoint{a.x + t * ex, a.y + t * ey});
}

bool near_segment(ScreenPoint p, ScreenPoint a, ScreenPoint b, float tol) {
  return segment_dist2(p, a, b) <= tol * tol;
}

// Pointers to every WorldPoint of a record in field order (list points included, phases not).
template <class S>
std::vector<WorldPoint*> point_refs(S& s) {
  // The pointers lead into s itself and stay valid until s goes away or one of its lists is
  // resized. Their order gives the handle index in HandleSetter's general case, so reordering a
  // record's fields renumbers its handles.
  std::vector<WorldPoint*> out;
  visit_fields(s, [&](std::string_view, auto& field) {
    using T = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<T, WorldPoint>) {
      out.push_back(&field);
    } else if constexpr (std::is_same_v<T, PointList> || std::is_same_v<T, FourPoints> ||
                         std::is_same_v<T, FivePoints>) {
      for (WorldPoint& p : field) out.push_back(&p);
    }
  });
  return out;
}

// Names the float fields that translate_shape shifts by the price delta. A float field under
// another key keeps its value when the drawing moves, so a new field that holds a price has to be
// added here.
bool is_price_key(std::string_view key) {
  return key == "price" || key == "top" || key == "bottom" || key == "entry" || key == "stop" || key == "target" ||
         key == "swing_high" || key == "swing_low" || key == "high" || key == "low";
}

// Visitor that answers whether the pointer touches the body of a drawing. It holds the pointer
// twice, as chart position w and as screen position p: line and point tests measure screen
// distance in p, while area tests mostly compare bars and prices in w. Both must describe the same
// spot. The viewport is held by reference and must outlive the tester.
struct BodyTester {
  WorldPoint w;
  ScreenPoint p;
  ScreenPoint pane_min;
  const ChartViewport& v;

  ScreenPoint s(const WorldPoint& q) const { return world_to_screen(q, pane_min, v); }
  bool seg(const WorldPoint& a, const WorldPoint& b) const { return near_segment(p, s(a), s(b), kLineTolerance); }
  bool point(const WorldPoint& q) const { return dist2(p, s(q)) <= kPointTolerance * kPointTolerance; }
  // Takes the ends in either order and allows one bar of slack: for 12 and 10 it accepts bars 9 to
  // 13.
  bool x_span(double a, double b) const {
    return w.candle_idx >= std::min(a, b) - 1.0 && w.candle_idx <= std::max(a, b) + 1.0;
  }
  // Bounding box of the points, which may come in any order. The bar range gets one bar of slack
  // on both sides, the price range none. The list must not be empty, as the first point seeds the
  // limits.
  bool box(std::initializer_list<WorldPoint> pts) const {
    double xmin = pts.begin()->candle_idx, xmax = xmin;
    float pmin = pts.begin()->price, pmax = pmin;
    for (const WorldPoint& q : pts) {
      xmin = std::min(xmin, q.candle_idx);
      xmax = std::max(xmax, q.candle_idx);
      pmin = std::min(pmin, q.price);
      pmax = std::max(pmax, q.price);
    }
    return w.candle_idx >= xmin - 1.0 && w.candle_idx <= xmax + 1.0 && w.price >= pmin && w.price <= pmax;
  }
  // Tests the open path through the points: the last one is not joined to the first. With fewer
  // than two points there is no segment and the answer is false.
  bool chain(std::span<const WorldPoint> pts) const {
    for (std::size_t i = 1; i < pts.size(); ++i)
      if (seg(pts[i - 1], pts[i])) return true;
    return false;
  }
  // Tests the three edges, not the area, so a pointer well inside a large triangle misses.
  bool triangle(const WorldPoint& a, const WorldPoint& b, const WorldPoint& c) const {
    return seg(a, b) || seg(a, c) || seg(b, c);
  }
  float y_of(float price) const { return drawing_price_to_y(price, pane_min.y, v); }
  float x_of(double idx) const { return drawing_bar_to_x(idx, pane_min.x, v); }

  bool operator()(const TrendLine& x) const { return seg(x.p1, x.p2); }
  bool operator()(const ExtendedLine& x) const { return seg(x.p1, x.p2); }
  bool operator()(const RayLine& x) const { return seg(x.origin, x.p2); }
  bool operator()(const RegressionChannel& x) const { return seg(x.p1, x.p2); }
  bool operator()(const GannLine& x) const { return seg(x.p1, x.p2); }
  bool operator()(const ParallelLines& x) const { return seg(x.p1, x.p2); }
  bool operator()(const SineWave& x) const { return seg(x.p1, x.p2); }
  bool operator()(const FibWedge& x) const { return seg(x.p1, x.p2); }
  bool operator()(const FibSpiral& x) const { return seg(x.origin, x.p2); }
  bool operator()(const FibSpeedResistanceArcs& x) const { return seg(x.p1, x.p2); }
  bool operator()(const FibSpeedResistanceFan& x) const { return seg(x.p1, x.p2); }
  bool operator()(const HorizontalLine& x) const { return std::fabs(p.y - y_of(x.price)) <= kLineTolerance; }
  bool operator()(const VerticalLine& x) const { return std::fabs(p.x - x_of(x.candle_idx)) <= kLineTolerance; }
  // Hits on both lines within the tolerance and anywhere between them. The min and max let top and
  // bottom stand in either order on screen.
  bool operator()(const HorizontalChannel& x) const {
    const float yt = y_of(x.top), yb = y_of(x.bottom);
    return std::fabs(p.y - yt) <= kLineTolerance || std::fabs(p.y - yb) <= kLineTolerance ||
           (p.y >= std::min(yt, yb) && p.y <= std::max(yt, yb));
  }
  bool operator()(const ParallelChannel& x) const { return seg(x.p1, x.p2) || seg(x.p1, x.p3); }
  // Compares the price alone, so the band is hit at any bar.
  bool operator()(const PriceRange& x) const { return w.price >= x.bottom && w.price <= x.top; }
  bool operator()(const DateRange& x) const { return x_span(x.t1, x.t2); }
  bool operator()(const PriceDateRange& x) const { return box({x.p1, x.p2}); }
  bool operator()(const FibRetracement& x) const { return box({x.p1, x.p2}); }
  bool operator()(const FibFan& x) const { return box({x.p1, x.p2}); }
  bool operator()(const FibArcs& x) const { return box({x.p1, x.p2}); }
  bool operator()(const FibTimeZones& x) const { return box({x.p1, x.p2}); }
  bool operator()(const FibCircles& x) const { return box({x.center, x.p2}); }
  bool operator()(const GannBox& x) const { return box({x.p1, x.p2}); }
  bool operator()(const Rectangle& x) const { return box({x.p1, x.p2}); }
  bool operator()(const Measure& x) const { return box({x.p1, x.p2}); }
  bool operator()(const TimeCycles& x) const { return box({x.p1, x.p2}); }
  bool operator()(const WyckoffAccumulation& x) const { return box({x.p1, x.p2}); }
  bool operator()(const WyckoffDistribution& x) const { return box({x.p1, x.p2}); }
  bool operator()(const WyckoffRangeBox& x) const { return box({x.p1, x.p2}); }
  bool operator()(const WyckoffCauseEffect& x) const { return box({x.p1, x.p2}); }
  bool operator()(const WyckoffReaccumulation& x) const { return box({x.p1, x.p2}); }
  bool operator()(const WyckoffRedistribution& x) const { return box({x.p1, x.p2}); }
  bool operator()(const OrderBlock& x) const { return box({x.p1, x.p2}); }
  bool operator()(const FairValueGap& x) const { return box({x.p1, x.p2}); }
  bool operator()(const BreakerBlock& x) const { return box({x.p1, x.p2}); }
  bool operator()(const Imbalance& x) const { return box({x.p1, x.p2}); }
  // These zones store two times and two prices instead of points, so two opposite corners are put
  // together for the box test.
  bool operator()(const OteZone& x) const { return box({{x.t1, x.swing_high}, {x.t2, x.swing_low}}); }
  bool operator()(const PremiumDiscount& x) const { return box({{x.t1, x.high}, {x.t2, x.low}}); }
  bool operator()(const TrendBasedFibTime& x) const { return box({x.p1, x.p2, x.p3}); }
  bool operator()(const DisjointAngle& x) const { return chain(x.points); }
  bool operator()(const Brush& x) const { return chain(x.points); }
  bool operator()(const Forecast& x) const { return chain(x.points); }
  bool operator()(const GhostFeed& x) const { return chain(x.points); }
  bool operator()(const ElliottWave& x) const { return chain(x.points); }
  bool operator()(const ThreeDrives& x) const { return chain(x.points); }
  bool operator()(const HeadShoulders& x) const { return chain(x.points); }
  bool operator()(const FibExtension& x) const { return triangle(x.p1, x.p2, x.p3); }
  bool operator()(const TrendBasedFibExt& x) const { return triangle(x.p1, x.p2, x.p3); }
  bool operator()(const Triangle& x) const { return triangle(x.p1, x.p2, x.p3); }
  bool operator()(const Pitchfork& x) const { return triangle(x.p1, x.p2, x.p3); }
  bool operator()(const PitchforkSchiff& x) const { return triangle(x.p1, x.p2, x.p3); }
  bool operator()(const InsidePitchfork& x) const { return triangle(x.p1, x.p2, x.p3); }
  bool operator()(const AbcdPattern& x) const { return chain(x.points); }
  bool operator()(const XabcdPattern& x) const { return chain(x.points); }
  bool operator()(const CypherPattern& x) const { return chain(x.points); }
  // Two legs joined at p2; the line from p1 to p3 is not tested.
  bool operator()(const PowerOfThree& x) const { return seg(x.p1, x.p2) || seg(x.p2, x.p3); }
  bool operator()(const LiquidityLevel& x) const { return seg({x.t1, x.price}, {x.t2, x.price}); }
  template <class P>
  bool position(const P& x) const {
    // The lowest and highest of the three prices bound the area for long and short alike, widened
    // by a thousandth. Entry 100, stop 95 and target 110 accept prices from 94.905 to 110.11.
    const float lo = std::min({x.entry, x.stop, x.target}), hi = std::max({x.entry, x.stop, x.target});
    return x_span(x.t1, x.t2) && w.price >= 0.999f * lo && w.price <= 1.001f * hi;
  }
  bool operator()(const LongPosition& x) const { return position(x); }
  bool operator()(const ShortPosition& x) const { return position(x); }
  // Hits the whole stretch of bars the cycles cover, gaps between the lines included, at any
  // price. Start 100, count 5 and period 10 accept bars 99 to 151.
  bool operator()(const CyclicLines& x) const {
    return w.candle_idx >= x.start - 1.0 && w.candle_idx <= x.start + x.count * x.period + 1.0;
  }
  // Hits at any price from one bar left of the origin to visible_count + 2 bars right of it, so
  // the reach grows as more bars are shown.
  bool operator()(const GannFan& x) const {
    return w.candle_idx >= x.origin.candle_idx - 1.0 &&
           w.candle_idx <= x.origin.candle_idx + static_cast<double>(v.visible_count) + 2.0;
  }
  bool operator()(const GannSquare& x) const {
    if (point(x.origin)) return true;
    // The area lies right of and below the origin, with size used both as bars and as price.
    // Origin bar 50, price 200 and size 20 accept bars 49 to 71 and prices 180 to 200.
    const double a = x.origin.candle_idx, b = x.origin.candle_idx + x.size;
    return x_span(a, b) && w.price >= x.origin.price - x.size && w.price <= x.origin.price;
  }
  bool operator()(const RotatedRectangle& x) const {
    // Rotation is worked out on screen, so the test uses the screen corners and p. They have to
    // come in order around the outline, since neighbours in the array are taken as edges.
    const auto c = rotated_rect_corners(x.p1, x.p2, x.angle, pane_min, v);
    bool inside = false;
    // Even-odd test: each edge that a horizontal ray to the right of p crosses flips the answer. j
    // trails i by one and starts at 3, which includes the closing edge from corner 3 to corner 0.
    for (int i = 0, j = 3; i < 4; j = i++) {
      // A level edge cannot be crossed by the ray, and skipping it keeps the division below from
      // having a zero divisor.
      if (std::fabs(c[i].y - c[j].y) <= 1.1920929e-7f) continue;
      if ((c[i].y > p.y) != (c[j].y > p.y) && p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
        inside = !inside;
    }
    if (inside) return true;
    // Adds the line tolerance around the outline for a pointer just outside; the modulo joins
    // corner 3 back to corner 0.
    for (int i = 0; i < 4; ++i)
      if (near_segment(p, c[i], c[(i + 1) % 4], kLineTolerance)) return true;
    return false;
  }
  bool operator()(const Ellipse& x) const {
    // Tests the rectangle around the ellipse, not the curve, so its corners hit too. With rx 3 and
    // ry 10 it accepts 4 bars and 10.1 in price either side of the centre.
    return std::fabs(w.candle_idx - x.center.candle_idx) <= x.rx + 1.0 &&
           std::fabs(w.price - x.center.price) <= 1.01f * x.ry;
  }
  bool operator()(const Arc& x) const {
    const ScreenPoint a = s(x.p1), b = s(x.p2);
    const float len = std::sqrt(dist2(a, b));
    // With the ends this close the arc is treated as a straight segment, whatever the bulge.
    if (len <= 0.5f) return near_segment(p, a, b, kLineTolerance);
    // Control point of a quadratic Bezier curve: the chord's midpoint, pushed along its
    // perpendicular by bulge times the chord length. For a (0,0), b (10,0) and bulge 0.5 it is
    // (5,5), and the curve itself passes through (5,2.5) at t = 0.5.
    const ScreenPoint c{(a.x + b.x) / 2 + x.bulge * -(b.y - a.y), (a.y + b.y) / 2 + x.bulge * (b.x - a.x)};
    auto at = [&](float t) {
      const float u = 1 - t;
      return ScreenPoint{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
    };
    ScreenPoint prev = a;
    // The curve is tested as 24 straight pieces. Starting from a, i = 24 gives t = 1 and ends at
    // b, so the pieces leave no gap.
    for (int i = 1; i <= 24; ++i) {
      const ScreenPoint q = at(static_cast<float>(i) / 24.0f);
      if (near_segment(p, prev, q, kLineTolerance)) return true;
      prev = q;
    }
    return false;
  }
  bool operator()(const Curve& x) const {
    // Cubic Bezier curve evaluated in bars and prices rather than pixels; seg converts the sampled
    // points to the screen afterwards.
    auto at = [&](double t) {
      const double u = 1 - t;
      const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      return WorldPoint{b0 * x.p1.candle_idx + b1 * x.cp1.candle_idx + b2 * x.cp2.candle_idx + b3 * x.p2.candle_idx,
                        static_cast<float>(b0 * x.p1.price + b1 * x.cp1.price + b2 * x.cp2.price + b3 * x.p2.price)};
    };
    WorldPoint prev = x.p1;
    for (int i = 1; i <= 16; ++i) {
      const WorldPoint q = at(i / 16.0);
      if (seg(prev, q)) return true;
      prev = q;
    }
    return false;
  }
  bool operator()(const Highlighter& x) const {
    // The reach grows with the pen: a width of 10 adds 6 to the line tolerance.
    const float tol = 0.6f * x.width + kLineTolerance;
    // Tested stroke by stroke, so the gap between the end of one stroke and the start of the next
    // does not hit.
    for (auto stroke : split_strokes(x.points, x.breaks)) {
      for (std::size_t i = 1; i < stroke.size(); ++i) {
        const ScreenPoint a = s(stroke[i - 1]), b = s(stroke[i]);
        if (near_segment(p, a, b, tol)) return true;
      }
      // A stroke of one point has no segment for the loop above, so it is tested as a dot.
      if (stroke.size() == 1 && dist2(p, s(stroke[0])) <= tol * tol) return true;
    }
    return false;
  }
  bool operator()(const CrossLine& x) const { return point(x.pos); }
  bool operator()(const TextLabel& x) const { return point(x.pos); }
  bool operator()(const Note& x) const { return point(x.pos); }
  bool operator()(const CalloutBox& x) const { return point(x.anchor); }
  bool operator()(const PriceLabel& x) const { return point(x.pos); }
  bool operator()(const ArrowUp& x) const { return point(x.pos); }
  bool operator()(const ArrowDown& x) const { return point(x.pos); }
  bool operator()(const ArrowLeft& x) const { return point(x.pos); }
  bool operator()(const ArrowRight& x) const { return point(x.pos); }
  bool operator()(const Sticker& x) const { return point(x.pos); }
  bool operator()(const Sign& x) const { return point(x.anchor); }
  bool operator()(const ChochLabel& x) const { return point(x.pos); }
  bool operator()(const BosLabel& x) const { return point(x.pos); }
  bool operator()(const Inducement& x) const { return point(x.pos); }
  bool operator()(const Flag& x) const { return point({x.candle_idx, x.price}); }
  // Measures the horizontal distance alone, so the note is hit at any height in its column.
  bool operator()(const AnchoredNote& x) const { return std::fabs(p.x - x_of(x.candle_idx)) <= kPointTolerance; }
  // The copy's first bar: near its vertical start.
  bool operator()(const BarsPattern& x) const { return std::fabs(p.x - x_of(x.dst_start)) <= kLineTolerance; }
};

// Degrees in chart units, bars across and price up, so zooming does not change the result. Ten
// bars along and 10 up in price give 45; points that coincide give 0.
float angle_of(const WorldPoint& a, const WorldPoint& b) {
  const double dx = b.candle_idx - a.candle_idx, dp = static_cast<double>(b.price) - a.price;
  if (std::fabs(dx) <= 2.220446049250313e-16 && std::fabs(dp) <= 2.220446049250313e-16) return 0.0f;
  return static_cast<float>(std::atan2(dp, dx) * 180.0 / std::numbers::pi);
}

// Visitor that moves handle k of a drawing to chart position s. It returns false, with the record
// unchanged, when that kind has no such handle to set. The plain overloads win over the template
// at the end, which serves the kinds whose handles are just their points. The numbering has to
// agree with shape_handles, since the hit test takes the index from there.
struct HandleSetter {
  std::size_t k;
  WorldPoint s;

  // The comma expression assigns first and then yields true, which reports the change.
  bool operator()(HorizontalLine& x) const { return k == 0 ? (x.price = s.price, true) : false; }
  bool operator()(HorizontalChannel& x) const {
    if (k == 0)
      x.top = s.price;
    else if (k == 1)
      x.bottom = s.price;
    else
      return false;
    return true;
  }
  bool operator()(VerticalLine& x) const { return k == 0 ? (x.candle_idx = s.candle_idx, true) : false; }
  bool operator()(AnchoredNote& x) const { return k == 0 ? (x.candle_idx = s.candle_idx, true) : false; }
  bool operator()(GannLine& x) const {
    if (k > 1) return false;
    (k == 0 ? x.p1 : x.p2) = s;
    // The angle is stored beside the points, so it is worked out again after either end moves to
    // stay in step with them.
    x.angle = angle_of(x.p1, x.p2);
    return true;
  }
  template <class W>
  bool wyckoff(W& x, bool accumulation) const {
    if (k > 1) return false;
    (k == 0 ? x.p1 : x.p2) = s;
    // Phases are rebuilt from the defaults for the new ends, which replaces any positions they had
    // before.
    x.phases = accumulation ? default_accumulation_phases(x.p1, x.p2) : default_distribution_phases(x.p1, x.p2);
    return true;
  }
  bool operator()(WyckoffAccumulation& x) const { return wyckoff(x, true); }
  bool operator()(WyckoffReaccumulation& x) const { return wyckoff(x, true); }
  bool operator()(WyckoffDistribution& x) const { return wyckoff(x, false); }
  bool operator()(WyckoffRedistribution& x) const { return wyckoff(x, false); }
  bool operator()(GannFan& x) const {
    if (k == 0) {
      x.origin = s;
    } else if (k == 1) {
      // The run counts as at least one bar, so a pointer straight above the origin does not divide
      // by zero. From origin bar 100, price 50 to bar 110, price 55 the scale is 5 / 10 = 0.5; the
      // floor of 0.0001 keeps it positive.
      const float run = static_cast<float>(std::max(std::fabs(s.candle_idx - x.origin.candle_idx), 1.0));
      x.scale = std::max(std::fabs(s.price - x.origin.price) / run, 0.0001f);
    } else {
      return false;
    }
    return true;
  }
  bool operator()(GannSquare& x) const {
    if (k == 0) {
      x.origin = s;
    } else if (k == 1) {
      // The larger of the bar and price distances becomes the side, with a floor that keeps it
      // above zero.
      x.size = std::max({static_cast<float>(std::fabs(s.candle_idx - x.origin.candle_idx)),
                         std::fabs(s.price - x.origin.price), 0.0001f});
    } else {
      return false;
    }
    return true;
  }
  bool operator()(Ellipse& x) const {
    if (k == 0) {
      x.center = s;
    } else if (k == 1) {
      // The handle gives both radii as distances from the centre, so it may be dragged to any side
      // of it.
      x.rx = std::fabs(s.candle_idx - x.center.candle_idx);
      x.ry = std::fabs(s.price - x.center.price);
    } else {
      return false;
    }
    return true;
  }
  template <class P>
  bool position(P& x, bool is_short) const {
    switch (k) {
      case 0: {
        // Taken before entry is overwritten, as stop and target move by the same amount. With
        // entry 100, stop 95 and target 110, dragging to 103 gives 98 and 113.
        const float d = s.price - x.entry;
        x.entry = s.price;
        x.stop += d;
        x.target += d;
        // Stops one bar short of the right edge: with t2 at 20, a drag to bar 25 leaves t1 at 19.
        x.t1 = s.candle_idx < x.t2 - 1.0 ? s.candle_idx : x.t2 - 1.0;
        return true;
      }
      case 1:
        x.t2 = s.candle_idx > x.t1 + 1.0 ? s.candle_idx : x.t1 + 1.0;
        return true;
      case 2:
        // A short's target cannot go above the entry, nor a long's below it; a drag past that
        // stops at the entry price.
        if (is_short)
          x.target = s.price < x.entry ? s.price : x.entry;
        else
          x.target = s.price > x.entry ? s.price : x.entry;
        return true;
      case 3:
        // The reverse of the target: a short's stop stays at or above the entry, a long's at or
        // below.
        if (is_short)
          x.stop = s.price > x.entry ? s.price : x.entry;
        else
          x.stop = s.price < x.entry ? s.price : x.entry;
        return true;
      default:
        return false;
    }
  }
  bool operator()(LongPosition& x) const { return position(x, false); }
  bool operator()(ShortPosition& x) const { return position(x, true); }
  bool operator()(LiquidityLevel& x) const {
    if (k > 1) return false;
    // Both ends share the one price, so dragging either moves the whole level up or down while
    // just its own time changes.
    x.price = s.price;
    (k == 0 ? x.t1 : x.t2) = s.candle_idx;
    return true;
  }
  bool operator()(Flag& x) const {
    if (k != 0) return false;
    x.candle_idx = s.candle_idx;
    x.price = s.price;
    return true;
  }
  bool operator()(OteZone& x) const {
    if (k > 1) return false;
    (k == 0 ? x.t1 : x.t2) = s.candle_idx;
    (k == 0 ? x.swing_high : x.swing_low) = s.price;
    return true;
  }
  bool operator()(PremiumDiscount& x) const {
    if (k > 1) return false;
    (k == 0 ? x.t1 : x.t2) = s.candle_idx;
    (k == 0 ? x.high : x.low) = s.price;
    return true;
  }
  template <class B>
  bool stroke_end(B& x) const {
    // Freehand strokes offer their first and last points as handles, not the ones between. The
    // empty check must come first, since front and back need an element; with a single point both
    // handles set the same one.
    if (x.points.empty() || k > 1) return false;
    (k == 0 ? x.points.front() : x.points.back()) = s;
    return true;
  }
  bool operator()(Brush& x) const { return stroke_end(x); }
  bool operator()(Highlighter& x) const { return stroke_end(x); }
  // These kinds hold no handle that can be set, and without these overloads they would fall to the
  // template below.
  bool operator()(PriceRange&) const { return false; }
  bool operator()(DateRange&) const { return false; }
  bool operator()(BarsPattern&) const { return false; }
  bool operator()(CyclicLines&) const { return false; }
  template <class S>
  bool operator()(S& x) const {
    // k counts the record's points in field order, list points included. Phases are not among
    // them, so they cannot be set one at a time.
    std::vector<WorldPoint*> refs = point_refs(x);
    if (k >= refs.size()) return false;
    *refs[k] = s;
    return true;
  }
};

}  // namespace

std::optional<HandleRef> hit_test_handles(const DrawingState& state, ScreenPoint p, ScreenPoint pane_min,
                                          const ChartViewport& v) {
  // The search ends at the first handle within kHandleRadius, not the nearest: the later drawing
  // wins, and within one drawing the lower index.
  for (auto it = state.shapes.rbegin(); it != state.shapes.rend(); ++it) {
    const ShapeId& id = shape_id(*it);
    if (state.hidden_ids.contains(id)) continue;
    const ShapeKind kind = shape_kind(*it);
    const std::vector<WorldPoint> handles = shape_handles(*it);
    for (std::size_t k = 0; k < handles.size(); ++k) {
      const ScreenPoint h = world_to_screen(handles[k], pane_min, v);
      float d;
      // For kinds whose handle has no meaningful x or y, distance counts along the other axis
      // alone, so the handle can be grabbed anywhere along its line.
      if (handle_ignores_x(kind))
        d = std::fabs(p.y - h.y);
      else if (handle_ignores_y(kind))
        d = std::fabs(p.x - h.x);
      else
        d = std::sqrt(dist2(p, h));
      if (d <= kHandleRadius) return HandleRef{id, k};
    }
  }
  return std::nullopt;
}

std::optional<ShapeId> hit_test_shape_bodies(const DrawingState& state, const WorldPoint& w, ScreenPoint pane_min,
                                             const ChartViewport& v) {
  // p is derived from w, so the two positions the tester holds agree.
  const BodyTester t{w, world_to_screen(w, pane_min, v), pane_min, v};
  for (auto it = state.shapes.rbegin(); it != state.shapes.rend(); ++it) {
    const ShapeId& id = shape_id(*it);
    if (state.hidden_ids.contains(id)) continue;
    if (std::visit(t, *it)) return id;
  }
  return std::nullopt;
}

bool drawing_pointer_pressed(DrawingState& state, ScreenPoint p, ScreenPoint pane_min, const ChartViewport& v) {
  const WorldPoint w = pointer_to_world(p, pane_min, v);
  if (auto h = hit_test_handles(state, p, pane_min, v)) {
    state.selected = h->id;
    // A locked drawing can still be selected, but no drag starts and one left from before is
    // dropped. The press still counts as handled.
    if (state.locked_ids.contains(h->id)) {
      state.drag.reset();
      return true;
    }
    // Copied before anything moves and not yet pushed, so a plain click leaves no undo step;
    // drag_drawing_update pushes it.
    state.drag_undo = state.shapes;
    state.drag = DragHandle{h->id, h->index};
    state.drag_last = w;
    return true;
  }
  const std::optional<ShapeId> hit = hit_test_shape_bodies(state, w, pane_min, v);
  // A press on empty space clears the selection, and false tells the caller that no drawing took
  // it.
  if (!hit) {
    state.selected.reset();
    state.drag.reset();
    return false;
  }
  state.selected = *hit;
  if (state.locked_ids.contains(*hit)) {
    state.drag.reset();
    return true;
  }
  state.drag_undo = state.shapes;
  state.drag = DragWholeShape{*hit};
  // Starting point for the first delta of the drag.
  state.drag_last = w;
  return true;
}

bool update_drawing_hover(DrawingState& state, ScreenPoint p, ScreenPoint pane_min, const ChartViewport& v) {
  if (auto h = hit_test_handles(state, p, pane_min, v)) {
    state.hovered_handle = h;
    state.hovered = h->id;
    return true;
  }
  // Cleared before the body test, so a handle hovered earlier does not stay marked once the
  // pointer has left it.
  state.hovered_handle.reset();
  state.hovered = hit_test_shape_bodies(state, pointer_to_world(p, pane_min, v), pane_min, v);
  return state.hovered.has_value();
}

// Selects without starting a drag, locked drawings included. When nothing is hit the empty result
// clears the selection.
void select_drawing_at(DrawingState& state, ScreenPoint p, ScreenPoint pane_min, const ChartViewport& v) {
  if (auto h = hit_test_handles(state, p, pane_min, v)) {
    state.selected = h->id;
    return;
  }
  state.selected = hit_test_shape_bodies(state, pointer_to_world(p, pane_min, v), pane_min, v);
}

bool drag_drawing_update(DrawingState& state, ScreenPoint p, ScreenPoint pane_min, const ChartViewport& v) {
  const WorldPoint w = pointer_to_world(p, pane_min, v);
  if (!state.drag) return false;
  // The pointer has not moved: nothing to change, and no undo step.
  if (w == state.drag_last) return false;
  // Runs once per drag, before the drawing changes, so one undo takes back the whole drag. The
  // reset is needed because moving out of the optional leaves it engaged, and later moves would
  // push again.
  if (state.drag_undo) {
    push_drawing_undo_snapshot(state, std::move(*state.drag_undo));
    state.drag_undo.reset();
  }
  if (const auto* h = std::get_if<DragHandle>(&*state.drag)) {
    // The magnet applies to handle drags alone, and needs all three: switched on, a snap point
    // found and the snap active. Otherwise the handle follows the raw pointer.
    const WorldPoint s = state.magnet && state.snap_point && state.snap_active ? *state.snap_point : w;
    Shape* shape = find_shape(state, h->id);
    // The drawing is looked up by id for each move, so one that has gone from the list since the
    // press ends the update with false.
    if (shape == nullptr || !set_shape_handle(*shape, h->index, s)) return false;
    mark_drawings_changed(state);
    state.drag_last = s;
    return true;
  }
  const auto& whole = std::get<DragWholeShape>(*state.drag);
  Shape* shape = find_shape(state, whole.id);
  if (shape == nullptr) return false;
  // Shifts by the step since the last applied position, not since the press. From bar 100, price
  // 50 to bar 102, price 49 the step is 2 bars and -1 in price.
  if (!translate_shape(*shape, w.candle_idx - state.drag_last.candle_idx, w.price - state.drag_last.price))
    return false;
  mark_drawings_changed(state);
  // Must follow the shift, which reads the old value; leaving it out would add the earlier
  // movement again at the next update.
  state.drag_last = w;
  return true;
}

bool set_shape_handle(Shape& shape, std::size_t k, const WorldPoint& s) {
  return std::visit(HandleSetter{k, s}, shape);
}

bool translate_shape(Shape& shape, double dx, float dp) {
  if (auto* b = std::get_if<BarsPattern>(&shape)) {
    b->dst_start += dx;  // the copy moves; its source stays on its bars
    return true;
  }
  std::visit(
      [&](auto& x) {
        // Shifts whatever field holds a position: points and lists of them by type, single numbers
        // by key. Numbers under other keys are left alone, so the drawing keeps its size.
        visit_fields(x, [&](std::string_view key, auto& field) {
          using T = std::remove_cvref_t<decltype(field)>;
          if constexpr (std::is_same_v<T, WorldPoint>) {
            field.candle_idx += dx;
            field.price += dp;
          } else if constexpr (std::is_same_v<T, PointList> || std::is_same_v<T, FourPoints> ||
                               std::is_same_v<T, FivePoints>) {
            for (WorldPoint& q : field) {
              q.candle_idx += dx;
              q.price += dp;
            }
          } else if constexpr (std::is_same_v<T, WyckoffPhaseList>) {
            // Phases travel with the drawing and keep their layout, unlike a handle drag, which
            // rebuilds them.
            for (WyckoffPhase& q : field) {
              q.pos.candle_idx += dx;
              q.pos.price += dp;
            }
          } else if constexpr (std::is_same_v<T, double>) {
            // A double may be a bar position or some other quantity, so its key decides whether it
            // moves.
            if (detail::is_x_key(key)) field += dx;
          } else if constexpr (std::is_same_v<T, float>) {
            if (is_price_key(key)) field += dp;
          }
        });
      },
      shape);
  return true;
}

}  // namespace korvane::drawing
