// Painting of cycles, chart patterns, Wyckoff schematics and smart-money drawings.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "korvane-app/chart/drawing_tools/paint_kinds.h"
#include "korvane-app/drawing/magnet.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;

namespace {

const std::uint32_t kAccumAccent = IM_COL32(61, 171, 255, 255);
const std::uint32_t kDistribAccent = IM_COL32(242, 119, 54, 255);
const std::uint32_t kBreakerViolet = IM_COL32(180, 90, 255, 255);
const std::uint32_t kOteGold = IM_COL32(255, 200, 0, 255);
const std::uint32_t kImbalanceOrange = IM_COL32(255, 165, 0, 255);
const std::uint32_t kMidGrey = IM_COL32(200, 200, 200, 255);

// Joins neighbouring points and letters them in order. The last point gets a letter but starts no
// segment, and points beyond the supplied letters are joined without one, so the two spans may
// differ in length.
void lettered_chain(const PaintCtx& c, std::span<const WorldPoint> pts, std::span<const char* const> letters,
                    const LineStyle& st) {
  const std::uint32_t col = color_to_color32(st.color);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i + 1 < pts.size()) {
      c.styled(c.s(pts[i]), c.s(pts[i + 1]), st);
      c.highlight(c.s(pts[i]), c.s(pts[i + 1]));
    }
    if (i < letters.size()) c.label(c.s(pts[i]), letters[i], col);
  }
}

