/*
 * Converts between chart coordinates (fractional bar index and price) and the screen coordinates
 * of one pane, and lists the points by which a drawing is edited. The mapping in each direction
 * depends on the same viewport and pane origin, so a round trip needs both unchanged. For handles,
 * a visitor either applies a rule written for the kind or falls back to collecting the record's
 * point fields. No state is kept between calls.
 */
#include "korvane-app/drawing/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvane::drawing {

float drawing_price_height(const ChartViewport& v) {
  return v.volume_overlay && v.volume_fraction > 0.0f ? v.height * (1.0f - v.volume_fraction) : v.height;
}

float drawing_price_to_y(float price, float pane_min_y, const ChartViewport& v) {
  const float h = drawing_price_height(v);
  // Prices grow upward while y grows downward, hence the 1 minus. A flat price range would divide
  // by zero, so each price then maps to mid-height.
  const float t = v.price_max == v.price_min ? 0.5f : 1.0f - (price - v.price_min) / (v.price_max - v.price_min);
  return pane_min_y + t * h;
}

float drawing_bar_to_x(double candle_idx, float pane_min_x, const ChartViewport& v) {
  // The half slot puts a whole index at the centre of its bar: with first_index 100, no fractional
  // offset and spacing 10, bar 100 lies 5 to the right of the pane edge. The subtraction stays in
  // double, so large indices keep their fraction before the narrowing to float.
  const double slot = candle_idx + 0.5 - (v.frac_offset + static_cast<double>(v.first_index));
  return pane_min_x + v.bar_spacing * static_cast<float>(slot);
}

ScreenPoint world_to_screen(const WorldPoint& p, ScreenPoint pane_min, const ChartViewport& v) {
  return {drawing_bar_to_x(p.candle_idx, pane_min.x, v), drawing_price_to_y(p.price, pane_min.y, v)};
}

WorldPoint pointer_to_world(ScreenPoint pointer, ScreenPoint pane_min, const ChartViewport& v) {
  const float h = drawing_price_height(v);
  // A pointer left of the pane counts as on its edge, and the index below is kept from going under
  // 0. There is no upper limit, so points beyond the last bar are possible. Taking off 0.5 undoes
  // the half slot of drawing_bar_to_x.
  const double along = static_cast<double>(std::max(0.0f, pointer.x - pane_min.x)) / v.bar_spacing;
  const double idx = std::max(0.0, static_cast<double>(v.first_index) + v.frac_offset + along - 0.5);
  const float price =
      h == 0.0f ? v.price_min : v.price_min + (v.price_max - v.price_min) * (1.0f - (pointer.y - pane_min.y) / h);
  return {idx, price};
}

