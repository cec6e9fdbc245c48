// The crosshair at the pointer with its price and time badges, and the faded ghost crosshair
// of a linked chart that is hovered elsewhere.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/overlays/heatmap_view.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {

namespace {

// The 0.5 anchors centre the text on the box's midpoint, so it needs no measuring here and stays
// centred whatever its length.
void badge_text(ImDrawList* dl, ImVec2 min, ImVec2 max, float size, ImU32 c, std::string_view text) {
  draw_text_anchored(dl, size, (min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, c, text, 0.5f, 0.5f);
}

void cross_lines(ImDrawList* dl, const Rect& p, float x, float y, const Stroke& s) {
  draw_dashed_hline(dl, p.left, p.right, y, s);
  draw_dashed_vline(dl, x, p.top, p.bottom, s);
}

// The time-badge strip under the sub-panes, and a 152 x 18 badge kept inside the plot's width.
void time_badge(PanelFrame& f, float x, std::int64_t t, kit::Color fill, kit::Color outline, kit::Color text) {
  const Rect& p = f.layout.plot;
  float s = f.layout.time_axis_top();
  float x0 = time_badge_left(x, p.left, p.right);
  // The clip is as wide as the plot and 24 px high from the top of the time axis. It is
  // intersected with the clip already in force, so the badge can't paint over what lies beside the
  // strip.
  f.dl->PushClipRect(ImVec2(p.left, s), ImVec2(p.right, s + 24.0f), true);
  ImVec2 a(x0, s + 1), b(x0 + 152.0f, s + 19.0f);
  f.dl->AddRectFilled(a, b, col(fill), 2.0f);
  f.dl->AddRect(a, b, col(outline), 2.0f, 0, 1.0f);
  badge_text(f.dl, a, b, 10.5f, col(text),
             format_bar_time_label(t, f.st.timeframe, ui::current_language(ImGui::GetCurrentContext())));
  f.dl->PopClipRect();
}

std::optional<std::int64_t> bar_time_at(const market::CandleSeries& s, double bar) {
  if (s.empty()) return std::nullopt;
  double r = std::round(bar);
  std::size_t i = r <= 0.0 ? 0 : std::min(static_cast<std::size_t>(r), s.size() - 1);
  return s.time[i];
}

// The border itself doesn't count as inside, and neither does a missing hover_pos.
bool hover_in_plot(const ChartViewState& st, const Rect& p) {
  return st.hover_pos && st.hover_pos->x > p.left && st.hover_pos->x < p.right && st.hover_pos->y > p.top &&
         st.hover_pos->y < p.bottom;
}

// Where the linked chart's crosshair falls on this one, when it is within the plot.
std::optional<ImVec2> ghost_point(const ChartViewState& st, const Rect& p) {
  // The chart's own pointer wins: once hover_pos is set, even outside the plot, the linked
  // crosshair is not shown.
  if (st.hover_pos || !st.linked_crosshair) return std::nullopt;
  auto [b, price] = *st.linked_crosshair;
  float y = price_to_y(st.viewport, price, p.top);
  float x = bar_center_x(st.viewport, b, p.left);
  if (y <= p.bottom && y >= p.top && x >= p.left && x <= p.right) return ImVec2(x, y);
  return std::nullopt;
}

}  // namespace

// Asks hover_in_plot first and ghost_point second, so a chart shows at most one crosshair. Both
// are drawn under the plot's clip, which is popped on either path.
void draw_crosshair(PanelFrame& f) {
  ChartViewState& st = f.st;
  if (!st.show_crosshair) return;
  const Rect& p = f.layout.plot;
  const ui::ThemeColors& th = f.theme;
  const ui::CrosshairStyle style = th.crosshair_style;
  f.dl->PushClipRect(ImVec2(p.left, p.top), ImVec2(p.right, p.bottom), true);
  if (hover_in_plot(st, p)) {
    const float x = st.hover_pos->x, y = st.hover_pos->y;
    Stroke s{1.0f, th.crosshair};
    // DotCross passes both this test and the next, so it gets the lines and the dot.
    if (style == ui::CrosshairStyle::Cross || style == ui::CrosshairStyle::DotCross) cross_lines(f.dl, p, x, y, s);
    if (style == ui::CrosshairStyle::DotCross || style == ui::CrosshairStyle::DotOnly)
      f.dl->AddCircleFilled(ImVec2(x, y), 3.0f, col(th.crosshair));
  } else if (const std::optional<ImVec2> g = ghost_point(st, p)) {
    Stroke s{1.0f, kit::fade(th.crosshair, 0.35f)};
    if (style == ui::CrosshairStyle::Cross || style == ui::CrosshairStyle::DotCross)
      cross_lines(f.dl, p, g->x, g->y, s);
    if (style == ui::CrosshairStyle::DotCross || style == ui::CrosshairStyle::DotOnly)
      f.dl->AddCircleFilled(*g, 2.5f, col(kit::fade(th.crosshair, 0.5f)));
  }
  f.dl->PopClipRect();
}

// The badges lie on the axes, outside the plot, so each one pushes a clip of its own instead of
// the plot's. The chart's own pointer gets a price and a time badge, a ghost only the time.
void draw_crosshair_badges(PanelFrame& f) {
  ChartViewState& st = f.st;
  if (!st.show_crosshair) return;
  const Rect& p = f.layout.plot;
  const ChartViewport& v = st.viewport;
  const ui::ThemeColors& th = f.theme;
  if (hover_in_plot(st, p)) {
    const float x = st.hover_pos->x, y = st.hover_pos->y;
    const float h = price_height(v);
    // While the pointer is on one of the line labels the price badge is left out; the time badge
    // is still drawn.
    const bool over_tag = std::any_of(f.ctx.line_label_rects.begin(), f.ctx.line_label_rects.end(), [&](const Rect& r) {
      return r.contains({x, y});
    });
    if (st.show_price_label && y - p.top < h && !over_tag) {
      // Linear from price_max at the plot's top to price_min at depth h. With h = 400 and a range
      // of 100 to 200, a pointer 100 px down gives 1 - 0.25 = 0.75, so 175.
      float price = h == 0.0f ? v.price_min : v.price_min + (1.0f - (y - p.top) / h) * (v.price_max - v.price_min);
      f.dl->PushClipRect(ImVec2(p.right, p.top), ImVec2(p.right + 58.0f, p.bottom), true);
      ImVec2 a(p.right + 1.0f, y - 9.0f), b(p.right + 57.0f, y + 9.0f);
      f.dl->AddRectFilled(a, b, col(th.bg3), 2.0f);
      f.dl->AddRect(a, b, col(th.border2), 2.0f, 0, 1.0f);
      badge_text(f.dl, a, b, 10.0f, col(th.text0), format_price(price));
      f.dl->PopClipRect();
    }
    if (!is_chart_type(st.chart_type, chart_types::ChartType::Heatmap)) {
      // Bars are centred half a spacing in, hence the -0.5. With a spacing of 10 and a viewport
      // position of 100, a pointer 25 px into the plot gives 2.5 + 100 - 0.5 = 102, and any
      // pointer from 20 to just under 30 px rounds to that same bar.
      double bar =
          std::max(x - p.left, 0.0f) / static_cast<double>(v.bar_spacing) + renderer::viewport_position(v) - 0.5;
      if (auto t = bar_time_at(f.series, bar)) time_badge(f, x, *t, th.bg3, th.border2, th.text0);
    } else if (f.ctx.heatmap_window) {
      // Heatmap time runs linearly across the plot over the heatmap's window, not by bars.
      time_badge(f, x, heatmap_time_at(*f.ctx.heatmap_window, x, p), th.bg3, th.border2, th.text0);
    }
  } else if (const std::optional<ImVec2> g = ghost_point(st, p)) {
    // ghost_point returns a point only when linked_crosshair is set, so reading it here needs no
    // second test. An index beyond the newest bar shows the newest bar's time.
    if (auto t = bar_time_at(f.series, st.linked_crosshair->first))
      time_badge(f, g->x, *t, kit::fade(th.bg3, 0.6f), th.border1, th.text2);
  }
}

}  // namespace korvane::chart
