/*
 * Runs the drawings of one chart for a frame: it swaps them when the symbol changes, keeps their
 * anchors on the right bars, turns keys and mouse into edits, and paints the result.
 * chart_drawings_frame is the entry and fixes the order: symbol, anchors, keyboard, pointer, hover
 * and magnet, then painting, sidebar and windows. The steps share the window's DrawingState and
 * DrawingUiState, so a press noted in one frame becomes a click or a drag in a later one. Edits
 * set drawings_changed, and a mouse gesture that belongs to a drawing clears the view's pan_anchor
 * so that the chart doesn't pan along.
 */
#include "korvane-app/chart/drawing_tools/drawing_layer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <string>

#include "korvane-app/chart/drawing_tools/drawing_windows.h"
#include "korvane-app/chart/drawing_tools/renderer.h"
#include "korvane-app/chart/drawing_tools/sidebar.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/drawing/editing.h"
#include "korvane-app/drawing/placing.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/feed/instrument_catalog.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;

namespace {

// Pixels the pointer may travel before a press stops being a click and becomes a drag.
constexpr float kPressTravel = 4.0f;

// The false turns key repeat off, so a held key deletes or undoes once and not again and again.
bool key_pressed(ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), false); }

}  // namespace

// Does nothing while the symbol stays the same, so it can run each frame. It must run before
// anything reads or edits w.drawings, or the old symbol's shapes would be treated as the new
// one's.
void follow_chart_symbol(ChartWindowState& w) {
  DrawingUiState& ui = w.drawing_ui;
  const std::string& symbol = w.view.symbol;
  if (ui.last_symbol == symbol) return;
  if (!ui.last_symbol.empty()) {
    // Hands over the shapes of the symbol being left and gets back those of the new one in a
    // single call, before load_drawing_snapshot replaces the current state.
    DrawingSnapshot next =
        switch_symbol_drawings(w.drawings_per_symbol, ui.last_symbol, drawing_snapshot_from_state(w.drawings), symbol);
    load_drawing_snapshot(w.drawings, std::move(next));
    // The cached paint still shows the old symbol's shapes.
    ui.paint_cache = {};
    w.drawings_changed = true;
  } else {
    // The first symbol of a window: the drawings in place are already its own, so nothing is
    // swapped and nothing counts as changed.
    w.drawings_per_symbol.touch(symbol);
  }
  ui.last_symbol = symbol;
}

