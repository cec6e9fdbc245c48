/*
 * Draws custom indicators, either as lines over the price plot or, for oscillator expressions, as
 * panes stacked up from the plot's bottom edge. Each frame draw_custom_indicator_overlays polls
 * the evaluation cache with the active entries and sorts the results into plot lines, panes and
 * errors. Panes and error badges are drawn after the price clip is popped, because they have areas
 * of their own. A splitter drag is reported to the app by indicator id and does not alter the pane
 * being drawn.
 */
#include "korvane-app/chart/overlays/custom_overlays.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/overlays/sub_panes.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/panes.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/script_indicator/chart_overlay_eval.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart {

namespace {

// Points into a result owned by the overlay cache, so it is built after the poll and dropped at
// the end of the frame.
struct ResolvedOverlayLine {
  const app::OverlayLine* line = nullptr;
  std::array<std::uint8_t, 3> color{};
};

struct CustomOscPane {
  std::string id, title;
  std::vector<ResolvedOverlayLine> lines;
  float height = 60.0f;
};

struct CustomOverlayError {
  std::string title, text;
};

ImU32 overlay_rgb(const std::array<std::uint8_t, 3>& c) { return IM_COL32(c[0], c[1], c[2], 255); }

void draw_osc_pane(PanelFrame& f, const CustomOscPane& pane, float top, std::uint64_t first, std::uint64_t vis_end) {
  const Rect& plot = f.layout.plot;
  const float left = plot.left, right = plot.right, centre = (left + right) * 0.5f;
  const float bottom = top + pane.height;
  // The splitter lies over the plot, whose own pointer item was submitted first: it claims the
  // pointer itself on a press inside its strip, so the drag resizes instead of panning.
  ImGui::PushID("subpane_splitter");
  // The id comes from the indicator, not from its place in the stack, so a drag stays with its
  // pane when others come or go.
  const ImGuiID split_id = ImGui::GetID(pane.id.c_str());
  ImGui::PopID();
  // The flag lets the window count as hovered even though the plot's item is already active from
  // the same press. The final false turns off clipping of the 6-point strip to the current clip
  // rectangle.
  const bool over = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                    ImGui::IsMouseHoveringRect(ImVec2(left, top - 3.0f), ImVec2(right, top + 3.0f), false);
  if (over && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) ImGui::SetActiveID(split_id, ImGui::GetCurrentWindow());
  bool dragging = ImGui::GetActiveID() == split_id;
  if (dragging && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    ImGui::ClearActiveID();
    dragging = false;
  }
  if (dragging) {
    // No ImGui item is submitted under this id, and ImGui drops an active id that is not kept
    // alive, so without this call the drag would end by itself.
    ImGui::KeepAliveID(split_id);
    // The splitter is the pane's top edge, so moving up makes it taller: height 60 with a delta of
    // -5 gives 65. Changes of half a point or less are not stored, so a resting pointer causes no
    // writes.
    const float h = std::clamp(pane.height - ImGui::GetIO().MouseDelta.y, 24.0f, 240.0f);
    if (std::fabs(h - pane.height) > 0.5f) app::set_custom_indicator_pane_height(pane.id, h);
  }
  const bool hot = over || dragging;
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  const ImU32 split = hot ? IM_COL32(140, 180, 230, 255) : IM_COL32(70, 80, 100, 255);
  f.dl->AddRectFilled(ImVec2(left, top - 1.0f), ImVec2(right, top), split);
  for (float dx : {-6.0f, 0.0f, 6.0f}) f.dl->AddCircleFilled(ImVec2(centre + dx, top - 0.5f), 1.2f, split);

  f.dl->PushClipRect(ImVec2(left, top), ImVec2(right, bottom), true);
  f.dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), IM_COL32(18, 23, 32, 220), 2.0f);
  f.dl->AddRect(ImVec2(left, top), ImVec2(right, bottom), IM_COL32(60, 70, 90, 255), 2.0f);
  std::uint64_t end = vis_end;
  // Cut to the shortest line, so one index range is valid for all of them in the loops below.
  for (const auto& l : pane.lines) end = std::min<std::uint64_t>(end, l.line->values.size());
  // Starting from an inverted infinite range, lo turns finite only if some visible value is
  // finite; the later isfinite(lo) test relies on this.
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  if (end > first)
    for (const auto& l : pane.lines)
      for (std::uint64_t i = first; i < end; ++i)
        if (std::isfinite(l.line->values[i]))
          lo = std::min(lo, l.line->values[i]), hi = std::max(hi, l.line->values[i]);
  const ImU32 title_col = pane.lines.empty() ? IM_COL32(200, 200, 200, 255) : overlay_rgb(pane.lines.front().color);
  draw_text_anchored(f.dl, 11.0f, left + 6.0f, top + 2.0f, title_col, pane.title, 0.0f, 0.0f);
  if (end > first && std::isfinite(lo)) {
    // A flat line would give a range of zero. A constant 5 becomes 5 to 6, and with 8% padding
    // 4.92 to 6.08.
    if (std::fabs(hi - lo) < 1e-9f) hi = lo + 1.0f;
    const float pad = (hi - lo) * 0.08f;
    lo -= pad;
    hi += pad;
    // At very large values lo + 1 rounds back to lo, so this floor is still needed to avoid
    // dividing by zero.
    const float span = std::max(hi - lo, 1e-9f);
    const float count = static_cast<float>(std::max<std::uint64_t>(end - first, 1));
    std::vector<ImVec2> run;
    for (const auto& l : pane.lines) {
      // Called at each non-finite value and at the line's end, so gaps stay open; a lone point
      // draws nothing.
      auto flush = [&] {
        if (run.size() >= 2)
          f.dl->AddPolyline(run.data(), static_cast<int>(run.size()), overlay_rgb(l.color), ImDrawFlags_None,
                            l.line->width);
        run.clear();
      };
      for (std::uint64_t i = first; i < end; ++i) {
        const float v = l.line->values[i];
        if (!std::isfinite(v)) {
          flush();
          continue;
        }
        run.emplace_back(left + static_cast<float>(i - first) / count * plot.width(),
                         bottom - (v - lo) / span * pane.height);
      }
      flush();
    }
    // With several lines one number would be ambiguous. The value shown is the newest finite one
    // of the whole series, even when that bar is scrolled out of view.
    if (pane.lines.size() == 1) {
      const auto& vals = pane.lines.front().line->values;
      for (auto it = vals.rbegin(); it != vals.rend(); ++it)
        if (std::isfinite(*it)) {
          draw_text_anchored(f.dl, 10.0f, right - 6.0f, top + 2.0f, IM_COL32(220, 220, 220, 255),
                             fmt::format("{:.2f}", *it), 1.0f, 0.0f);
          break;
        }
    }
    // These are the padded limits of the scale, not the data's: the constant 5 from above reads
    // 4.9-6.1.
    draw_text_anchored(f.dl, 9.0f, right - 6.0f, bottom - 2.0f, IM_COL32(140, 150, 170, 255),
                       fmt::format("{:.1f}-{:.1f}", lo, hi), 1.0f, 1.0f);
  }
  f.dl->PopClipRect();
}

