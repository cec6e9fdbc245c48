/*
 * Draws one chart panel per call, from the error banner down to the axes, and runs the chart's
 * per-frame state updates on the way. draw_chart_panel() settles layout, viewport, jumps and
 * pointer input first, then paints in layers through a PanelFrame that the drawing steps share.
 * Candle images are not rendered here: chart_image() queues a bake request and shows the texture
 * the renderer already holds for the chart. Results for the caller, such as the plot rectangle,
 * the pending symbol and the repaint delay, go back through the context.
 */
#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/chart_jump.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/logger.h>

#include <cmath>

#include "korvane-app/chart/display_series.h"
#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/overlays/comparison.h"
#include "korvane-app/chart/overlays/custom_overlays.h"
#include "korvane-app/chart/overlays/depth_table.h"
#include "korvane-app/chart/overlays/footprint_overlay.h"
#include "korvane-app/chart/overlays/heatmap_layer.h"
#include "korvane-app/chart/overlays/heatmap_view.h"
#include "korvane-app/chart/overlays/legend.h"
#include "korvane-app/chart/overlays/price_indicators.h"
#include "korvane-app/chart/overlays/sub_panes.h"
#include "korvane-app/chart/overlays/sweep_markers.h"
#include "korvane-app/chart/overlays/tpo_overlay.h"
#include "korvane-app/chart/overlays/volume_band.h"
#include "korvane-app/chart/overlays/volume_profile_overlay.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/panes.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

namespace {

// Keeps the shortest delay asked for in the frame: 50 after 0 leaves 0, and 0 after 50 gives 0. An
// empty value means nobody has asked yet.
void ask_repaint(ChartPanelContext& ctx, int ms) {
  if (!ctx.repaint_after_ms || *ctx.repaint_after_ms > ms) ctx.repaint_after_ms = ms;
}

// The error banner above the chart; "Dismiss" clears the message.
void error_banner(ChartViewState& st, const ui::ThemeColors& theme, std::uint32_t chart_id) {
  // The message is measured before the child window opens, because BeginChild() needs the height
  // up front. The caller must check that st.error_message is set, as it is dereferenced here.
  ImGui::PushID(static_cast<int>(chart_id));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kit::to_imu32(kit::rgba(85, 34, 34, 32)));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(220, 100, 100, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 4.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));
  // As tall as the message: a history error of two lines shows both, a long one wraps.
  const std::string& message = *st.error_message;
  const kit::Color warning = kit::rgba(220, 100, 100, 255);
  ImFont* glyph_font = ui::find_font(ui::FontFamily::Proportional, 13.0f);
  ImFont* text_font = ui::find_font(ui::FontFamily::Proportional, 11.0f);
  if (glyph_font == nullptr) glyph_font = ImGui::GetFont();
  if (text_font == nullptr) text_font = ImGui::GetFont();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float glyph_w = glyph_font->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, "\u26A0").x;
  const std::string dismiss =
      std::string(ui::tr(ui::TextKey{132}, ui::current_language(ImGui::GetCurrentContext()))) + "##dismiss";
  // The last argument leaves the part from "##" on out of the width, as the button does not show
  // it.
  const float dismiss_w = ImGui::CalcTextSize(dismiss.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
  // What remains for the text after both side paddings of 10, the glyph, the button and two gaps:
  // 600 available with a glyph of 13, a button of 60 and gaps of 8 leaves 491. The floor of 40
  // keeps the wrap width positive in a narrow panel.
  const float wrap = std::max(ImGui::GetContentRegionAvail().x - 20.0f - glyph_w - dismiss_w - 2 * spacing, 40.0f);
  const ImVec2 text = text_font->CalcTextSizeA(11.0f, FLT_MAX, wrap, message.data(), message.data() + message.size());
  // The 12 is the top and bottom window padding of 6 pushed above; change them together.
  const float h = std::max(ImGui::GetFrameHeight(), text.y) + 12.0f;
  if (ImGui::BeginChild("chart_error_banner", ImVec2(0, h), true, ImGuiWindowFlags_NoScrollbar)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    dl->AddText(glyph_font, 13.0f, at, col(warning), "\u26A0");
    dl->AddText(text_font, 11.0f, ImVec2(at.x + glyph_w + spacing, at.y), col(theme.text1), message.data(),
                message.data() + message.size(), wrap);
    // Text added to the draw list does not move the cursor, so the Dummy reserves its space and
    // gives SameLine() a row to put the button on.
    ImGui::Dummy(ImVec2(glyph_w + spacing + wrap, std::max(text.y, 13.0f)));
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - dismiss_w, 0.0f));
    // message refers to the string inside st.error_message, so it must not be read after this
    // reset.
    if (ImGui::Button(dismiss.c_str())) st.error_message.reset();
  }
  // ImGui wants EndChild() even when BeginChild() returned false, so it stays outside the if.
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::PopID();
}