namespace {

// Whether the pointer is over the plot this frame (not on the floating toolbar, nothing drawn
// above it); remembered for the hotkeys of the next frame.
bool pointer_over_plot(ChartWindowState& w, const Rect& plot, bool gated) {
  DrawingUiState& ui = w.drawing_ui;
  const ImGuiIO& io = ImGui::GetIO();
  const Point m{io.MousePos.x, io.MousePos.y};
  const bool over = !gated && ImGui::IsMousePosValid() && plot.contains(m) &&
                    !(ui.floating_toolbar_rect && ui.floating_toolbar_rect->contains(m));
  if (over) {
    // The frame number is stored with the ImGui context because each context counts its own
    // frames.
    ui.pointer_over_context = ImGui::GetCurrentContext();
    ui.pointer_over_frame = ImGui::GetFrameCount();
  }
  return over;
}

// The chart's keys act only while the pointer is over the plot.
void keyboard(ChartWindowState& w, bool over) {
  // Escape is handled before the hotkey check and the editing keys after it, so a hotkey that ran
  // this frame suppresses a second delete, undo or redo but not the cancelling.
  DrawingState& st = w.drawings;
  const ImGuiIO& io = ImGui::GetIO();
  // Keys belong to a text field while one has focus (the toolbar's text editor included).
  const ImGuiID active = ImGui::GetActiveID();
  if (!over || io.WantTextInput || (active != 0 && ImGui::GetInputTextState(active) != nullptr)) return;
  if (key_pressed(ImGuiKey_Escape)) {
    // Drops the points of an unfinished shape and any stroke or drag under way. The tool stays
    // chosen, so the next click starts afresh.
    st.placed_points.clear();
    st.stroke_breaks.clear();
    st.drag.reset();
    w.drawing_ui.stroking = false;
  }
  // A hotkey of this frame already ran them.
  if (w.drawing_ui.hotkey_context == ImGui::GetCurrentContext() && w.drawing_ui.hotkey_frame == ImGui::GetFrameCount())
    return;
  if (key_pressed(ImGuiKey_Delete) || key_pressed(ImGuiKey_Backspace)) {
    // Without a selection nothing is marked as changed.
    if (st.selected) {
      delete_selected_drawing(st);
      w.drawings_changed = true;
    }
  }
  if (io.KeyCtrl && key_pressed(ImGuiKey_Z)) {
    if (io.KeyShift)
      drawing_redo(st);
    else
      drawing_undo(st);
    // Set even when there was nothing to undo. That does no harm to the edit time, since
    // stamp_drawings_edit moves it only when the drawings' fingerprint differs.
    w.drawings_changed = true;
  } else if (io.KeyCtrl && key_pressed(ImGuiKey_Y)) {
    drawing_redo(st);
    w.drawings_changed = true;
  }
}

// What the steps of one frame share. It holds references to the window, its drawings and its
// viewport, so edits made through it are seen by the later steps, and it must not outlive the
// frame.
struct Frame {
  ChartWindowState& w;
  DrawingState& st;
  Rect plot;
  ScreenPoint pane_min;
  const ChartViewport& v;
  SeriesColumns series;
  ImDrawList* dl;
};

// Notes the bar times under the anchors once an edit is complete. These times, not the bar
// indices, are what puts the shapes back after the series has changed, so an edit that skipped
// this would not survive older bars being loaded.
void record_times(Frame& f) {
  record_drawing_timestamps(f.st, f.series.time);
  f.w.drawings_changed = true;
}

// Splits by tool into freehand strokes, placement by clicks, and selecting or dragging; the first
// two return early, so a gesture is handled by one of them only.
void pointer_input(Frame& f, bool gated) {
  DrawingState& st = f.st;
  DrawingUiState& ui = f.w.drawing_ui;
  const ImGuiIO& io = ImGui::GetIO();
  const bool known = ImGui::IsMousePosValid();
  const ScreenPoint mouse{io.MousePos.x, io.MousePos.y};
  const Point m{mouse.x, mouse.y};
  const bool inside = known && f.plot.contains(m);
  if (gated) {
    // A press noted before the gate closed must not turn into a drag when it opens again.
    ui.pending_press.reset();
    return;
  }
  const Point pressed_at{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  // A release counts as a click if the pointer never strayed 4 px from the press, compared as
  // squares: 3 across and 2 down is 13 < 16, a click, while 3 and 3 is 18, a drag. Clicks act at
  // the pressed point, so a small slip before the release doesn't move them.
  const bool click =
      io.MouseReleased[0] && io.MouseDragMaxDistanceSqr[0] < kPressTravel * kPressTravel && f.plot.contains(pressed_at);
  // A press on the floating toolbar is the toolbar's.
  const bool on_toolbar = ui.floating_toolbar_rect && ui.floating_toolbar_rect->contains(pressed_at);

  if (is_freehand_tool(st.tool)) {
    if (io.MouseClicked[0] && inside && !on_toolbar) {
      begin_freehand_stroke(st, pointer_to_world(mouse, f.pane_min, f.v));
      ui.stroking = true;
      f.w.view.pan_anchor.reset();
    } else if (ui.stroking && io.MouseDown[0] && known) {
      // Points outside the plot are skipped but the stroke stays open, so it goes on when the
      // pointer comes back.
      if (f.plot.contains(m)) append_freehand_point(st, mouse, f.pane_min, f.v);
      f.w.view.pan_anchor.reset();
    }
    // Tested apart from the branches above and without asking for the plot, so a button released
    // elsewhere still ends the stroke.
    if (ui.stroking && io.MouseReleased[0]) {
      ui.stroking = false;
      end_freehand_stroke(st);
      record_times(f);
    }
    return;
  }

  if (st.tool != kSelectTool) {
    if (io.MouseDoubleClicked[0] && f.plot.contains(pressed_at)) {
      // May put the tool back to select, which is why the tool is tested again below: if it did,
      // the times are recorded, and a click in this same frame selects instead of placing another
      // point.
      finish_open_placement(st);
      f.w.view.context_menu.reset();  // the chart's double-click menu is not for a placement
      if (st.tool == kSelectTool) record_times(f);
    }
    if (click && !on_toolbar && st.tool != kSelectTool) {
      drawing_click_place(st, {pressed_at.x, pressed_at.y}, f.pane_min, f.v);
      record_times(f);
    } else if (click && !on_toolbar) {
      select_drawing_at(st, {pressed_at.x, pressed_at.y}, f.pane_min, f.v);
    }
    return;
  }

  // Select tool.
  if (io.MouseClicked[0] && inside && !on_toolbar) {
    // Handles come first and start dragging on the press itself. A press elsewhere only waits in
    // pending_press, so a plain click on a shape selects it without moving it.
    if (hit_test_handles(st, mouse, f.pane_min, f.v)) {
      drawing_pointer_pressed(st, mouse, f.pane_min, f.v);
      f.w.view.pan_anchor.reset();
    } else {
      ui.pending_press = m;
      // A press on a drawing moves the drawing, not the chart.
      if (hit_test_shape_bodies(st, pointer_to_world(mouse, f.pane_min, f.v), f.pane_min, f.v))
        f.w.view.pan_anchor.reset();
    }
  }
  if (io.MouseDown[0] && known) {
    if (st.drag) {
      f.w.view.pan_anchor.reset();
      if (drag_drawing_update(st, mouse, f.pane_min, f.v)) f.w.drawings_changed = true;
    } else if (ui.pending_press) {
      const float dx = m.x - ui.pending_press->x, dy = m.y - ui.pending_press->y;
      if (std::sqrt(dx * dx + dy * dy) > kPressTravel) {
        // Grabs at the point of the press, not where the pointer is now, which may already have
        // left a thin line. The update that follows then brings the drag up to the current
        // position.
        if (drawing_pointer_pressed(st, {ui.pending_press->x, ui.pending_press->y}, f.pane_min, f.v)) {
          drag_drawing_update(st, mouse, f.pane_min, f.v);
          f.w.view.pan_anchor.reset();
          f.w.drawings_changed = true;
        }
        // Cleared whether or not a drawing was hit, so a press on empty space is tried once and is
        // then left to the chart.
        ui.pending_press.reset();
      }
    }
  }
  if (io.MouseReleased[0]) {
    ui.pending_press.reset();
    if (st.drag) {
      st.drag.reset();
      st.drag_undo.reset();
      // Times are recorded when the drag ends; during it the moves only mark the drawings as
      // changed.
      record_times(f);
    }
  }
  if (click && !on_toolbar) select_drawing_at(st, {pressed_at.x, pressed_at.y}, f.pane_min, f.v);
}

// Hover, cursor and magnet while the pointer is over the plot.
void hover_and_magnet(Frame& f, bool gated) {
  DrawingState& st = f.st;
  const ImGuiIO& io = ImGui::GetIO();
  const Point m{io.MousePos.x, io.MousePos.y};
  if (gated) {
    st.hovered.reset();
    st.snap_point.reset();
    st.snap_active = false;
    return;
  }
  if (!ImGui::IsMousePosValid() || !f.plot.contains(m)) return;
  const ScreenPoint mouse{m.x, m.y};
  const bool creating = st.tool != kSelectTool;
  if (creating) {
    st.hovered.reset();
    st.hovered_handle.reset();
    // The crosshair already marks the position, so the system cursor is hidden while placing;
    // without a crosshair the arrow stays.
    ImGui::SetMouseCursor(f.w.view.show_crosshair ? ImGuiMouseCursor_None : ImGuiMouseCursor_Arrow);
  } else if (update_drawing_hover(st, mouse, f.pane_min, f.v)) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  const bool handle_drag = st.drag && std::holds_alternative<DragHandle>(*st.drag);
  // Snapping is for single points: placing one, dragging a handle, or resting on a handle. Moving
  // a whole shape doesn't snap.
  if (st.magnet && (creating || handle_drag || st.hovered_handle)) {
    const MagnetResult r = magnet_snap(pointer_to_world(mouse, f.pane_min, f.v), f.series, f.v);
    st.snap_point = r.snapped ? std::optional<WorldPoint>(r.point) : std::nullopt;
    st.snap_active = r.snapped;
  } else {
    st.snap_point.reset();
    st.snap_active = false;
  }
}

// Picks the text by the number of points the tool needs. With 3 points and 1 placed, it fills in 2
// and 3 under one key; with 2 placed, the next is the last and the other key is used. One-point
// tools get an empty string, and the caller then draws no box.
std::string hint_text(DrawingTool tool, std::size_t placed, ui::Language lang) {
  const std::size_t n = tool_point_count(tool);
  auto fill = [](std::string_view pattern, std::size_t a, std::size_t b) {
    std::string out(pattern);
    for (std::size_t value : {a, b}) {
      const auto at = out.find("{}");
      // A translation may have fewer placeholders than there are values; the rest are dropped.
      if (at == std::string::npos) break;
      out.replace(at, 2, std::to_string(value));
    }
    return out;
  };
  if (n == kOpenEnded) return std::string(ui::tr(ui::TextKey{3251}, lang));
  if (n == 2) return std::string(ui::tr(ui::TextKey{3250}, lang));
  if (n >= 3 && placed < n)
    return fill(ui::tr(ui::TextKey{placed + 1 == n ? std::uint16_t{3253} : std::uint16_t{3252}}, lang), placed + 1, n);
  return {};
}

// Painted afresh over the cached drawings, since all of it follows the pointer. It runs after
// hover_and_magnet, so the snap mark belongs to this frame's pointer position.
void pointer_feedback(Frame& f, const RenderInputs& in, bool gated) {
  DrawingState& st = f.st;
  const ImGuiIO& io = ImGui::GetIO();
  const Point m{io.MousePos.x, io.MousePos.y};
  if (gated || !ImGui::IsMousePosValid() || !f.plot.contains(m)) return;
  const ScreenPoint mouse{m.x, m.y};
  const WorldPoint w = pointer_to_world(mouse, f.pane_min, f.v);
  if (std::optional<Shape> preview = preview_shape_from_points(st, w, f.v)) {
    render_drawing(f.dl, *preview, in, false, false, false);
  } else if (st.tool != kSelectTool) {
    f.dl->AddCircleFilled(ImVec2(m.x, m.y), 3.5f, IM_COL32(93, 159, 239, 220), 12);
    f.dl->AddCircle(ImVec2(m.x, m.y), 3.5f, IM_COL32(208, 208, 208, 160), 12, 1.5f);
  }
  if (!st.placed_points.empty() && !is_freehand_tool(st.tool) && st.tool != kSelectTool) {
    for (const WorldPoint& p : st.placed_points) {
      // Placed points are kept in chart coordinates and converted each frame, so their dots stay
      // on their bars while the chart pans or zooms.
      const ScreenPoint s = world_to_screen(p, f.pane_min, f.v);
      f.dl->AddCircleFilled(ImVec2(s.x, s.y), 4.0f, IM_COL32(95, 162, 244, 230), 12);
      f.dl->AddCircle(ImVec2(s.x, s.y), 4.0f, IM_COL32(219, 219, 219, 180), 12, 1.0f);
    }
    const std::string hint =
        hint_text(st.tool, st.placed_points.size(), ui::current_language(ImGui::GetCurrentContext()));
    if (!hint.empty()) {
      ImFont* font = ImGui::GetFont();
      const ImVec2 ts = font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, hint.c_str());
      const ImVec2 at(m.x + 14, m.y - 18);
      f.dl->AddRectFilled(ImVec2(at.x - 3, at.y - 2), ImVec2(at.x + ts.x + 3, at.y + ts.y + 2),
                          IM_COL32(15, 15, 15, 180), 3.0f);
      f.dl->AddText(font, 11.0f, at, IM_COL32(179, 179, 179, 200), hint.c_str());
    }
  }
  if (st.snap_active && st.snap_point) {
    const ScreenPoint s = world_to_screen(*st.snap_point, f.pane_min, f.v);
    f.dl->AddCircleFilled(ImVec2(s.x, s.y), 5.0f, IM_COL32(229, 197, 71, 200), 12);
    f.dl->AddCircle(ImVec2(s.x, s.y), 5.0f, IM_COL32_WHITE, 12, 1.5f);
  }
}

// Counts of drawings left and right of the visible bars, shown at the plot's edges.
void offscreen_counts(Frame& f) {
  const double base = static_cast<double>(f.v.first_index) + f.v.frac_offset;
  // The fractional bar index at the right edge, plus a margin. With base 100.5, a width of 800 and
  // a spacing of 8, it is 100.5 + 100 + 1.5 = 202; on the left a drawing counts only below 98.
  const double right_edge = base + std::max(f.plot.width(), 0.0f) / f.v.bar_spacing + 1.5;
  std::uint32_t left = 0, right = 0;
  for (const Shape& s : f.st.shapes) {
    std::optional<double> a;
    // Takes one anchor per shape as its position. Kinds not named here leave a empty and are not
    // counted on either side.
    std::visit(
        [&](const auto& x) {
          using S = std::remove_cvref_t<decltype(x)>;
          if constexpr (std::is_same_v<S, LongPosition> || std::is_same_v<S, ShortPosition>)
            a = x.t1;
          else if constexpr (std::is_same_v<S, RayLine>)
            a = x.origin.candle_idx;
          else if constexpr (std::is_same_v<S, VerticalLine>)
            a = x.candle_idx;
          else if constexpr (std::is_same_v<S, Ellipse>)
            a = x.center.candle_idx;
          else if constexpr (std::is_same_v<S, TrendLine> || std::is_same_v<S, ExtendedLine> ||
                             std::is_same_v<S, ParallelChannel> || std::is_same_v<S, FibRetracement> ||
                             std::is_same_v<S, FibExtension> || std::is_same_v<S, Pitchfork> ||
                             std::is_same_v<S, Rectangle> || std::is_same_v<S, Triangle> ||
                             std::is_same_v<S, Measure> || std::is_same_v<S, OrderBlock> ||
                             std::is_same_v<S, FairValueGap>)
            a = x.p1.candle_idx;
        },
        s);
    // A NaN would fail both comparisons below anyway; the test makes plain that such an anchor has
    // no side.
    if (!a || std::isnan(*a)) continue;
    if (*a < base - 2.5)
      ++left;
    else if (*a > right_edge)
      ++right;
  }
  const float cy = (f.plot.top + f.plot.bottom) / 2;
  const ImU32 c = IM_COL32(107, 143, 229, 200);
  if (left > 0) {
    const float x = f.plot.left;
    f.dl->AddTriangleFilled(ImVec2(x + 6, cy), ImVec2(x + 16, cy - 7), ImVec2(x + 16, cy + 7), c);
    // The arrow alone stands for one drawing; the number is added from two on.
    if (left >= 2) anchored_text(f.dl, {x + 18, cy}, std::to_string(left), c, 9.0f, 0.0f, 0.5f);
  }
  if (right > 0) {
    const float x = f.plot.right;
    f.dl->AddTriangleFilled(ImVec2(x - 6, cy), ImVec2(x - 16, cy + 7), ImVec2(x - 16, cy - 7), c);
    if (right >= 2) anchored_text(f.dl, {x - 18, cy}, std::to_string(right), c, 9.0f, 1.0f, 0.5f);
  }
}

}  // namespace