// Badges stack downwards from 36 points below the plot's top, each placed under the measured
// height of the one before. They show shortened text; the tooltip has the whole message.
void draw_error_badges(PanelFrame& f, const std::vector<CustomOverlayError>& errors) {
  float y = f.layout.plot.top + 36.0f;
  const float left = f.layout.plot.left;
  for (const auto& e : errors) {
    const std::string shown = e.title.empty() ? fmt::format("\u26A0 overlay failed — {}", shorten_error_text(e.text))
                                              : fmt::format("\u26A0 '{}' — {}", e.title, shorten_error_text(e.text));
    const ImVec2 ts = ui::measure_text(shown, 11.0f);
    const ImVec2 a(left + 8.0f, y), b(left + 8.0f + ts.x + 12.0f, y + ts.y + 4.0f);
    f.dl->AddRectFilled(a, b, IM_COL32(134, 28, 28, 230), 3.0f);
    draw_text_anchored(f.dl, 11.0f, left + 14.0f, y + 2.0f, IM_COL32(255, 220, 220, 255), shown, 0.0f, 0.0f);
    ImGui::PushID("overlay_err");
    ImGui::PushID(e.title.c_str());
    ImGui::SetCursorScreenPos(a);
    // The badge is painted by hand, so this button over it exists to catch the hover. ImGui
    // asserts on a zero-sized one, hence the minimum of 1.
    ImGui::InvisibleButton("##badge", ImVec2(std::max(b.x - a.x, 1.0f), std::max(b.y - a.y, 1.0f)));
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      indicator_error_tooltip(e.title, e.text,
                              ui::current_language(ImGui::GetCurrentContext()) == ui::Language::Arabic);
      ImGui::EndTooltip();
    }
    ImGui::PopID();
    ImGui::PopID();
    y = b.y + 4.0f;
  }
}

}  // namespace