// Corners can be dragged in any direction, so boxes are sorted after mapping. Screen y grows
// downwards: the minimum is the top left corner and thus the higher price.
ScreenPoint sorted_min(ScreenPoint a, ScreenPoint b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
ScreenPoint sorted_max(ScreenPoint a, ScreenPoint b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }

// Works for types that have p1 and p2 as corners. The accumulation flag picks the accent, the
// stronger of the two edge strips and the phase list; reaccumulation and redistribution differ
// from their base forms just in the title.
template <class W>
void wyckoff_schematic(const W& x, const PaintCtx& c, bool accumulation, const char* title) {
  const std::uint32_t accent = accumulation ? kAccumAccent : kDistribAccent;
  const ScreenPoint lo = sorted_min(c.s(x.p1), c.s(x.p2)), hi = sorted_max(c.s(x.p1), c.s(x.p2));
  const float h = hi.y - lo.y;
  c.rect(lo, hi, with_alpha(accent, 18), 0, 0, 4.0f);
  // Red covers the top 28 % of the box and green the bottom 28 %. For a box from y 100 to 300 that
  // is 100 to 156 and 244 to 300. The stronger tint goes to the bottom for accumulation and to the
  // top for distribution.
  c.rect(lo, {hi.x, lo.y + 0.28f * h}, with_alpha(kDrawingRed, accumulation ? 16 : 34), 0, 0, 4.0f);
  c.rect({lo.x, hi.y - 0.28f * h}, hi, with_alpha(kDrawingGreen, accumulation ? 34 : 16), 0, 0, 4.0f);
  c.rect(lo, hi, 0, with_alpha(accent, 150), 1.0f, 4.0f);
  if (c.selected) c.rect(lo, hi, 0, kSelectBlue, 2.5f, 4.0f);
  // The accent is a packed colour, while LineStyle needs floats. Just its red, green and blue are
  // used; the mid line sets its own alpha of 0.5.
  const ImVec4 a = ImGui::ColorConvertU32ToFloat4(accent);
  const float mid = (lo.y + hi.y) / 2;
  c.styled({lo.x, mid}, {hi.x, mid}, LineStyle{{a.x, a.y, a.z, 0.5f}, 1.0f, LineDash::Dotted, true});
  // The phases are worked out from the two corners at each paint and not read from the drawing, so
  // they follow when a corner moves.
  const std::vector<WyckoffPhase> phases =
      accumulation ? default_accumulation_phases(x.p1, x.p2) : default_distribution_phases(x.p1, x.p2);
  // The path is gathered and drawn before the second pass over the phases, so the dots and badges
  // lie on top of the line. The zero flags leave the polyline open.
  std::vector<ImVec2> path;
  for (const WyckoffPhase& p : phases) {
    const ScreenPoint s = c.s(p.pos);
    path.emplace_back(s.x, s.y);
  }
  c.dl->AddPolyline(path.data(), static_cast<int>(path.size()), with_alpha(accent, 210), 0, 2.0f);
  for (const WyckoffPhase& p : phases) {
    const ScreenPoint s = c.s(p.pos);
    const std::uint32_t pc = color_to_color32(p.color);
    c.dl->AddCircleFilled(ImVec2(s.x, s.y), 3.5f, pc, 12);
    draw_text_badge(c.dl, {s.x + 4, s.y - 6}, p.label, 0, 1, with_alpha(pc, 220));
  }
  draw_text_badge(c.dl, {lo.x + 6, lo.y + 6}, title, 0, 0, with_alpha(accent, 220));
}

// Paints the frame, mid line and coloured edges shared by both box tools. The plain range then
// adds its title and returns; the cause and effect form goes on to measure the bars and the price
// change.
template <class W>
void wyckoff_box(const W& x, const PaintCtx& c, bool cause_effect) {
  const ScreenPoint lo = sorted_min(c.s(x.p1), c.s(x.p2)), hi = sorted_max(c.s(x.p1), c.s(x.p2));
  const std::uint32_t lc = color_to_color32(x.style.line.color);
  const float mid = (lo.y + hi.y) / 2;
  c.rect(lo, hi, shape_fill_color(x.style), lc, x.style.line.width, 4.0f);
  if (c.selected) c.rect(lo, hi, 0, kSelectBlue, 2.5f, 4.0f);
  // A thinner, half-transparent copy of the user's line for the middle; the outline keeps the
  // original style.
  LineStyle dotted = x.style.line;
  dotted.color[3] = 0.5f;
  dotted.width = 1.0f;
  dotted.dash = LineDash::Dotted;
  c.styled({lo.x, mid}, {hi.x, mid}, dotted);
  c.line(lo, {hi.x, lo.y}, with_alpha(kDrawingRed, 150), 1.4f);
  c.line({lo.x, hi.y}, hi, with_alpha(kDrawingGreen, 150), 1.4f);
  if (!cause_effect) {
    draw_text_badge(c.dl, {lo.x + 6, lo.y + 6}, "Wyckoff Range", 0, 0, with_alpha(lc, 220));
    return;
  }
  const double bars_f = std::fabs(x.p2.candle_idx - x.p1.candle_idx);
  const std::uint64_t bars = bars_f >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(bars_f);
  // Change relative to p1's price, without its sign: 100 to 112 gives 12.00. A p1 price within
  // float epsilon of zero gives 0 and avoids the division.
  const float pct =
      std::fabs(x.p1.price) <= 1.1920929e-7f ? 0.0f : std::fabs((x.p2.price - x.p1.price) / x.p1.price) * 100.0f;
  // Runs over the dotted mid line, inset by 10 px at both ends. In a box narrower than 20 px the
  // two ends swap sides.
  c.line({lo.x + 10, mid}, {hi.x - 10, mid}, with_alpha(lc, 180), 2.0f);
  draw_text_badge(
      c.dl, {(lo.x + hi.x) / 2, lo.y + 8},
      "Cause & Effect \xE2\x80\xA2 " + std::to_string(bars) + " bars \xE2\x80\xA2 " + fixed_text(pct, 2) + "%", 0.5f, 0,
      with_alpha(lc, 220));
}

// The fill is a separate argument, so callers can colour by direction or kind while the outline
// and label keep the user's line colour. The label takes the smaller x and y, which puts it at the
// top left for either drag direction.
void labelled_box(const PaintCtx& c, const WorldPoint& p1, const WorldPoint& p2, const ShapeStyle& st,
                  std::uint32_t fill, float radius, const char* label) {
  const ScreenPoint a = c.s(p1), b = c.s(p2);
  const std::uint32_t lc = color_to_color32(st.line.color);
  c.rect(a, b, fill, lc, st.line.width, radius);
  if (c.selected) c.rect(a, b, 0, kSelectBlue, 2.5f, radius);
  c.label({std::min(a.x, b.x) + 2, std::min(a.y, b.y) + 2}, label, lc);
}

}  // namespace

