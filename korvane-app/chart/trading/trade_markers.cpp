/*
 * Maps the times of closed trades to bars and their prices to heights, then paints the result over
 * the plot. trade_marker_place resolves both ends through trade_marker_bar and gives nothing for a
 * trade that cannot be placed or lies wholly to one side of the view. draw_trade_markers filters
 * by instrument and paints in account order, so later trades cover earlier ones. Bar times must be
 * ascending, because the lookup is a binary search.
 */
#include "korvane-app/chart/trading/trade_markers.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/trading/chart_lines.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

namespace {

float trade_marker_x(const Rect& plot, const ChartViewport& v, std::uint64_t i) {
  const double pos = static_cast<double>(v.first_index) + v.frac_offset;
  // The 0.5 centres the marker on its bar. With pos 100.25, spacing 8 and bar 102 the offset is
  // 2.25 * 8 = 18; bars before the view come out negative, as the arithmetic is in double.
  return plot.left + static_cast<float>((static_cast<double>(i) + 0.5 - pos) * v.bar_spacing);
}

void trade_triangle(ImDrawList* dl, Point tip, float base_dy, ImU32 fill) {
  // Screen y grows downwards, so a positive base_dy puts the base below the tip and the triangle
  // points up.
  const ImVec2 a(tip.x, tip.y), b(tip.x - 5.0f, tip.y + base_dy), c(tip.x + 5.0f, tip.y + base_dy);
  dl->AddTriangleFilled(a, b, c, fill);
  dl->AddTriangle(a, b, c, IM_COL32(0, 0, 0, 160), 0.5f);
}

}  // namespace

std::optional<std::uint64_t> trade_marker_bar(std::span<const std::int64_t> bar_times, std::int64_t t) {
  if (bar_times.empty() || t < bar_times.front()) return std::nullopt;
  const auto it = std::upper_bound(bar_times.begin(), bar_times.end(), t);
  // For bars at 100, 200 and 300, t = 250 gives index 1 and t = 900 gives 2. The front check above
  // keeps the subtraction from wrapping below zero.
  const auto i = static_cast<std::uint64_t>(it - bar_times.begin()) - 1;
  return std::min<std::uint64_t>(i, bar_times.size() - 1);
}

std::optional<TradeMarkerPlace> trade_marker_place(const Rect& plot, const ChartViewport& v,
                                                   std::span<const std::int64_t> bar_times,
                                                   const trading::ClosedTrade& t) {
  const std::optional<std::uint64_t> e = trade_marker_bar(bar_times, t.entry_time);
  if (!e) return std::nullopt;
  const std::optional<std::uint64_t> x = trade_marker_bar(bar_times, t.exit_time);
  if (!x) return std::nullopt;
  const std::uint64_t end = v.first_index + v.visible_count;
  // Both ends must be off the same side to skip. With bars 100 to 149 in view, a trade from 90 to
  // 160 is kept, since its connector crosses the pane.
  if ((*e < v.first_index && *x < v.first_index) || (*e >= end && *x >= end)) return std::nullopt;
  return TradeMarkerPlace{{trade_marker_x(plot, v, *e), price_to_y(v, static_cast<float>(t.entry_price), plot.top)},
                          {trade_marker_x(plot, v, *x), price_to_y(v, static_cast<float>(t.exit_price), plot.top)}};
}

void draw_trade_markers(ImDrawList* dl, const Rect& plot, const ChartViewport& v, std::string_view symbol,
                        const trading::SimAccount& account, std::span<const std::int64_t> bar_times,
                        const ui::ThemeColors& theme) {
  if (bar_times.empty()) return;
  ImFont* font = ui::find_font(ui::FontFamily::Monospace, 9.0f);
  if (font == nullptr) font = ImGui::GetFont();
  market::SameInstrument same(symbol);
  for (const trading::ClosedTrade& t : account.closed_trades) {
    if (!same(t.symbol)) continue;
    const std::optional<TradeMarkerPlace> at = trade_marker_place(plot, v, bar_times, t);
    if (!at) continue;
    const kit::Color c = t.pnl > 0 ? theme.bull : theme.bear;
    const ImU32 faded = kit::to_imu32(kit::at_alpha(c, 180));
    const float dx = at->exit.x - at->entry.x, dy = at->exit.y - at->entry.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Also keeps the division below away from zero when entry and exit coincide.
    if (length >= 1.0f) {
      const float ux = dx / length, uy = dy / length;
      for (float d = 0.0f; d < length; d += 10.0f) {
        // Dashes of 6 with gaps of 4; the last is cut at the exit, so length 23 ends with a dash
        // from 20 to 23.
        const float d1 = std::min(d + 6.0f, length);
        dl->AddLine(ImVec2(at->entry.x + ux * d, at->entry.y + uy * d),
                    ImVec2(at->entry.x + ux * d1, at->entry.y + uy * d1), faded, 1.2f);
      }
    }
    const bool long_trade = t.side == trading::Side::Buy;
    trade_triangle(dl, at->entry, long_trade ? 8.0f : -8.0f, IM_COL32_WHITE);
    trade_triangle(dl, at->exit, long_trade ? -8.0f : 8.0f, kit::to_imu32(theme.bear));
    // The text is centred on the exit, so an exit slightly outside the plot can still have part of
    // its label inside.
    if (at->exit.x >= plot.left - 40.0f && at->exit.x <= plot.right + 40.0f) {
      const std::string text = pnl_text(t.pnl);
      const ImVec2 ts = font->CalcTextSizeA(9.0f, FLT_MAX, 0.0f, text.c_str());
      dl->AddText(font, 9.0f, ImVec2(at->exit.x - ts.x * 0.5f, at->exit.y - 14.0f - ts.y), kit::to_imu32(c),
                  text.c_str());
    }
  }
}

}  // namespace korvane::chart
