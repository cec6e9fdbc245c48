// Painting of brushes, annotations, arrows, measures, positions and projections.
#include <algorithm>
#include <cmath>

#include "korvane-app/chart/drawing_tools/paint_kinds.h"
#include "korvane-app/ui/icon_glyphs.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;

namespace {

const std::uint32_t kEntryGrey = IM_COL32(120, 123, 134, 255);
const std::uint32_t kMeasureGold = IM_COL32(255, 220, 60, 255);

// p is the top left corner of a box that is 120 by 40 px whatever the text. The selection frame
// repeats the same rectangle with no fill, so a change of size has to be made in both calls.
void note_box(const PaintCtx& c, ScreenPoint p, const std::string& text, const ShapeStyle& st) {
  c.rect(p, {p.x + 120, p.y + 40}, shape_fill_color(st), color_to_color32(st.line.color), st.line.width, 4.0f);
  if (c.selected) c.rect(p, {p.x + 120, p.y + 40}, 0, kSelectBlue, 2.5f, 4.0f);
  anchored_text(c.dl, {p.x + 4, p.y + 4}, text, color_to_color32(st.line.color), 10.0f, 0, 0);
}

// The tip sits exactly on pos and the strokes trail away from it. Screen y grows downwards, so the
// up arrow passes (0, 1) to put its shaft below the tip.
void arrow(const PaintCtx& c, const WorldPoint& pos, const ColorRgba& color, float sx, float sy) {
  const ScreenPoint t = c.s(pos);
  const std::uint32_t col = color_to_color32(color);
  // (sx, sy) is the direction from the tip back along the shaft.
  c.line({t.x + 12 * sx, t.y + 12 * sy}, t, col, 2.0f);
  // The shaft direction turned by 90 degrees, used to spread the two barbs. For an up arrow with
  // its tip at (100,200) the shaft starts at (100,212) and the barbs at (95,206) and (105,206).
  const float px = -sy, py = sx;
  c.line({t.x + 6 * sx + 5 * px, t.y + 6 * sy + 5 * py}, t, col, 2.0f);
  c.line({t.x + 6 * sx - 5 * px, t.y + 6 * sy - 5 * py}, t, col, 2.0f);
}

// Gives the size of the change without its sign: a delta of -5 on a base of 200 reads 2.50. A base
// within float epsilon of zero gives 0.00 and avoids the division.
std::string percent_of(float delta, float base) {
  const float p = std::fabs(base) <= 1.1920929e-7f ? 0.0f : std::fabs(delta / base) * 100.0f;
  return fixed_text(p, 2);
}

// Puts the badge in the middle of a zone that is at least 16 px tall. A thinner zone gets it
// beyond the edge facing away from the entry: with the entry at y 200 and the zone edge at 190, it
// is placed at 186. A zone of no height counts as lying above the entry.
void zone_badge(const PaintCtx& c, const std::string& text, std::uint32_t fill, float xm, float ye, float yz) {
  if (std::fabs(ye - yz) >= 16.0f)
    draw_text_badge(c.dl, {xm, (ye + yz) / 2}, text, 0.5f, 0.5f, fill);
  else if (ye >= yz)
    draw_text_badge(c.dl, {xm, yz - 4}, text, 0.5f, 1.0f, fill);
  else
    draw_text_badge(c.dl, {xm, yz + 4}, text, 0.5f, 0.0f, fill);
}

// Paints both long and short positions. The is_long flag changes just the word in the badge: the
// profit zone spans entry to target and the loss zone entry to stop, wherever those prices lie.
void draw_position_box(const PaintCtx& c, float entry, float stop, float target, double t1, double t2, bool is_long) {
  const bool details = c.selected || c.hovered;
  const float xl = c.x(std::min(t1, t2)), xr = c.x(std::max(t1, t2)), xm = (xl + xr) / 2;
  const float ye = c.y(entry), ys = c.y(stop), yt = c.y(target);
  // Hovering or selecting makes the zones stronger and the end dots larger, and also turns on the
  // text badges below.
  const int za = details ? 70 : 48;
  c.rect({xl, std::min(ye, yt)}, {xr, std::max(ye, yt)}, with_alpha(kDrawingGreen, za), 0, 0);
  c.rect({xl, std::min(ye, ys)}, {xr, std::max(ye, ys)}, with_alpha(kDrawingRed, za), 0, 0);
  c.line({xl, yt}, {xr, yt}, kDrawingGreen, 1.0f);
  c.line({xl, ys}, {xr, ys}, kDrawingRed, 1.0f);
  // The same grey as kEntryGrey, written as 0 to 1 floats because LineStyle holds its colour that
  // way. Change the two together.
  const LineStyle entry_style{{120 / 255.0f, 123 / 255.0f, 134 / 255.0f, 1.0f}, 1.0f, LineDash::Dashed, true};
  c.styled({xl, ye}, {xr, ye}, entry_style);
  const float r = details ? 3.0f : 2.0f;
  c.dl->AddCircleFilled(ImVec2(xl, ye), r, kEntryGrey, 12);
  c.dl->AddCircleFilled(ImVec2(xr, ye), r, kEntryGrey, 12);
  // The frame takes the extremes of all three prices, so it still encloses both zones if stop and
  // target lie on the same side of the entry.
  if (c.selected) c.rect({xl, std::min({ye, ys, yt})}, {xr, std::max({ye, ys, yt})}, 0, kSelectBlue, 2.5f, 2.0f);
  if (!details) return;
  zone_badge(c,
             "Profit  " + fixed_text(std::fabs(target - entry), 2) + "  (" + percent_of(target - entry, entry) + "%)",
             kDrawingGreen, xm, ye, yt);
  zone_badge(c, "Loss  " + fixed_text(std::fabs(stop - entry), 2) + "  (" + percent_of(stop - entry, entry) + "%)",
             kDrawingRed, xm, ye, ys);
  // Reward divided by risk. Entry 100, stop 95 and target 115 give 15 / 5, shown as 1:3.00. A stop
  // on the entry leaves no risk to divide by and shows 0.00.
  const float rr = std::fabs(entry - stop) <= 1.1920929e-7f ? 0.0f : std::fabs((target - entry) / (entry - stop));
  draw_text_badge(
      c.dl, {xm, ye - 4},
      std::string(is_long ? "LONG" : "SHORT") + "   Entry " + fixed_text(entry, 2) + "   R:R 1:" + fixed_text(rr, 2),
      0.5f, 1.0f, IM_COL32(28, 32, 38, 230));
}

}  // namespace

