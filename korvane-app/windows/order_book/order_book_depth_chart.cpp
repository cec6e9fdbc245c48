// The cumulative depth chart under the order book ladder.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_book/order_book_panel.h"

namespace korvane::windows {

namespace {

// Maps a price to a horizontal and a cumulative size to a vertical position inside the plot
// rectangle. With left 0, right 200, lo 90 and span 20, a price of 95 lands at x = 50. span and
// y_top are divisors and must not be zero, which the chart ensures by testing its axis before
// building a plot.
struct DepthPlot {
  float left, right, top, bottom;
  double lo, span, y_top;
  float x(double p) const { return left + static_cast<float>((p - lo) / span) * (right - left); }
  float y(double c) const { return bottom - static_cast<float>(c / y_top) * (bottom - top); }
};

// Paints one side as translucent columns, a stepped outline and a dot on its largest level. Levels
// must run from the best price outwards, with cumulative[i] belonging to levels[i]; side 0 extends
// to the left edge, any other value to the right.
void paint_depth_side(ImDrawList* dl, int side, std::span<const market::BookLevel> levels,
                      std::span<const double> cumulative, ui::Color color, const DepthPlot& g) {
  const float edge = side == 0 ? g.left : g.right;
  const std::size_t n = std::min(levels.size(), cumulative.size());
  const ImU32 fill = ui::im(kit::fade(color, 0.22f));
  for (std::size_t i = 0; i < n; ++i) {
    const float xi = g.x(levels[i].price);
    // A level's total holds until the next level's price, and the last one is carried on to the
    // plot edge.
    const float xn = i + 1 < n ? g.x(levels[i + 1].price) : edge;
    const float yi = g.y(cumulative[i]);
    // Bids run leftwards, so xn may be smaller than xi; min and max put the rectangle's corners in
    // order.
    if (xi != xn && yi < g.bottom)
      dl->AddRectFilled(ImVec2(std::min(xi, xn), yi), ImVec2(std::max(xi, xn), g.bottom), fill);
  }
  std::vector<ImVec2> pts;
  // One starting point on the baseline, two per level and one at the edge: three levels give eight
  // points.
  pts.reserve(2 * n + 2);
  if (n > 0) pts.emplace_back(g.x(levels[0].price), g.bottom);
  for (std::size_t j = 0; j < n; ++j) {
    const float xj = g.x(levels[j].price);
    // The first point repeats the total before this level and the second adds the level, which
    // draws the vertical riser of the step.
    pts.emplace_back(xj, g.y(j == 0 ? 0.0 : cumulative[j - 1]));
    pts.emplace_back(xj, g.y(cumulative[j]));
  }
  if (n > 0) pts.emplace_back(edge, g.y(cumulative[n - 1]));
  if (pts.size() >= 2) dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), ui::im(color), 0, 1.3f);
  // The search covers the whole of levels, so its index can lie beyond n when cumulative is
  // shorter.
  if (auto w = depth_wall_index(levels); w && *w < n)
    dl->AddCircleFilled(ImVec2(g.x(levels[*w].price), g.y(cumulative[*w])), 2.5f, ui::im(color));
}

}  // namespace

void order_book_depth_chart(const market::BookView& view, std::optional<double> price_step,
                            const OrderBookColors& colors, const ui::ThemeColors& theme, ui::Language lang) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 20.0f);
  const ImVec2 r0 = ImGui::GetCursorScreenPos();
  // The button claims the chart's space and supplies the hover state, even when the axis turns out
  // not to be drawable.
  ImGui::InvisibleButton("ob_depth_chart", ImVec2(w, 110));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 r1(r0.x + w, r0.y + 110);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r0, r1, ui::im(theme.bg0));
  const DepthAxis axis = depth_axis(view);
  // An axis with zero half-width or height would make DepthPlot divide by zero, so only the
  // background is shown.
  if (!axis.drawable()) return;
  const DepthPlot g{r0.x + 4, r1.x - 4, r0.y + 12, r1.y - 14, axis.mid - axis.half, 2 * axis.half, axis.top};
  dl->AddLine(ImVec2(g.left, g.bottom), ImVec2(g.right, g.bottom), ui::im(theme.border1), 1.0f);
  const float xm = g.x(axis.mid);
  dl->AddLine(ImVec2(xm, g.top), ImVec2(xm, g.bottom), ui::im(kit::at_alpha(kit::opaque(theme.text0), 90)), 1.0f);
  paint_depth_side(dl, 0, view.bids, view.bid_cumulative, colors.bid, g);
  paint_depth_side(dl, 1, view.asks, view.ask_cumulative, colors.ask, g);

  const DepthChartPrices prices = depth_chart_prices(view, axis, price_step);
  const std::string max_t = fmt::format("{} {}", ui::tr_text("max", lang), format_compact_size(axis.top));
  const std::string mid_t = fmt::format("{} {}", ui::tr_text("MID", lang), prices.mid);
  const std::string bids_t = fmt::format("{}  {}", ui::tr_text("BIDS", lang), prices.low_bid);
  const std::string asks_t = fmt::format("{}  {}", prices.high_ask, ui::tr_text("ASKS", lang));
  ui::paint_text(dl, ImVec2(g.left, r0.y + 2), max_t, 9.0f, theme.text2);
  ui::paint_text(dl, ImVec2(xm - ui::measure_text(mid_t, 9.0f).x / 2, r0.y + 2), mid_t, 9.0f, theme.text1);
  const float lh = ui::measure_text(bids_t, 9.0f).y;
  ui::paint_text(dl, ImVec2(g.left + 4, r1.y - 2 - lh), bids_t, 9.0f, colors.bid);
  ui::paint_text(dl, ImVec2(g.right - 4 - ui::measure_text(asks_t, 9.0f).x, r1.y - 2 - lh), asks_t, 9.0f, colors.ask);

  const float px = ImGui::GetIO().MousePos.x;
  if (!hovered || px < g.left || px > g.right) return;
  dl->AddLine(ImVec2(px, g.top), ImVec2(px, g.bottom), ui::im(kit::at_alpha(kit::rgba(142, 142, 142), 120)), 1.0f);
  // Inverse of DepthPlot::x: a pointer a quarter of the way across an axis from 90 to 110 reads
  // 95.
  const double p = g.lo + (px - g.left) / (g.right - g.left) * g.span;
  const DepthReading rd = depth_reading(view, axis.mid, p);
  const ui::Color col = rd.bid ? colors.bid : colors.ask;
  const std::string text = depth_hover_text(p, rd.size, price_step);
  const ImVec2 ts = ui::measure_text(text, 10.0f, ui::FontFamily::Monospace);
  float tx = px + 8;
  // A label that would cross the right margin flips to the other side of the pointer.
  if (g.right - 4 < tx + ts.x) tx = px - ts.x - 8;
  const float ty = g.top + 2;
  dl->AddRectFilled(ImVec2(tx - 3, ty - 1), ImVec2(tx + ts.x + 3, ty + ts.y + 1), ui::im(kit::rgba(0, 0, 0, 180)),
                    2.0f);
  ui::paint_text(dl, ImVec2(tx, ty), text, 10.0f, col, ui::FontFamily::Monospace);
}

}  // namespace korvane::windows