std::array<ScreenPoint, 4> rotated_rect_corners(const WorldPoint& p1, const WorldPoint& p2, float angle_deg,
                                                ScreenPoint pane_min, const ChartViewport& v) {
  const double cx = (p1.candle_idx + p2.candle_idx) / 2.0;
  const double cy = (static_cast<double>(p1.price) + p2.price) / 2.0;
  const double hw = std::fabs(p2.candle_idx - p1.candle_idx) / 2.0;
  const double hh = std::fabs(static_cast<double>(p2.price) - p1.price) / 2.0;
  const double a = angle_deg * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // The rotation happens in bar and price units before the mapping to the screen, so the corners
  // look square only where one bar and one price unit have the same length on screen. Corners run
  // around the outline in order, starting at low index and low price.
  const double local[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  std::array<ScreenPoint, 4> out;
  for (int i = 0; i < 4; ++i) {
    const double x = local[i][0] * c - local[i][1] * s;
    const double y = local[i][0] * s + local[i][1] * c;
    out[i] = world_to_screen(WorldPoint{cx + x, static_cast<float>(cy + y)}, pane_min, v);
  }
  return out;
}

namespace {

// Every WorldPoint of a record in field order (points of lists included, Wyckoff phases not).
template <class S>
void collect_points(const S& s, std::vector<WorldPoint>& out) {
  visit_fields(s, [&](std::string_view, const auto& field) {
    using T = std::remove_cvref_t<decltype(field)>;
    // The field's type is tested at compile time; fields of other types, such as styles or plain
    // numbers, add nothing.
    if constexpr (std::is_same_v<T, WorldPoint>) {
      out.push_back(field);
    } else if constexpr (std::is_same_v<T, PointList> || std::is_same_v<T, FourPoints> ||
                         std::is_same_v<T, FivePoints>) {
      out.insert(out.end(), field.begin(), field.end());
    }
  });
}

// The order of the push_back calls defines the handle indices, so changing it makes an index refer
// to another point. Exact overloads win over the template at the end, which means a kind without
// its own overload gets its point fields as handles.
struct HandleLister {
  std::vector<WorldPoint>& out;

  void operator()(const HorizontalLine& s) { out.push_back({0.0, s.price}); }
  void operator()(const HorizontalChannel& s) {
    out.push_back({0.0, s.top});
    out.push_back({0.0, s.bottom});
  }
  void operator()(const VerticalLine& s) { out.push_back({s.candle_idx, 0.0f}); }
  void operator()(const AnchoredNote& s) { out.push_back({s.candle_idx, 0.0f}); }
  void operator()(const GannFan& s) {
    out.push_back(s.origin);
    // The second handle shows the slope 8 bars out: origin (10, 100) with scale 0.5 puts it at
    // (18, 104).
    out.push_back({s.origin.candle_idx + 8.0, s.origin.price + 8.0f * s.scale});
  }
  void operator()(const GannSquare& s) {
    out.push_back(s.origin);
    // One size serves as both a bar count and a price distance; the handle is the corner at later
    // time and lower price.
    out.push_back({s.origin.candle_idx + s.size, s.origin.price - s.size});
  }
  void operator()(const Ellipse& s) {
    out.push_back(s.center);
    out.push_back({s.center.candle_idx + s.rx, s.center.price + s.ry});
  }
  // Only the two ends of a stroke can be grabbed. A one-point stroke yields the same point twice,
  // so the count stays two.
  void strokes(const PointList& pts) {
    if (pts.empty()) return;
    out.push_back(pts.front());
    out.push_back(pts.back());
  }
  void operator()(const Brush& s) { strokes(s.points); }
  void operator()(const Highlighter& s) { strokes(s.points); }
  template <class P>
  void position(const P& s) {
    // Target and stop handles sit midway in time, apart from the two entry handles at the ends.
    const double m = (s.t1 + s.t2) / 2.0;
    out.push_back({s.t1, s.entry});
    out.push_back({s.t2, s.entry});
    out.push_back({m, s.target});
    out.push_back({m, s.stop});
  }
  void operator()(const LongPosition& s) { position(s); }
  void operator()(const ShortPosition& s) { position(s); }
  void operator()(const LiquidityLevel& s) {
    out.push_back({s.t1, s.price});
    out.push_back({s.t2, s.price});
  }
  void operator()(const Flag& s) { out.push_back({s.candle_idx, s.price}); }
  void operator()(const OteZone& s) {
    out.push_back({s.t1, s.swing_high});
    out.push_back({s.t2, s.swing_low});
  }
  void operator()(const PremiumDiscount& s) {
    out.push_back({s.t1, s.high});
    out.push_back({s.t2, s.low});
  }
  // No handles: whole-range and derived kinds.
  void operator()(const PriceRange&) {}
  void operator()(const DateRange&) {}
  void operator()(const BarsPattern&) {}
  void operator()(const CyclicLines&) {}
  template <class S>
  void operator()(const S& s) {
    collect_points(s, out);
  }
};

}  // namespace

std::vector<WorldPoint> shape_handles(const Shape& shape) {
  std::vector<WorldPoint> out;
  std::visit(HandleLister{out}, shape);
  return out;
}

bool handle_ignores_x(ShapeKind kind) {
  return kind == ShapeKind::HorizontalLine || kind == ShapeKind::HorizontalChannel;
}

bool handle_ignores_y(ShapeKind kind) { return kind == ShapeKind::VerticalLine || kind == ShapeKind::AnchoredNote; }

std::vector<std::span<const WorldPoint>> split_strokes(std::span<const WorldPoint> points,
                                                       std::span<const std::uint64_t> breaks) {
  std::vector<std::span<const WorldPoint>> out;
  const std::size_t n = points.size();
  if (n == 0) return out;
  std::size_t start = 0;
  for (std::uint64_t b : breaks) {
    // Demanding that breaks rise strictly and stay below `n` keeps each run non-empty: 5 points
    // with breaks 2, 2, 4 give runs of 2, 2 and 1.
    if (start < b && b < n) {
      out.push_back(points.subspan(start, b - start));
      start = b;
    }
  }
  out.push_back(points.subspan(start));
  return out;
}

}  // namespace korvane::drawing