void paint_kind(const Brush& x, const PaintCtx& c) {
  if (x.points.size() < 2) return;
  // Also sets the size of the dots below, so a width under 1 px is raised for lines and dots
  // alike.
  const float w = std::max(x.style.width, 1.0f);
  const std::uint32_t col = color_to_color32(x.style.color);
  for (std::size_t i = 1; i < x.points.size(); ++i) c.line(c.s(x.points[i - 1]), c.s(x.points[i]), col, w);
  // A dot as wide as the stroke on each point rounds the ends and covers the corners where
  // separately drawn segments meet.
  for (const WorldPoint& p : x.points) {
    const ScreenPoint s = c.s(p);
    c.dl->AddCircleFilled(ImVec2(s.x, s.y), w / 2, col, 8);
  }
}

void paint_kind(const Highlighter& x, const PaintCtx& c) {
  if (x.points.size() < 2) return;
  const std::uint32_t col = with_alpha(color_to_color32(x.color), 64);
  // One drawing can hold several strokes. Splitting at the stored breaks keeps the end of one from
  // being joined to the start of the next, and a piece with a single point is skipped.
  for (auto stroke : split_strokes(x.points, x.breaks)) {
    if (stroke.size() < 2) continue;
    std::vector<ScreenPoint> pts;
    pts.reserve(stroke.size());
    for (const WorldPoint& p : stroke) pts.push_back(c.s(p));
    // Smoothing runs on pixel positions, so the points must be mapped first. If it returns no
    // result, that stroke is left out and the others still draw.
    if (auto sm = smooth_brush_points(pts)) draw_thick_stroke(c.dl, *sm, x.width, col);
  }
}

