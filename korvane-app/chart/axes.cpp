// The time axis under the panes and the price axis right of the main pane: labels, ticks, the
// last-price badge with its bar countdown, and the axes' own drag and click handling.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/time_labels.h"
#include "korvane-app/chart/trading/chart_trading_layer.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {

namespace {

// Shorthand for draw_text_anchored() in the current ImGui font. ax and ay say which point of the
// text lands on pos: 0.5, 0.5 centres it, 0, 0.5 starts it at pos and centres it in height.
void text_at(ImDrawList* dl, float size, ImVec2 pos, ImU32 c, std::string_view text, float ax, float ay) {
  draw_text_anchored(dl, size, pos.x, pos.y, c, text, ax, ay);
}

}  // namespace

// Labels come from bar times, or on a heatmap chart from round moments inside the heatmap window;
// a heatmap chart without a window gets a bare strip. The drag is handled after drawing, so the
// labels follow a zoom from the next frame on.
void draw_time_axis(PanelFrame& f) {
  ChartViewState& st = f.st;
  ChartViewport& v = st.viewport;
  const Rect& p = f.layout.plot;
  const float top = f.layout.time_axis_top();
  const Rect strip{p.left, top, p.right + 58.0f, top + 24.0f};
  f.dl->AddRectFilled(ImVec2(strip.left, strip.top), ImVec2(strip.right, strip.bottom), col(f.theme.axis_bg));
  f.dl->AddLine(ImVec2(strip.left, strip.top + 0.5f), ImVec2(strip.right, strip.top + 0.5f), col(f.theme.border1));

  float last_x = -std::numeric_limits<float>::infinity();
  std::optional<std::int64_t> last_time;
  // Drops a label that would crowd the last one drawn: a five-character "14:30" needs 8 + 6 * 5 =
  // 38 points. Starting last_x at minus infinity lets the first label through. last_time moves
  // only with a drawn label, so a day label dropped here is offered again at the next tick.
  auto label = [&](float x, std::int64_t t, const std::string& text) {
    if (x - last_x < 8.0f + 6.0f * static_cast<float>(text.size())) return;
    f.dl->AddLine(ImVec2(x, top), ImVec2(x, top + 3.0f), col(f.theme.border0));
    text_at(f.dl, 10.0f, ImVec2(x, top + 13.0f), col(f.theme.axis_text), text, 0.5f, 0.5f);
    last_x = x;
    last_time = t;
  };
  if (!is_chart_type(st.chart_type, chart_types::ChartType::Heatmap)) {
    const std::uint64_t n = f.series.size();
    const std::uint64_t step = time_axis_step(st.timeframe, v.bar_spacing, n);
    const std::uint64_t end = renderer::visible_end(v, n);
    const bool intraday = is_intraday(st.timeframe);
    // Starts at a multiple of step, so that panning keeps the labels on the same bars instead of
    // renumbering from the left edge. With first_index 137 and step 25 it starts at bar 125, and
    // the test on x skips what lies left of the plot. step must not be zero.
    for (std::uint64_t i = v.first_index - v.first_index % step; i < end; i += step) {
      float x = bar_center_x(v, static_cast<double>(i), p.left);
      if (!(x > p.left + 4.0f && x < p.right + 54.0f)) continue;
      std::int64_t t = f.series.time[i];
      std::string text;
      // The comparison is with the last label drawn, not the previous bar, so the date shows even
      // when the first bar of the new day has no tick.
      if (intraday && last_time) {
        LocalDateTimeParts a = chart_local_time_parts(*last_time), b = chart_local_time_parts(t);
        if (a.year != b.year || a.month != b.month || a.day != b.day) text = time_axis_day_label(t);
      }
      if (text.empty()) text = time_axis_label(t, v.bar_spacing, st.timeframe);
      label(x, t, text);
    }
  } else if (f.ctx.heatmap_window) {
    const HeatmapWindow& hw = *f.ctx.heatmap_window;
    const float w = std::max(strip.width() - 58.0f, 0.0f);
    const std::int64_t span = std::max(hw.to_ms - hw.from_ms, hw.column_ms);
    const std::int64_t step = heatmap_axis_step(span, w);
    const double den = static_cast<double>(std::max<std::int64_t>(hw.to_ms - hw.from_ms, 1));
    // Rounds from_ms up to a multiple of step. Integer division truncates towards zero, so only a
    // positive remainder needs the extra 1: with step 500, 1250 gives 1500 and -1250 gives -1000.
    std::int64_t t = (hw.from_ms / step + (hw.from_ms % step > 0 ? 1 : 0)) * step;
    for (int n = 0; t <= hw.to_ms && n < 4096; t += step, ++n) {
      float x = p.left + w * static_cast<float>(std::clamp((t - hw.from_ms) / den, 0.0, 1.0));
      if (x > p.left + 4.0f && x < p.left + w - 4.0f) label(x, t, heatmap_axis_label(t, span));
    }
  }

  ImGui::SetCursorScreenPos(ImVec2(strip.left, strip.top));
  ImGui::PushID(static_cast<int>(f.chart_id));
  ImGui::InvisibleButton("time_axis", ImVec2(strip.width(), strip.height()));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  // The press frame itself carries no drag (its delta is the motion before the press).
  if (ImGui::IsItemActive() && !ImGui::IsItemActivated() && !st.indicator_settings_requested) {
    float dx = ImGui::GetIO().MouseDelta.x;
    if (std::fabs(dx) > 0.3f) {
      // The two branches are reciprocal, so equal drags right and left cancel out: 10 points right
      // give 1 / 1.2, 10 points left give 1.2. The factor also stays positive however fast the
      // drag is.
      float factor = dx > 0.0f ? 1.0f / (1.0f + 0.02f * dx) : 1.0f - 0.02f * dx;
      float anchor = ImGui::IsMousePosValid() ? ImGui::GetIO().MousePos.x - p.left : v.width * 0.5f;
      st.auto_scroll = false;
      zoom_at(v, factor, anchor, v.total);
    }
  }
  ImGui::PopID();
}