void paint_kind(const CyclicLines& x, const PaintCtx& c) {
  // Only the cycles that fall inside the pane: a stored count can be huge.
  if (x.count == 0) return;
  const ChartViewport& v = c.in.viewport;
  // Bar positions at the pane's edges, widened by one bar on both sides so that lines near an edge
  // aren't dropped. The floor on the spacing avoids a division by zero. With first_index 100, no
  // offset, a width of 800 px and a spacing of 8 px, the range is 99 to 201.
  const double left = static_cast<double>(v.first_index) + v.frac_offset - 1.0;
  const double right = left + (c.in.pane.max_x - c.in.pane.min_x) / std::max(v.bar_spacing, 1e-3f) + 2.0;
  // Relies on the zero check above: with a count of 0 the subtraction would wrap to a huge number.
  std::uint64_t first = 0, last = x.count - 1;
  if (x.period > 0.0 && std::isfinite(x.period) && std::isfinite(x.start)) {
    // Solves start + i * period for the visible range. With a range of 99 to 201, start 10 and
    // period 25, i runs from 4 to 7, giving bars 110, 135, 160 and 185.
    const double lo = std::ceil((left - x.start) / x.period), hi = std::floor((right - x.start) / x.period);
    // Leaves when the whole series lies to one side of the view. This must come before the casts,
    // since a negative hi can't be turned into an unsigned index.
    if (hi < 0.0 || lo > static_cast<double>(last)) return;
    first = lo > 0.0 ? static_cast<std::uint64_t>(lo) : 0;
    last = std::min<std::uint64_t>(last, static_cast<std::uint64_t>(hi));
  } else {
    last = 0;  // every line on the same bar
  }
  // If a long period puts no line in view, first is greater than last and the loop doesn't run.
  for (std::uint64_t i = first; i <= last; ++i) {
    const float px = c.x(x.start + static_cast<double>(i) * x.period);
    c.styled({px, c.in.pane.min_y}, {px, c.in.pane.max_y}, x.style);
  }
}

void paint_kind(const TimeCycles& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  // Takes just the horizontal pixel distance, so p2's price has no effect. The 10 px minimum keeps
  // the three rings apart when the anchors are close together.
  const float r = std::max(std::fabs(b.x - a.x), 10.0f);
  const std::uint32_t col = color_to_color32(x.style.color);
  for (int k = 1; k <= 3; ++k) {
    c.dl->AddCircle(ImVec2(a.x, a.y), k * r, with_alpha(col, 150), 64, x.style.width);
    c.label({a.x + k * r - 8, a.y - 4}, std::to_string(k), col);
  }
}

void paint_kind(const SineWave& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1);
  const float period = std::fabs(c.x(x.p2.candle_idx) - a.x);
  // A cycle of a pixel or less can't be seen as a wave, so nothing is drawn.
  if (period <= 1.0f) return;
  const float y0 = c.y(x.p1.price);
  // The amplitude is a price amount. Mapping both prices and taking the difference turns it into
  // pixels at the current scale, and the absolute value drops its sign.
  const float amp = std::fabs(y0 - c.y(x.p1.price + x.amplitude));
  const float tau = 2.0f * std::numbers::pi_v<float>;
  // One full cycle as 60 short chords, running right from p1. The sine is subtracted because
  // screen y grows downwards, so the wave rises first: step 15, a quarter of the way, is at y0 -
  // amp.
  for (int i = 0; i < 60; ++i) {
    const float t0 = i / 60.0f, t1 = (i + 1) / 60.0f;
    c.solid({a.x + period * t0, y0 - amp * std::sin(tau * t0)}, {a.x + period * t1, y0 - amp * std::sin(tau * t1)},
            x.style);
  }
}

void paint_kind(const ElliottWave& x, const PaintCtx& c) {
  const std::size_t n = x.points.size();
  if (n < 2) return;
  const std::uint32_t col = color_to_color32(x.style.color);
  for (std::size_t m = 1; m < n; ++m) {
    c.styled(c.s(x.points[m - 1]), c.s(x.points[m]), x.style);
    c.highlight(c.s(x.points[m - 1]), c.s(x.points[m]));
    // The first point is the wave's origin and has no label, so point m takes label m - 1. Points
    // beyond the labels are still joined.
    if (m <= x.labels.size()) c.label(c.s(x.points[m]), x.labels[m - 1], col);
  }
}