void centred_text(ImDrawList* dl, float size, ImVec2 centre, ImU32 c, std::string_view text) {
  draw_text_anchored(dl, size, centre.x, centre.y, c, text, 0.5f, 0.5f);
}

// Background, watermark, the baked image and its bake request, extended-hours shading.
// A heatmap chart whose range was fitted to its depth history keeps that range.
void chart_image(PanelFrame& f, bool price_fitted) {
  ChartViewState& st = f.st;
  ChartViewport& v = st.viewport;
  const Rect& p = f.layout.plot;
  // Refits before the request copies the viewport settings and before the overlays and axes map
  // prices, so all of them use one range.
  if (v.auto_scale && !price_fitted) auto_scale_price_range(v, f.series);
  f.dl->PushClipRect(ImVec2(p.left, p.top), ImVec2(p.right, p.bottom), true);
  f.dl->AddRectFilled(ImVec2(p.left, p.top), ImVec2(p.right, p.bottom), col(f.theme.chart_bg));
  std::string mark = st.symbol + "  \u00B7  " + market::timeframe_label(st.timeframe);
  centred_text(f.dl, 48.0f, ImVec2((p.left + p.right) * 0.5f, (p.top + p.bottom) * 0.5f), col(f.theme.watermark), mark);

  // Footprint and heatmap charts get no baked image; their overlay steps draw them later in the
  // frame.
  const bool image_type = !is_chart_type(st.chart_type, chart_types::ChartType::Footprint) &&
                          !is_chart_type(st.chart_type, chart_types::ChartType::Heatmap);
  if (image_type && f.ctx.bakes != nullptr) {
    renderer::ChartPaintCallback cb;
    cb.colors = ui::theme_colors_to_rgba(f.theme);
    // Hides the grid by setting the alpha of its colour to zero, so the bake needs no separate
    // switch.
    if (!st.show_grid) cb.colors[1][3] = 0.0f;
    cb.has_target = true;
    cb.target_width = renderer::render_target_side(p.width(), f.ctx.pixels_per_point);
    cb.target_height = renderer::render_target_side(p.height(), f.ctx.pixels_per_point);
    auto bg = kit::to_f32x4(f.theme.chart_bg);
    cb.clear_color = {bg[0], bg[1], bg[2], bg[3]};
    // An empty series stands in for a missing one, so the request does not carry a null pointer.
    cb.series = f.ctx.series ? f.ctx.series : std::make_shared<const market::CandleSeries>();
    cb.viewport = v;
    cb.chart_id = f.chart_id;
    cb.chart_type = st.chart_type;
    cb.compare_mode = st.compare_line_mode;
    std::string_view cls = market::asset_class_of_symbol(st.symbol);
    cb.minute_coloring =
        st.timeframe == market::Timeframe(market::TimeframeKind::M1) && (cls == "Forex" || cls == "Commodity");
    // Requested in every frame; the renderer decides whether the image can be reused. This frame's
    // bakes run only after ImGui::Render, so the texture looked up next comes from an earlier
    // bake.
    f.ctx.bakes->push_back(std::move(cb));
    std::optional<std::uint32_t> tex = f.ctx.renderer ? f.ctx.renderer->texture_of(f.chart_id) : std::nullopt;
    if (tex) {
      // GL textures start at the bottom row: the image is flipped to show the top at the top.
      f.dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*tex)), ImVec2(p.left, p.top),
                     ImVec2(p.right, p.bottom), ImVec2(0, 1), ImVec2(1, 0), IM_COL32_WHITE);
    } else {
      ask_repaint(f.ctx, 0);  // the texture appears once the first bake has run
    }
  }

  if (st.prefs.prepost_market && st.prefs.prepost_highlight && market::asset_class_of_symbol(st.symbol) != "Crypto" &&
      !f.series.empty()) {
    const kit::Color c = st.prefs.prepost_highlight_color;
    const ImU32 shade = IM_COL32(c.r, c.g, c.b, c.a);
    const std::int64_t bar_ms = market::timeframe_duration_ms(st.timeframe);
    const std::uint64_t end = renderer::visible_end(v, f.series.size());
    const double pos = renderer::viewport_position(v);
    // Fills from the left edge of the first bar to the right edge of the last. With a spacing of
    // 10 and position 100, bars 103 to 105 have centres at 35 and 55, so the fill runs from 30 to
    // 60. Using the fractional position keeps it aligned while scrolling.
    auto fill_run = [&](std::uint64_t first, std::uint64_t last) {
      float x0 =
          p.left + static_cast<float>((static_cast<double>(first) - pos + 0.5) * v.bar_spacing) - v.bar_spacing / 2;
      float x1 =
          p.left + static_cast<float>((static_cast<double>(last) - pos + 0.5) * v.bar_spacing) + v.bar_spacing / 2;
      f.dl->AddRectFilled(ImVec2(x0, p.top), ImVec2(x1, p.bottom), shade);
    };
    // Holds the first bar of the current extended-hours run. Neighbouring bars become one
    // rectangle, so the translucent shade has no overlaps or seams between them.
    std::optional<std::uint64_t> run;
    for (std::uint64_t i = v.first_index; i < end; ++i) {
      bool ext = is_extended_session_bar(st.symbol, f.series.time[i], bar_ms);
      if (ext && !run) run = i;
      if (!ext && run) {
        fill_run(*run, i - 1);
        run.reset();
      }
    }
    // Closes a run that reaches the last visible bar. An open run means the loop ran at least
    // once, so end - 1 cannot wrap below zero.
    if (run) fill_run(*run, end - 1);
  }

  f.dl->PopClipRect();
}