// Must run after chart_image(), which may refit the price range, so that ticks and badge match the
// plot. The input at the end changes the range after the ticks are drawn and shows in the next
// frame.
void draw_price_axis(PanelFrame& f) {
  ChartViewState& st = f.st;
  ChartViewport& v = st.viewport;
  const Rect& p = f.layout.plot;
  const ui::ThemeColors& th = f.theme;
  const Rect axis = f.layout.price_axis();
  const float h = price_height(v);
  f.dl->AddRectFilled(ImVec2(axis.left, axis.top), ImVec2(axis.right, axis.bottom), col(th.axis_bg));
  f.dl->AddLine(ImVec2(axis.left + 0.5f, p.top), ImVec2(axis.left + 0.5f, p.bottom), col(th.border1));
  if (!v.auto_scale) f.dl->AddRectFilled(ImVec2(axis.left, p.top), ImVec2(axis.left + 3.0f, p.bottom), col(th.accent));

  const double range = static_cast<double>(v.price_max) - v.price_min;
  if (range > 0.0) {
    double step = nice_price_step(range);
    // The first tick is the lowest multiple of step inside the range: a minimum of 101.3 with step
    // 2.5 gives 102.5. The loop's limit of 64 bounds the work whatever the step.
    double t = std::ceil(v.price_min / step) * step;
    for (int n = 0; t <= v.price_max && n < 64; ++n) {
      float y = price_to_y(v, static_cast<float>(t), p.top);
      if (y > p.top + 8.0f && y < p.top + h - 8.0f) {
        f.dl->AddLine(ImVec2(axis.left, y), ImVec2(axis.left + 3.0f, y), col(th.border1));
        std::string text = format_decimals_trimmed(static_cast<float>(t), axis_label_decimals(t, step));
        text_at(f.dl, 9.5f, ImVec2(axis.left + 5.0f, y), col(th.axis_text), text, 0.0f, 0.5f);
      }
      if (step == 0.0) break;
      t += step;
    }
  }

  if (!f.series.empty()) {
    float c = f.series.close.back();
    bool bear = f.series.open.back() > c;
    float y = price_to_y(v, c, p.top);
    if (y > p.top && y < p.bottom) {
      const bool overlays = st.overlay_count > 0;
      const float bh = overlays ? 26.0f : 18.0f;
      ImVec2 a(axis.left + 1.0f, y - bh * 0.5f), b(axis.left + 57.0f, y + bh * 0.5f);
      f.dl->AddRectFilled(a, b, col(bear ? th.bear : th.bull), 2.0f);
      if (overlays) {
        text_at(f.dl, 8.0f, ImVec2((a.x + b.x) * 0.5f, a.y + 7.0f), IM_COL32(219, 219, 219, 180), st.symbol, 0.5f,
                0.5f);
        text_at(f.dl, 10.0f, ImVec2((a.x + b.x) * 0.5f, b.y - 7.0f), IM_COL32_WHITE, format_price(c), 0.5f, 0.5f);
      } else {
        text_at(f.dl, 10.0f, ImVec2((a.x + b.x) * 0.5f, y), IM_COL32_WHITE, format_price(c), 0.5f, 0.5f);
      }
      // Time left is the last bar's opening time plus its duration, less now: a one-minute bar
      // opened at 60000 leaves 25000 ms at 95000. It goes negative when the next bar is late.
      std::int64_t remaining = f.series.time.back() + market::timeframe_duration_ms(st.timeframe) - f.ctx.now_unix_ms;
      ImVec2 ca(a.x, b.y + 2.0f), cb(b.x, b.y + 16.0f);
      if (cb.y < p.bottom) {
        f.dl->AddRectFilled(ca, cb, IM_COL32(26, 26, 26, 200), 2.0f);
        text_at(f.dl, 9.5f, ImVec2((ca.x + cb.x) * 0.5f, (ca.y + cb.y) * 0.5f), IM_COL32_WHITE,
                bar_countdown_text(remaining), 0.5f, 0.5f);
      }
      // Keeps the countdown running without new data. The delay is only ever shortened here, so a
      // sooner repaint asked for by another step stands.
      if (!f.ctx.repaint_after_ms || *f.ctx.repaint_after_ms > 500) f.ctx.repaint_after_ms = 500;
    }
  }
  text_at(f.dl, 9.0f, ImVec2(axis.left + 4.0f, p.top + 3.0f), col(v.auto_scale ? th.text3 : th.accent),
          v.auto_scale ? "A" : "M", 0.0f, 0.0f);

  ImGui::SetCursorScreenPos(ImVec2(axis.left, axis.top));
  ImGui::PushID(static_cast<int>(f.chart_id));
  // ImGui asserts on a zero-sized InvisibleButton, hence the minimum height of 1.
  ImGui::InvisibleButton("price_axis", ImVec2(axis.width(), std::max(axis.height(), 1.0f)));
  const ImGuiIO& io = ImGui::GetIO();
  if (!st.indicator_settings_requested) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    // Tested before the Shift click and the drag, so one press leads to one action.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      v.auto_scale = true;
      auto_scale_price_range(v, f.series);
    } else if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && io.KeyShift && !io.KeyAlt && !io.KeyCtrl &&
               ImGui::IsMousePosValid()) {
      float y = io.MousePos.y;
      // Inverse of the linear price scale, with the maximum at the top: for 100 to 200 over 400
      // points, a click 100 points down gives 175. A zero height would divide by zero and falls
      // back to the minimum.
      double price = h == 0.0f ? v.price_min : v.price_min + (1.0 - (y - p.top) / h) * (v.price_max - v.price_min);
      if (std::isfinite(price) && price > 0.0) {
        double last = f.series.empty() ? price : f.series.close.back();
        st.alert_popup_open = true;
        st.alert_popup_below = price < last;
        st.alert_price_text = quick_alert_price_text(st.symbol, price);
        st.alert_popup_anchor = Point{io.MousePos.x, io.MousePos.y};
      }
    } else if (ImGui::IsItemActive() && !ImGui::IsItemActivated() && !io.KeyShift) {
      float dy = io.MouseDelta.y;
      if (std::fabs(dy) > 0.1f) {
        float anchor = ImGui::IsMousePosValid() ? io.MousePos.y - p.top : h / 2.0f;
        zoom_price_axis(v, 1.0f + 0.006f * dy, anchor);
        // Without this, chart_image() would refit the range in the next frame and undo the drag.
        v.auto_scale = false;
        float cy = (p.top + p.bottom) * 0.5f;
        f.dl->AddLine(ImVec2(axis.left - 400.0f, cy), ImVec2(axis.right, cy), IM_COL32(37, 70, 133, 60));
      }
    }
  }
  ImGui::PopID();
}

}  // namespace korvane::chart
