/*
 * Turns detected sweeps into triangles on the price pane and shows a tooltip for the one under the
 * pointer. The geometry is worked out apart from the drawing: sweep_markers picks the bar, size
 * and edge of the pane, and draw_sweep_markers paints the result. Markers point back into the
 * sweep deque, so they are rebuilt on every draw and must not outlive it.
 */
#include "korvane-app/chart/overlays/sweep_markers.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-core/market/trade_ring.h"

namespace korvane::chart {

std::vector<SweepMarker> sweep_markers(const std::deque<chart_types::SweepEvent>& sweeps,
                                       std::span<const std::int64_t> times, const ChartViewport& v, Rect plot) {
  std::vector<SweepMarker> out;
  if (times.empty()) return out;
  for (const chart_types::SweepEvent& s : sweeps) {
    const std::int64_t t = s.start_ms;
    if (t < times.front() || t > times.back() + 60'000'000) continue;
    // The first bar opening after t, less one, is the bar holding t: opens 100, 200, 300 and t =
    // 250 give index 1. The test against times.front() keeps the subtraction from wrapping below
    // zero.
    const auto idx = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
    if (idx >= times.size()) continue;
    const float x = bar_center_x(v, static_cast<double>(idx), plot.left);
    if (x < plot.left || x > plot.right) continue;
    const std::uint8_t grade = std::min<std::uint8_t>(s.grade, 2);
    const float half = 4.0f + 2.0f * grade;
    const std::uint8_t alpha = grade == 0 ? 140 : grade == 1 ? 190 : 240;
    const bool buy = s.side == market::kTradeSideBuy;
    out.push_back({x, buy ? plot.top + 6.0f : plot.bottom - 6.0f, half, alpha, buy, &s});
  }
  return out;
}

void draw_sweep_markers(PanelFrame& f) {
  if (f.ctx.sweeps == nullptr || f.series.empty()) return;
  const Rect& p = f.layout.plot;
  const ImVec2 m = ImGui::GetIO().MousePos;
  const bool pointer = ImGui::IsMousePosValid() && ImGui::IsWindowHovered();
  for (const SweepMarker& mk : sweep_markers(*f.ctx.sweeps, f.series.time, f.st.viewport, p)) {
    const float t = mk.half, dir = mk.buy ? 1.0f : -1.0f;
    const float base_y = mk.apex_y + dir * 1.7f * t;
    const ImU32 c = mk.buy ? IM_COL32(80, 200, 120, mk.alpha) : IM_COL32(220, 100, 100, mk.alpha);
    f.dl->AddTriangleFilled(ImVec2(mk.x, mk.apex_y), ImVec2(mk.x - t, base_y), ImVec2(mk.x + t, base_y), c);
    // The hit box is centred one half-width in from the apex and reaches 1.5 half-widths each way,
    // so a small triangle (half 4) still answers within 6 pixels.
    const float cy = mk.apex_y + dir * t;
    if (pointer && std::fabs(m.x - mk.x) <= 1.5f * t && std::fabs(m.y - cy) <= 1.5f * t) {
      const chart_types::SweepEvent& s = *mk.sweep;
      static constexpr const char* kClass[3] = {"small", "medium", "large"};
      ImGui::SetTooltip("%s sweep \u00B7 %s\n$%s notional\n%u price levels \u00B7 %u prints", mk.buy ? "BUY" : "SELL",
                        kClass[std::min<std::uint8_t>(s.grade, 2)], fmt::format("{:.0f}", s.notional).c_str(), s.levels,
                        s.prints);
    }
  }
}

}  // namespace korvane::chart