// Tells whether two neighbouring bars lie too far apart for the series to be continuous. An empty
// or one-bar series has no hole. While there is one, chart_drawings_frame leaves the anchors
// alone, since a time inside the gap has no bar of its own.
bool series_has_hole(std::span<const std::int64_t> times) {
  constexpr std::int64_t kHoleMs = 92LL * 24 * 3600 * 1000;  // longer than any bar, monthly ones included
  for (std::size_t i = 1; i < times.size(); ++i)
    if (times[i] - times[i - 1] > kHoleMs) return true;
  return false;
}

SeriesColumns series_columns(const market::CandleSeries& s) {
  return SeriesColumns{s.time, s.open, s.high, s.low, s.close};
}

// Called once per chart and frame, inside the ImGui window whose draw list it paints to. Input is
// handled before painting, so an edit shows in the frame in which it is made.
void chart_drawings_frame(ChartWindowState& w, const ChartPanelContext& ctx, std::uint32_t chart_id,
                          ui::ThemeColors& theme) {
  follow_chart_symbol(w);
  // Stands for a missing series, so the later steps always have one to refer to; its empty time
  // column also keeps the anchors from being touched.
  static const market::CandleSeries kNoSeries;
  const market::CandleSeries& series = ctx.series ? *ctx.series : kNoSeries;
  const SeriesColumns cols = series_columns(series);
  if (ctx.series_changed && !series.time.empty() && !series_has_hole(cols.time)) {
    // Must come before the recording. If 500 older bars were loaded in front, a shape on bar 10
    // belongs on bar 510; recording first would overwrite its time with that of the bar now at
    // index 10.
    reanchor_drawings_from_timestamps(w.drawings, cols.time);
    record_drawing_timestamps(w.drawings, cols.time);
  }
  // Without a plot the symbol and the anchors have still been brought up to date; input, painting
  // and the timing below are skipped.
  if (!ctx.plot_rect) return;
  const auto started = std::chrono::steady_clock::now();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const Rect plot = *ctx.plot_rect;
  Frame f{w, w.drawings, plot, {plot.left, plot.top}, w.view.viewport, cols, dl};
  const bool gated = chart_input_gated(w.view);

  // Keys go first, so Escape ends a stroke before this frame's mouse position could be added to
  // it.
  keyboard(w, pointer_over_plot(w, plot, gated));
  // While a trading line owns the pointer, presses don't reach the drawings, but hover is still
  // updated below.
  pointer_input(f, gated || w.trading.owns_pointer);
  hover_and_magnet(f, gated);

  const RenderInputs in{{plot.left, plot.top, plot.right, plot.bottom},
                        w.view.viewport,
                        cols,
                        feed::instrument_price_step(w.view.symbol)};
  dl->PushClipRect(ImVec2(plot.left, plot.top), ImVec2(plot.right, plot.bottom), true);
  // The series' change_count goes in with the drawings and the view, as the paint depends on the
  // bars too.
  render_drawings_cached(dl, w.drawing_ui.paint_cache, w.drawings, in, series.change_count);
  pointer_feedback(f, in, gated);
  offscreen_counts(f);
  // Popped before the sidebar and the windows, which are not confined to the plot.
  dl->PopClipRect();

  if (ctx.sidebar_rect) drawing_sidebar(*ctx.sidebar_rect, w, chart_id, theme);
  drawing_windows(w, plot, chart_id, theme);
  w.drawing_ui.layer_time += std::chrono::steady_clock::now() - started;
  // Stops at the largest value instead of wrapping to zero, where it would no longer fit the time
  // added up beside it.
  w.drawing_ui.layer_runs = w.drawing_ui.layer_runs == UINT32_MAX ? UINT32_MAX : w.drawing_ui.layer_runs + 1;
}

}  // namespace korvane::chart::drawing_tools
