// Pointer input on the chart's plot: pan with kinetic fling, wheel zoom around the pointer,
// horizontal scroll, the hover position and the context-menu request.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/trading/order_lines.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-app/chart/viewport.h"

namespace korvane::chart {

namespace {

// A horizontal wheel notch scrolls this many points.
constexpr float kWheelPoints = 40.0f;

// What a context click at `at` is on: an order line at that height, an indicator's legend row,
// the hovered drawing, the selected drawing, else the chart itself.
ContextMenuRequest context_menu_request(const PanelFrame& f, Point at) {
  const Rect& p = f.layout.plot;
  if (f.ctx.account)
    if (auto order = hit_test_order_line(p.top, p.bottom, f.st.viewport, at.y, f.st.symbol, *f.ctx.account))
      return ContextMenuRequest{at, 3, 0, *order};
  for (const LegendHitRow& r : f.st.studies.legend_hit_rows)
    if (at.x >= r.min_x && at.x <= r.max_x && at.y >= r.min_y && at.y <= r.max_y)
      return ContextMenuRequest{at, 1, r.indicator_id, {}};
  if (f.ctx.hovered_drawing) return ContextMenuRequest{at, 2, 0, *f.ctx.hovered_drawing};
  if (f.ctx.selected_drawing) return ContextMenuRequest{at, 2, 0, *f.ctx.selected_drawing};
  return ContextMenuRequest{at};
}

}  // namespace

bool chart_input_gated(const ChartViewState& st) {
  if (st.any_popup_open) return true;
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return true;
  ImGuiContext& g = *GImGui;
  if (!ImGui::IsMousePosValid()) return false;
  ImGuiWindow* here = ImGui::GetCurrentWindow();
  return g.HoveredWindow != nullptr && g.HoveredWindow->RootWindow != here->RootWindow;
}

void handle_chart_input(PanelFrame& f) {
  ChartViewState& st = f.st;
  ChartViewport& v = st.viewport;
  const Rect& p = f.layout.plot;
  const ImGuiIO& io = ImGui::GetIO();

  // The plot senses clicks and drags under an id made from the chart id alone.
  const ImGuiID id = chart_interaction_id(f.chart_id);
  const ImRect bb(ImVec2(p.left, p.top), ImVec2(p.right, p.bottom));
  ImGui::ItemAdd(bb, id);
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);

  if (chart_input_gated(st)) {
    st.hover_pos.reset();
    st.pan_anchor.reset();
    st.pan_velocity = 0.0f;
  } else {
    const bool known = ImGui::IsMousePosValid();
    const Point mouse{io.MousePos.x, io.MousePos.y};
    const bool over = hovered;
    const Rect inside{p.left, p.top, p.right, p.bottom + f.layout.sub_panes_height};

    if (over) {
      for (ImWchar ch : io.InputQueueCharacters)
        if (ch == '[' || ch == ']') step_tpo_session(st, f.ctx.tpo_sessions, ch == ']');
    }
    if (io.MouseClicked[0]) {
      st.pan_velocity = 0.0f;
      if (known && over) st.pan_anchor = mouse;
    }
    if (io.MouseDown[0] && known && st.pan_anchor) {
      float dx = mouse.x - st.pan_anchor->x, dy = mouse.y - st.pan_anchor->y;
      if (std::sqrt(dx * dx + dy * dy) > 4.0f) {
        if (std::fabs(dx) > 0.3f) {
          pan_by_pixels(v, dx);
          st.pan_velocity = dx;
          st.auto_scroll = false;
        }
        if (std::fabs(dy) > 0.3f) {
          pan_price_by_pixels(v, dy);
          v.auto_scale = false;
        }
        st.pan_anchor = mouse;
      }
    }
    if (io.MouseReleased[0]) st.pan_anchor.reset();

    const float wheel_x = io.MouseWheelH * kWheelPoints;
    if (over && std::fabs(wheel_x) > 0.5f) {
      pan_by_pixels(v, wheel_x);
      st.auto_scroll = false;
    }
    if (over && io.MouseWheel != 0.0f) {
      float factor = io.MouseWheel > 0.0f ? 1.07f : 0.93457937f;
      float anchor = known ? mouse.x - p.left : p.width() * 0.5f;
      st.auto_scroll = false;
      zoom_at(v, factor, anchor, f.series.size());
    }
    // No pointer (it left the window) is no hover: nothing stays drawn where it was.
    st.hover_pos = known && inside.contains(mouse) ? std::optional<Point>(mouse) : std::nullopt;

    int button = io.MouseClicked[1] ? 1 : io.MouseDoubleClicked[0] ? 0 : -1;
    if (button >= 0) {
      Point at = known ? Point{io.MouseClickedPos[button].x, io.MouseClickedPos[button].y} : mouse;
      Rect menu_area{p.left, p.top, p.right + 58.0f, p.bottom + 24.0f};
      const bool on_toolbar = f.ctx.floating_toolbar_rect && f.ctx.floating_toolbar_rect->contains(at);
      if (menu_area.contains(at) && !on_toolbar) {
        st.context_menu = context_menu_request(f, at);
        float price = pixel_to_bar_price(p.left, p.top, at.x, at.y, v).second;
        st.context_price = std::isfinite(price) && price > 0.0f ? std::optional<double>(price) : std::nullopt;
      }
    }
  }

  if (!st.pan_anchor && std::fabs(st.pan_velocity) > 0.5f) {
    pan_by_pixels(v, st.pan_velocity);
    st.auto_scroll = false;
    st.pan_velocity *= 0.82f;
    if (std::fabs(st.pan_velocity) <= 0.5f) st.pan_velocity = 0.0f;
    if (!f.ctx.repaint_after_ms || *f.ctx.repaint_after_ms > 0) f.ctx.repaint_after_ms = 0;
  }
}

}  // namespace korvane::chart