void paint_kind(const AbcdPattern& x, const PaintCtx& c) {
  static constexpr const char* kL[] = {"A", "B", "C", "D"};
  lettered_chain(c, x.points, kL, x.style);
}
void paint_kind(const XabcdPattern& x, const PaintCtx& c) {
  static constexpr const char* kL[] = {"X", "A", "B", "C", "D"};
  lettered_chain(c, x.points, kL, x.style);
}

void paint_kind(const ThreeDrives& x, const PaintCtx& c) {
  const std::size_t n = x.points.size();
  if (n == 0) return;
  for (std::size_t i = 1; i < n; ++i) {
    const ScreenPoint a = c.s(x.points[i - 1]), b = c.s(x.points[i]);
    c.styled(a, b, x.style);
    c.highlight(a, b);
    // Legs 1, 3 and 5 get a red box and legs 2 and 4 a green one. The colour follows the leg's
    // number and not its direction in price.
    c.rect(a, b, i % 2 == 1 ? with_alpha(kDrawingRed, 18) : with_alpha(kDrawingGreen, 18), 0, 0);
  }
  static constexpr const char* kBadges[] = {"1", "A", "2", "B", "3", "C"};
  const std::uint32_t fill = with_alpha(color_to_color32(x.style.color), 210);
  // Stops at six, the number of badge texts. Further points are still joined above but carry no
  // badge.
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 6); ++i) {
    const ScreenPoint p = c.s(x.points[i]);
    draw_text_badge(c.dl, {p.x + 4, p.y - 6}, kBadges[i], 0, 1, fill);
  }
}

void paint_kind(const HeadShoulders& x, const PaintCtx& c) {
  const std::size_t n = x.points.size();
  if (n < 2) return;
  for (std::size_t i = 1; i < n; ++i) {
    c.styled(c.s(x.points[i - 1]), c.s(x.points[i]), x.style);
    c.highlight(c.s(x.points[i - 1]), c.s(x.points[i]));
  }
  // The labels belong to fixed positions 0 to 4, so they wait until five points exist. A shorter,
  // unfinished pattern still shows its lines.
  if (n < 5) return;
  const char* labels[] = {"LS", x.inverted ? "LV" : "LH", "Head", x.inverted ? "RV" : "RH", "RS"};
  for (int i = 0; i < 5; ++i) c.label(c.s(x.points[i]), labels[i], color_to_color32(x.style.color));
}

void paint_kind(const CypherPattern& x, const PaintCtx& c) {
  // Relies on x.points holding five entries, X to D. They are mapped once and used for both the
  // fill and the legs.
  ScreenPoint s[5];
  ImVec2 path[5];
  for (int i = 0; i < 5; ++i) {
    s[i] = c.s(x.points[i]);
    path[i] = ImVec2(s[i].x, s[i].y);
  }
  const std::uint32_t col = color_to_color32(x.style.color);
  // Filled first so that the legs and badges lie on top. The path closes from D back to X and can
  // cross itself, which is why it goes through the band filler below.
  fill_closed_path(c.dl, path, with_alpha(col, 24));
  static constexpr const char* kL[] = {"X", "A", "B", "C", "D"};
  for (int k = 0; k < 4; ++k) {
    c.styled(s[k], s[k + 1], x.style);
    c.highlight(s[k], s[k + 1]);
    draw_text_badge(c.dl, {s[k].x + 4, s[k].y - 6}, kL[k], 0, 1, with_alpha(col, 210));
  }
  // D starts no leg, so its badge is drawn after the loop.
  draw_text_badge(c.dl, {s[4].x + 4, s[4].y - 6}, kL[4], 0, 1, with_alpha(col, 210));
}

void paint_kind(const WyckoffAccumulation& x, const PaintCtx& c) { wyckoff_schematic(x, c, true, "Accumulation"); }
void paint_kind(const WyckoffDistribution& x, const PaintCtx& c) { wyckoff_schematic(x, c, false, "Distribution"); }
void paint_kind(const WyckoffReaccumulation& x, const PaintCtx& c) { wyckoff_schematic(x, c, true, "Reaccumulation"); }
void paint_kind(const WyckoffRedistribution& x, const PaintCtx& c) { wyckoff_schematic(x, c, false, "Redistribution"); }
void paint_kind(const WyckoffRangeBox& x, const PaintCtx& c) { wyckoff_box(x, c, false); }
void paint_kind(const WyckoffCauseEffect& x, const PaintCtx& c) { wyckoff_box(x, c, true); }