void paint_kind(const TextLabel& x, const PaintCtx& c) {
  // A font size of zero or below falls back to 12.
  anchored_text(c.dl, c.s(x.pos), x.text, color_to_color32(x.color), x.font_size > 0 ? x.font_size : 12.0f, 0, 1);
}
void paint_kind(const Note& x, const PaintCtx& c) { note_box(c, c.s(x.pos), x.text, x.style); }
void paint_kind(const CalloutBox& x, const PaintCtx& c) { note_box(c, c.s(x.anchor), x.text, x.style); }
void paint_kind(const PriceLabel& x, const PaintCtx& c) {
  const ScreenPoint p = c.s(x.pos);
  const std::uint32_t col = color_to_color32(x.color);
  c.line(p, {c.in.pane.max_x, p.y}, col, 1.0f);
  c.label({c.in.pane.max_x - 55, p.y}, x.text, col);
}
void paint_kind(const AnchoredNote& x, const PaintCtx& c) {
  const PaneRect& r = c.in.pane;
  const float px = c.x(x.candle_idx), top = r.min_y;
  // Puts the box 10 px right of the bar but keeps it in the pane; 144 is its 140 px width plus a 4
  // px margin. In a pane from 0 to 800, a bar at 790 gives 656, so the box ends at 796. The inner
  // max is needed for narrow panes, because std::clamp requires its lower bound not to exceed the
  // upper.
  const float bx = std::clamp(px + 10, r.min_x + 4, std::max(r.min_x + 4, r.max_x - 144));
  // The stem starts at the box's lower edge, 52 px below the pane top, and runs to the pane
  // bottom. The note follows a bar and has no price.
  c.styled({px, top + 52}, {px, r.max_y}, x.style.line);
  c.rect({bx, top + 8}, {bx + 140, top + 52}, shape_fill_color(x.style), color_to_color32(x.style.line.color),
         x.style.line.width, 4.0f);
  if (c.selected) c.rect({bx, top + 8}, {bx + 140, top + 52}, 0, kSelectBlue, 2.5f, 4.0f);
  anchored_text(c.dl, {bx + 6, top + 14}, x.text, color_to_color32(x.style.line.color), 10.0f, 0, 0);
}
void paint_kind(const ArrowUp& x, const PaintCtx& c) { arrow(c, x.pos, x.color, 0, 1); }
void paint_kind(const ArrowDown& x, const PaintCtx& c) { arrow(c, x.pos, x.color, 0, -1); }
void paint_kind(const ArrowLeft& x, const PaintCtx& c) { arrow(c, x.pos, x.color, 1, 0); }
void paint_kind(const ArrowRight& x, const PaintCtx& c) { arrow(c, x.pos, x.color, -1, 0); }
void paint_kind(const Flag& x, const PaintCtx& c) {
  const float px = c.x(x.candle_idx), py = c.y(x.price);
  const std::uint32_t col = color_to_color32(x.color);
  // The pole rises 20 px from the anchor, and the cloth fills its top 10 px to the right.
  c.line({px, py}, {px, py - 20}, col, 1.5f);
  c.rect({px, py - 20}, {px + 20, py - 10}, col, 0, 0);
  if (!x.text.empty()) anchored_text(c.dl, {px + 22, py - 14}, x.text, col, 9.0f, 0, 0.5f);
}
void paint_kind(const Sticker& x, const PaintCtx& c) {
  anchored_text(c.dl, c.s(x.pos), ui::paintable_pictograph(x.emoji), IM_COL32_WHITE, 18.0f, 0.5f, 0.5f, true);
}
void paint_kind(const Sign& x, const PaintCtx& c) {
  const ScreenPoint p = c.s(x.anchor);
  const std::uint32_t col = color_to_color32(x.color);
  // A fixed 60 by 20 px plate centred on the anchor; the text is centred on the same point.
  c.rect({p.x - 30, p.y - 10}, {p.x + 30, p.y + 10}, with_alpha(col, 40), col, 1.0f, 6.0f);
  anchored_text(c.dl, p, x.text, col, 9.0f, 0.5f, 0.5f);
}
void paint_kind(const Measure& x, const PaintCtx& c) {
  const ScreenPoint a = c.s(x.p1), b = c.s(x.p2);
  c.rect(a, b, IM_COL32(255, 220, 60, 20), kMeasureGold, 1.5f);
  const float dp = std::fabs(x.p2.price - x.p1.price);
  // Measured against p1's price and shown without a sign: 200 to 190 reads 10.00 (5.00%). A first
  // price of zero or below gives 0 and avoids the division.
  const float pct = x.p1.price > 0 ? dp / x.p1.price * 100.0f : 0.0f;
  const double bars_f = std::fabs(x.p2.candle_idx - x.p1.candle_idx);
  // The cap keeps the cast within 64 bits, since a larger double would be undefined. Part bars are
  // cut off, so 7.6 counts as 7.
  const std::uint64_t bars = bars_f >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(bars_f);
  anchored_text(c.dl, {(a.x + b.x) / 2, (a.y + b.y) / 2},
                fixed_text(dp, 2) + " (" + fixed_text(pct, 2) + "%) " + std::to_string(bars) + " bars", kMeasureGold,
                9.0f, 0.5f, 0.5f);
}
void paint_kind(const LongPosition& x, const PaintCtx& c) {
  draw_position_box(c, x.entry, x.stop, x.target, x.t1, x.t2, true);
}
void paint_kind(const ShortPosition& x, const PaintCtx& c) {
  draw_position_box(c, x.entry, x.stop, x.target, x.t1, x.t2, false);
}
void paint_kind(const Forecast& x, const PaintCtx& c) {
  const std::size_t n = x.points.size();
  if (n < 2) return;
  const std::uint32_t col = color_to_color32(x.style.color);
  const float w = x.style.width;
  for (std::size_t i = 1; i < n; ++i) c.line(c.s(x.points[i - 1]), c.s(x.points[i]), col, w);
  const WorldPoint& p = x.points[n - 1];
  const WorldPoint& q = x.points[n - 2];
  // Repeats the last step once more to find the cone's centre. With q at bar 10, price 100 and p
  // at bar 15, price 104, the end is bar 20, price 108.
  const double xe = p.candle_idx + (p.candle_idx - q.candle_idx);
  const float d = p.price - q.price, m = p.price + d;
  // Half the cone's height at its far end: the larger of the last price step and cone_pct of the
  // last price. In the example a cone_pct of 0.05 gives 5.2 against a step of 4, so the cone ends
  // at 102.8 and 113.2. The small floor keeps it open when both are zero.
  const float spread = std::max({std::fabs(d), std::fabs(p.price) * x.cone_pct, 0.0001f});
  const ScreenPoint o = c.s(p), e = c.s({xe, m}), hi = c.s({xe, m + spread}), lo = c.s({xe, m - spread});
  c.dl->AddTriangleFilled(ImVec2(o.x, o.y), ImVec2(hi.x, hi.y), ImVec2(lo.x, lo.y), with_alpha(col, 32));
  LineStyle dashed = x.style;
  dashed.color[3] = 0.85f;
  dashed.dash = LineDash::Dashed;
  c.styled(o, e, dashed);
  // Closes the far side of the cone, whose fill has no outline of its own.
  c.line(hi, lo, with_alpha(col, 120), 1.0f);
  c.label(e, "Forecast", col);
}
void paint_kind(const BarsPattern& x, const PaintCtx& c) {
  const SeriesColumns& s = c.in.series;
  const std::size_t rows = s.rows();
  // The loop below reads all four price columns by row number, so a column shorter than the row
  // count stops the painting here.
  if (rows == 0 || s.open.size() < rows || s.high.size() < rows || s.low.size() < rows || s.close.size() < rows) return;
  // Negative and NaN values become row 0, and large ones are capped before the cast, which would
  // otherwise be undefined.
  auto to_index = [](double v) -> std::size_t { return v > 0.0 ? static_cast<std::size_t>(std::min(v, 1.8e19)) : 0; };
  // The source range may be stored in either order and is widened to whole bars: 5.4 and 2.7 give
  // rows 2 to 6. The upper end is held to the last row, while a start beyond the data returns
  // below.
  const std::size_t lo = to_index(std::floor(std::min(x.src_start, x.src_end)));
  const std::size_t hi = std::min(to_index(std::ceil(std::max(x.src_start, x.src_end))), rows - 1);
  if (lo >= rows || hi < lo) return;
  // Copied prices are shifted, not scaled, so that the first source bar opens at the anchor. With
  // a base of 50 and an anchor of 80, a high of 53 is drawn at 83.
  const float base = s.open[lo];
  const std::size_t anchor_bar = to_index(std::round(x.dst_start));
  // The anchor is the close of the bar under dst_start. A pattern placed beyond the loaded data
  // uses the last close instead, so it can be laid into the future.
  const float anchor = anchor_bar < rows ? s.close[anchor_bar] : s.close[rows - 1];
  // Half the body width: 62 % of the bar spacing, but at least 3 px in full. A spacing of 10 px
  // gives bodies 6.2 px wide.
  const float b = std::max(0.62f * c.in.viewport.bar_spacing, 3.0f) / 2.0f;
  const std::uint32_t col = color_to_color32(x.style.color);
  // Start values that the first bar replaces. The check above leaves at least one bar to copy, so
  // both are set from real bars before the frame uses them.
  float top_price = -INFINITY, low_price = INFINITY;
  for (std::size_t i = 0; i <= hi - lo; ++i) {
    const std::size_t r = lo + i;
    const float o = s.open[r] - base + anchor, h = s.high[r] - base + anchor, l = s.low[r] - base + anchor,
                cl = s.close[r] - base + anchor;
    top_price = std::max(top_price, h);
    low_price = std::min(low_price, l);
    const float px = c.x(x.dst_start + static_cast<double>(i));
    const std::uint32_t k = o <= cl ? kDrawingGreen : kDrawingRed;
    c.line({px, c.y(h)}, {px, c.y(l)}, with_alpha(col, 180), 1.0f);
    const float top = std::min(c.y(o), c.y(cl));
    // Gives the body at least 1 px of height, so a bar whose open equals its close stays visible.
    const float bottom = std::max({c.y(o), c.y(cl), top + 1});
    c.rect({px - b, top}, {px + b, bottom}, with_alpha(k, 120), k, 1.0f);
  }
  // The right edge is one bar past the last copied one, so the frame covers as many bar steps as
  // there are bars.
  const float xa = c.x(x.dst_start), xb = c.x(x.dst_start + static_cast<double>(hi - lo) + 1.0);
  c.rect({std::min(xa, xb), c.y(top_price)}, {std::max(xa, xb), c.y(low_price)}, 0, with_alpha(col, 90), 1.0f);
  draw_text_badge(c.dl, {std::min(xa, xb), c.y(top_price) - 6}, "Bars Pattern", 0, 1, with_alpha(col, 220));
}
void paint_kind(const GhostFeed& x, const PaintCtx& c) {
  const std::size_t n = x.points.size();
  if (n < 2) return;
  const std::uint32_t col = color_to_color32(x.style.color);
  for (std::size_t i = 1; i < n; ++i) {
    const ScreenPoint a = c.s(x.points[i - 1]), b = c.s(x.points[i]);
    // A wider, fainter line goes down first and the styled line on top, which leaves a halo around
    // it.
    c.line(a, b, with_alpha(col, 90), std::max(x.style.width + 1.0f, 2.0f));
    c.styled(a, b, x.style);
  }
  const WorldPoint& p = x.points[n - 1];
  const WorldPoint& q = x.points[n - 2];
  // Continues the last segment by an equal step in bars and price: from (3, 50) to (5, 54) the
  // ghost point is (7, 58).
  const ScreenPoint g = c.s({p.candle_idx + (p.candle_idx - q.candle_idx), p.price + (p.price - q.price)});
  LineStyle dashed = x.style;
  dashed.color[3] = 0.6f;
  dashed.width += 0.5f;
  dashed.dash = LineDash::Dashed;
  c.styled(c.s(p), g, dashed);
  c.label(g, "Ghost", with_alpha(col, 180));
}

}  // namespace korvane::chart::drawing_tools