void indicator_error_tooltip(std::string_view name, std::string_view message, bool right_to_left) {
  constexpr float kWidth = 420.0f;
  const float left = ImGui::GetCursorPosX();
  auto line = [&](std::string_view text) {
    const float w = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, kWidth).x;
    // Right-aligns by moving the start: text 300 wide begins 120 points in. Text that wraps to the
    // full width does not move.
    if (right_to_left) ImGui::SetCursorPosX(left + std::max(kWidth - w, 0.0f));
    ImGui::PushTextWrapPos(left + kWidth);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
  };
  line(fmt::format("Indicator: {}", name));
  // The area's full width, and 6 points between the name and the message.
  ImGui::Dummy(ImVec2(kWidth, std::max(6.0f - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
  line(message);
}

std::string shorten_error_text(std::string_view text) {
  std::string flat(text);
  std::replace(flat.begin(), flat.end(), '\r', ' ');
  // Line breaks become spaces so that the badge stays one line high.
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  // The limit counts characters, not bytes, so Arabic text is not cut inside a letter. Exactly 70
  // pass unchanged; 71 become 70 plus an ellipsis.
  if (kit::char_count(flat) <= 70) return flat;
  return std::string(kit::take_chars(flat, 70)) + "\u2026";
}

void draw_custom_indicator_overlays(PanelFrame& f) {
  const auto started = std::chrono::steady_clock::now();
  ChartStudies& ss = f.st.studies;
  const std::vector<app::CustomIndicatorEntry> entries = app::active_custom_indicators();
  // The cache is created with the first active indicator. Once it exists it is polled even with an
  // empty list, before the early return, so that it learns of removals.
  if (!ss.custom_overlays) {
    if (entries.empty()) return;
    ss.custom_overlays = std::make_shared<app::CustomOverlayCache>();
  }
  ss.custom_overlays->poll(entries, f.series.close.empty() ? nullptr : f.ctx.series);
  if (entries.empty() || f.series.close.empty()) return;

  std::vector<CustomOscPane> panes;
  std::vector<CustomOverlayError> errors;
  const ChartViewport& v = f.st.viewport;
  const auto [first, vis_end] = pane_visible_range(v);
  const std::int64_t gap = line_gap_limit_ms(f.st.timeframe);
  const Rect& plot = f.layout.plot;
  f.dl->PushClipRect(ImVec2(plot.left, plot.top), ImVec2(plot.right, plot.top + price_height(v)), true);
  for (const auto& e : entries) {
    const app::OverlayEvalResult* r = ss.custom_overlays->result(e.id);
    // No result yet is not an error: the indicator is simply left out of this frame.
    if (r == nullptr) continue;
    if (r->error) {
      errors.push_back({e.name, *r->error});
      continue;
    }
    const std::uint32_t base = app::overlay_palette_base(e.id);
    std::vector<ResolvedOverlayLine> lines;
    // A line without its own colour takes the palette entry at base plus its index, so the lines
    // of one indicator step through the palette.
    for (std::size_t k = 0; k < r->lines.size(); ++k)
      lines.push_back(
          {&r->lines[k], r->lines[k].color.value_or(app::overlay_palette_color(base + static_cast<std::uint32_t>(k)))});
    if (app::is_oscillator_overlay_expr(e)) {
      panes.push_back({e.id, e.name, std::move(lines), e.pane_height});
      continue;
    }
    for (const auto& l : lines) {
      const auto& c = l.color;
      indicator_polylines(f.dl, l.line->values, f.series.time, v, plot.left, plot.top, first,
                          std::min<std::uint64_t>(vis_end, l.line->values.size()), gap,
                          Stroke{l.line->width, kit::premultiply(kit::rgba(c[0], c[1], c[2]))});
    }
  }
  f.dl->PopClipRect();

  if (!panes.empty()) {
    float stack = 0;
    for (const auto& p : panes) stack += p.height;
    // There is one gap fewer than there are panes: heights 60 and 80 give 144. The subtraction is
    // unsigned and relies on the list not being empty.
    stack += 4.0f * static_cast<float>(panes.size() - 1);
    float top = plot.bottom - stack;
    for (const auto& p : panes) {
      // Panes that would start above the plot are skipped, yet top still advances, so the lower
      // ones keep their places.
      if (top >= plot.top && p.height >= 8.0f) draw_osc_pane(f, p, top, first, vis_end);
      top += p.height + 4.0f;
    }
  }
  draw_error_badges(f, errors);
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  // Adds to the time already recorded, summing in 64 bits and stopping at the 32-bit maximum
  // instead of wrapping.
  ss.custom_indicator_us = static_cast<std::uint32_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(ss.custom_indicator_us) + us.count(), std::numeric_limits<std::uint32_t>::max()));
  // Running evaluations need another frame to show their result. An earlier request wins: 16 ms
  // stays 16, while 200 drops to 50.
  if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return ss.custom_overlays->running(e.id); }))
    f.ctx.repaint_after_ms = f.ctx.repaint_after_ms ? std::min(*f.ctx.repaint_after_ms, 50) : 50;
}

}  // namespace korvane::chart