// The last-price line, over the footprint, heatmap and profile overlays.
void draw_last_price_line(PanelFrame& f) {
  const ChartViewState& st = f.st;
  const Rect& p = f.layout.plot;
  if (!st.show_price_line || f.series.empty()) return;
  // A last price outside the visible range gives a y beyond the limits tested next, and no line is
  // drawn.
  const float y = price_to_y(st.viewport, f.series.close.back(), p.top);
  if (y > p.top && y < p.top + price_height(st.viewport))
    draw_dashed_hline(f.dl, p.left, p.right, y, Stroke{1.0f, f.theme.current_price_line});
}

}  // namespace

// Shifts the text by a share of its measured size: text 40 wide at x 100 starts at 100 for ax 0,
// at 80 for 0.5 and at 60 for 1. Both ends of the view are passed on, so it needs no terminating
// zero.
void draw_text_anchored(ImDrawList* dl, float size, float x, float y, std::uint32_t colour, std::string_view text,
                        float ax, float ay, ImFont* font) {
  if (font == nullptr) font = ImGui::GetFont();
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  dl->AddText(font, size, ImVec2(x - ts.x * ax, y - ts.y * ay), colour, text.data(), text.data() + text.size());
}

// Hashes with seed 0 instead of ImGui's id stack, so the id does not depend on the window or the
// pushed ids around the chart.
std::uint32_t chart_interaction_id(std::uint32_t chart_id) { return ImHashData(&chart_id, sizeof chart_id, 0); }