void paint_kind(const OrderBlock& x, const PaintCtx& c) {
  // The trailing bytes in both labels are the UTF-8 up and down arrows, so direction shows in the
  // text as well as in the fill.
  labelled_box(c, x.p1, x.p2, x.style, with_alpha(x.bullish ? kDrawingGreen : kDrawingRed, 35), 2.0f,
               x.bullish ? "OB\xE2\x86\x91" : "OB\xE2\x86\x93");
}
void paint_kind(const FairValueGap& x, const PaintCtx& c) {
  labelled_box(c, x.p1, x.p2, x.style, with_alpha(x.bullish ? kDrawingGreen : kDrawingRed, 25), 0.0f, "FVG");
}
void paint_kind(const BreakerBlock& x, const PaintCtx& c) {
  labelled_box(c, x.p1, x.p2, x.style, with_alpha(kBreakerViolet, 30), 2.0f,
               x.bullish ? "BB\xE2\x86\x91" : "BB\xE2\x86\x93");
}
void paint_kind(const Imbalance& x, const PaintCtx& c) {
  labelled_box(c, x.p1, x.p2, x.style, with_alpha(kImbalanceOrange, 25), 0.0f, "IMB");
}

void paint_kind(const OteZone& x, const PaintCtx& c) {
  const float xl = c.x(std::min(x.t1, x.t2)), xr = c.x(std::max(x.t1, x.t2));
  const float d = x.swing_high - x.swing_low;
  // Levels are measured down from the swing high. A swing from 100 to 200 gives 138.2 for the 61.8
  // % edge and 121.4 for the 78.6 % edge.
  const float y618 = c.y(x.swing_high - 0.618f * d), y786 = c.y(x.swing_high - 0.786f * d);
  c.rect({xl, y618}, {xr, y786}, IM_COL32(255, 200, 0, 30), color_to_color32(x.style.line.color), x.style.line.width);
  if (c.selected) c.rect({xl, y618}, {xr, y786}, 0, kSelectBlue, 2.5f);
  c.label({xl + 2, y618 + 2}, "OTE 61.8-78.6%", kOteGold);
}

void paint_kind(const PremiumDiscount& x, const PaintCtx& c) {
  const float xl = c.x(std::min(x.t1, x.t2)), xr = c.x(std::max(x.t1, x.t2));
  // The middle is taken between the prices and then mapped, so it stands for the half-way price:
  // 110 for a range of 100 to 120.
  const float yh = c.y(x.high), ym = c.y((x.high + x.low) / 2), yl = c.y(x.low);
  c.rect({xl, yh}, {xr, ym}, with_alpha(kDrawingRed, 20), 0, 0);
  c.rect({xl, ym}, {xr, yl}, with_alpha(kDrawingGreen, 20), 0, 0);
  c.line({xl, ym}, {xr, ym}, kMidGrey, 1.0f);
  if (c.selected) c.rect({xl, yh}, {xr, yl}, 0, kSelectBlue, 2.5f);
  c.label({xl + 2, yh + 2}, "Premium", kDrawingRed);
  c.label({xl + 2, yl - 2}, "Discount", kDrawingGreen);
}

void paint_kind(const LiquidityLevel& x, const PaintCtx& c) {
  const float x1 = c.x(x.t1), x2 = c.x(x.t2), py = c.y(x.price);
  // Sell is red and any other side is green. The style supplies just the width here, not the
  // colour.
  const std::uint32_t k = x.side == Side::Sell ? kDrawingRed : kDrawingGreen;
  c.line({std::min(x1, x2), py}, {std::max(x1, x2), py}, k, x.style.width + 0.5f);
  c.highlight({std::min(x1, x2), py}, {std::max(x1, x2), py});
  c.label({x2 + 2, py}, "Liq", k);
}

void paint_kind(const ChochLabel& x, const PaintCtx& c) {
  anchored_text(c.dl, c.s(x.pos), "CHoCH", x.bullish ? kDrawingGreen : kDrawingRed, 9.0f, 0.5f, 1.0f);
}
void paint_kind(const BosLabel& x, const PaintCtx& c) {
  anchored_text(c.dl, c.s(x.pos), "BOS", x.bullish ? kDrawingGreen : kDrawingRed, 9.0f, 0.5f, 1.0f);
}

void paint_kind(const PowerOfThree& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2), d = c.s(x.p3);
  const std::uint32_t lc = color_to_color32(x.style.line.color);
  c.line(a, b, lc, x.style.line.width);
  c.line(b, d, lc, x.style.line.width);
  c.highlight(a, b);
  c.highlight(b, d);
  c.label(a, "Accum.", lc);
  c.label(b, "Manip.", lc);
  c.label(d, "Distrib.", lc);
}

void paint_kind(const Inducement& x, const PaintCtx& c) {
  const ScreenPoint p = c.s(x.pos);
  const std::uint32_t k = x.bullish ? kDrawingGreen : kDrawingRed;
  c.dl->AddCircleFilled(ImVec2(p.x, p.y), 4.0f, k, 12);
  c.label({p.x + 6, p.y - 6}, "IDM", k);
}

// Fills by the even-odd rule and copes with paths that cross themselves. The shape is cut into
// horizontal bands at each corner and crossing, so inside a band no edge starts, ends or crosses
// another. What remains between neighbouring edges is a simple four-sided piece. Fewer than three
// corners enclose nothing.
void fill_closed_path(ImDrawList* dl, std::span<const ImVec2> path, ImU32 colour) {
  const std::size_t n = path.size();
  if (n < 3) return;
  // The modulo joins the last corner to the first, so callers don't repeat the starting point.
  auto edge = [&](std::size_t i) { return std::pair{path[i], path[(i + 1) % n]}; };
  // Band edges: every corner's y and every y where two edges cross.
  std::vector<float> ys;
  for (const ImVec2& p : path) ys.push_back(p.y);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const auto [a, b] = edge(i);
      const auto [c, d] = edge(j);
      // Cross product of the two edge directions; near zero they are parallel and have no single
      // crossing. Otherwise t and u give the crossing's position along the two edges.
      const float den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
      if (std::fabs(den) < 1e-6f) continue;
      const float t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
      const float u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
      // Strict bounds leave out meetings at corners, whose y is already in the list. For corners
      // (0,0), (10,10), (10,0), (0,10) the two diagonals cross at t = 0.5, which adds y 5 and
      // gives the bands 0 to 5 and 5 to 10.
      if (t > 0 && t < 1 && u > 0 && u < 1) ys.push_back(a.y + t * (b.y - a.y));
    }
  std::sort(ys.begin(), ys.end());
  // std::unique removes just neighbouring equals, so the sort has to come first.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  struct Cut {
    float top, bottom, mid;
  };
  std::vector<Cut> cuts;
  // The bands meet edge to edge: feathered edges would overlap there and show as seams.
  const ImDrawListFlags flags = dl->Flags;
  // The flags belong to the whole draw list. They are put back after the loop, so an early return
  // added in between would leave later shapes without smooth edges.
  dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const float y0 = ys[k], y1 = ys[k + 1];
    // Rounding can leave two almost equal heights for one corner or crossing; such a sliver adds
    // nothing visible.
    if (y1 - y0 < 1e-4f) continue;
    cuts.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const auto [a, b] = edge(i);
      // Keeps the edges that span the whole band. Level edges are dropped as well, which protects
      // the division in x_at.
      if (std::min(a.y, b.y) > y0 || std::max(a.y, b.y) < y1 || a.y == b.y) continue;
      auto x_at = [&](float y) { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
      cuts.push_back({x_at(y0), x_at(y1), x_at((y0 + y1) / 2)});
    }
    // Edges may meet at a band's top or bottom and have the same x there, so the order is taken
    // from the middle, where they are apart.
    std::sort(cuts.begin(), cuts.end(), [](const Cut& l, const Cut& r) { return l.mid < r.mid; });
    // Fills between the first and second cut, then the third and fourth, leaving the gap between
    // pairs open. In the example's upper band the middles are 0, 2.5, 7.5 and 10, which gives one
    // piece on the left and one on the right.
    for (std::size_t i = 0; i + 1 < cuts.size(); i += 2)
      dl->AddQuadFilled(ImVec2(cuts[i].top, y0), ImVec2(cuts[i + 1].top, y0), ImVec2(cuts[i + 1].bottom, y1),
                        ImVec2(cuts[i].bottom, y1), colour);
  }
  dl->Flags = flags;
}

}  // namespace korvane::chart::drawing_tools