// Early returns leave the later context fields untouched: a hidden or clipped panel does no work,
// and a missing state is only logged. Past the layout, order matters: state changes come before
// the drawing that reads them, and later layers cover earlier ones.
void draw_chart_panel(ChartPanelContext& ctx, std::uint32_t chart_id, ChartViewState* state) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImVec2 origin = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  if (window->SkipItems || avail.x <= 0.0f || avail.y <= 0.0f || ctx.theme == nullptr) return;
  ImRect clip = window->ClipRect;
  if (!clip.Overlaps(ImRect(origin, ImVec2(origin.x + avail.x, origin.y + avail.y)))) return;
  publish_display_time_zone(ctx.time_zone);
  if (state == nullptr) {
    kit::logger("korvane_app::windows::chart_window")->info("Chart {} missing", chart_id);
    return;
  }
  ChartViewState& st = *state;
  const ui::ThemeColors& theme = *ctx.theme;
  if (ctx.asset_prefs != nullptr) apply_asset_class_prefs(st, *ctx.asset_prefs);
  // Recorded after the asset-class preferences but before any input, as the starting point that
  // push_linked_changes() receives once the plot is drawn.
  const LinkFrameRecord start = link_frame_record(st);

  if (st.error_message) error_banner(st, theme, chart_id);
  if (st.fullscreen_toggle_request) {
    st.fullscreen_toggle_request = false;
    ctx.toggle_fullscreen = true;
  }

  // Layout of what is left below the banner.
  origin = ImGui::GetCursorScreenPos();
  // Measured again, since the banner has moved the cursor and taken height.
  avail = ImGui::GetContentRegionAvail();
  Rect area{std::max(origin.x, clip.Min.x), std::max(origin.y, clip.Min.y), std::min(origin.x + avail.x, clip.Max.x),
            std::min(origin.y + avail.y, clip.Max.y)};
  if (area.right <= area.left || area.bottom <= area.top) return;
  sync_indicator_panes(st.layout, st.pane_ui);
  ChartLayout layout = compute_chart_layout(area, st.layout.indicator_panes, st.show_drawing_sidebar,
                                            st.viewport.volume_overlay, st.vol_pane_h, st.symbol);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (layout.too_small) {
    centred_text(dl, 11.0f, ImVec2((area.left + area.right) * 0.5f, (area.top + area.bottom) * 0.5f), col(theme.text2),
                 ui::tr(ui::TextKey{1347}, ui::current_language(ImGui::GetCurrentContext())));
    // The button still claims the whole area, so the surrounding layout keeps its size.
    ImGui::SetCursorScreenPos(ImVec2(area.left, area.top));
    ImGui::PushID(static_cast<int>(chart_id));
    ImGui::InvisibleButton("chart_too_small", ImVec2(area.width(), area.height()));
    ImGui::PopID();
    return;
  }
  // Reserves the panel's area in the ImGui layout once; the axes later place their own items at
  // absolute positions.
  ImGui::SetCursorScreenPos(ImVec2(area.left, area.top));
  ImGui::Dummy(ImVec2(area.width(), area.height()));
  ctx.plot_rect = layout.plot;
  if (layout.sidebar_width > 0.0f)
    ctx.sidebar_rect =
        Rect{area.left, area.top, area.left + layout.sidebar_width, layout.time_axis_top() + kTimeAxisHeight};

  // Static, so that the reference kept in the PanelFrame stays valid when the context has no
  // series.
  static const market::CandleSeries kEmpty;
  const market::CandleSeries& series = ctx.series ? *ctx.series : kEmpty;
  PanelFrame f{ctx, st, chart_id, dl, layout, series, theme};

  ctx.series_changed = update_series_identity(st, series);
  apply_goto_time(st, series);
  // Indicator results belong to the bars they were computed from, so they are dropped before
  // anything below can draw them over a different series.
  if (ctx.series_changed) {
    st.studies.indicator_outputs.clear();
    st.studies.indicator_paint_cache.clear();
  }
  const DepthHistoryStats depth = heatmap_depth_stats(f);
  update_viewport(st, series, layout.plot.width(), layout.plot.height(), layout.volume_on, ctx.heatmap_span_ms);
  ctx.jump_before_history = apply_pending_jumps(st, series) == JumpOutcome::BeforeHistory;
  const float band_h = volume_band_divider(f);  // before the plot so that it wins the pointer
  handle_chart_input(f);
  share_crosshair(st, chart_id, layout.plot, ctx.link);
  ctx.pending_symbol = apply_link_group_change(st, chart_id, ctx.link);
  // The frame profile's phases: what each costs, measured around it.
  using Clock = std::chrono::steady_clock;
  // Adds to the total instead of setting it, because overlays and indicators are each drawn in
  // several separate phases.
  auto timed = [](std::chrono::nanoseconds& into, auto&& draw) {
    const Clock::time_point started = Clock::now();
    draw();
    into += Clock::now() - started;
  };
  prepare_comparison_overlays(st);
  // Must precede chart_image(): when it has fitted the price range to the depth history, the flag
  // stops auto-scaling from overwriting that range.
  const bool heatmap_fitted = update_heatmap_view(f, depth);
  chart_image(f, heatmap_fitted);
  // The profile steps report whether a hover table is due; the tables are drawn after the
  // indicator panes and the crosshair so that these do not cover them.
  bool vpvr_table = false, tpo_table = false;
  timed(st.overlays_time, [&] {
    draw_heatmap_layer(f);
    draw_footprint_overlay(f, band_h);
    vpvr_table = draw_volume_profile(f);
    tpo_table = draw_tpo_overlay(f);
  });
  draw_last_price_line(f);
  timed(st.overlays_time, [&] { draw_comparison_overlays(f); });
  timed(st.indicators_time, [&] {
    draw_price_indicators(f);
    draw_custom_indicator_overlays(f);
  });
  timed(st.overlays_time, [&] {
    draw_sweep_markers(f);
    draw_volume_band_layer(f, band_h);
  });
  draw_chart_legend(f);
  timed(st.indicators_time, [&] { draw_indicator_panes(f); });
  draw_crosshair(f);
  timed(st.overlays_time, [&] {
    if (vpvr_table) draw_volume_profile_hover_table(f);
    if (tpo_table) draw_tpo_hover_table(f);
    draw_depth_table_step(f);
  });
  push_linked_changes(st, chart_id, start, ctx.link);
  // The axes come after every step that may change the price range, so their labels match the
  // plot.
  draw_time_axis(f);
  draw_price_axis(f);
  draw_crosshair_badges(f);
  // Sets an upper limit of 50 ms between frames of a visible chart, about 20 a second; shorter
  // delays asked for earlier stand.
  ask_repaint(ctx, 50);
}

}  // namespace korvane::chart
