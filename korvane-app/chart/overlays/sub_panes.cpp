/*
 * Draws the indicator panes stacked under the price plot, with their separators, series, legend,
 * crosshair badge, value box and close button. Helpers without ImGui calls do the arithmetic:
 * visible bar range, value range, polyline runs, resizing and text. The drawing routine calls them
 * pane by pane, from top to bottom. Within a pane the outputs come first, then the value range
 * taken from them, and only then anything placed by value, because one shared scale maps all of
 * the pane's indicators. Order book imbalance has no indicator output; its values sit in a cache
 * in the chart's studies, which the range step refreshes before the bars are drawn.
 */
#include "korvane-app/chart/overlays/sub_panes.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/chart/layout.h"
#include "korvane-app/chart/overlays/ob_imbalance.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/panes.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart {

namespace {

using O = indicators::IndicatorOutput;

// Hands the series of an output to `f` one at a time, so a caller can scan values without knowing
// the output type. A type with several lines gives several calls.
template <class F>
void for_each_series(const O& out, F&& f) {
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, O::Line>)
          f(o.values);
        else if constexpr (std::is_same_v<T, O::Bands>) {
          f(o.upper);
          f(o.middle);
          f(o.lower);
        } else if constexpr (std::is_same_v<T, O::Macd>) {
          f(o.macd);
          f(o.signal);
          f(o.hist);
        } else if constexpr (std::is_same_v<T, O::Pair>) {
          f(o.first);
          f(o.second);
        } else if constexpr (std::is_same_v<T, O::Ichimoku>) {
          f(o.tenkan);
          f(o.kijun);
          f(o.senkou_a);
          f(o.senkou_b);
          f(o.chikou);
        } else if constexpr (std::is_same_v<T, O::Adx>) {
          f(o.adx);
          f(o.plus_di);
          f(o.minus_di);
        } else if constexpr (std::is_same_v<T, O::SuperTrend>)
          f(o.line);
        else if constexpr (std::is_same_v<T, O::Pivots>) {
          // Pivots hold single levels instead of a value per bar, so they are packed into a
          // temporary list of seven. `f` must not keep a reference to it after the call, and an
          // index into it is a level number, not a bar index.
          const indicators::Line levels{o.pp, o.r1, o.r2, o.r3, o.s1, o.s2, o.s3};
          f(levels);
        }
      },
      out.value);
}

// Maps values to screen y. Screen y grows downwards, so `vmin` lands on `bottom` and `vmax` on
// `top`: with top 100, bottom 200 and a range of 0 to 50, the value 25 gives 150. An empty range
// gives the middle instead of dividing by zero. Values outside the range land outside the
// rectangle, so callers clamp or rely on clipping.
struct PaneGeom {
  float left, right, top, bottom;  // content rectangle
  float vmin, vmax;
  float y(float v) const {
    if (vmax == vmin) return (top + bottom) * 0.5f;
    return bottom - (v - vmin) / (vmax - vmin) * (bottom - top);
  }
};

kit::Color rgb_at(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return kit::at_alpha({r, g, b, 255}, a);
}

// Strokes the series run by run, so a gap in the values stays a gap on screen.
void pane_line(ImDrawList* dl, std::span<const float> values, std::uint64_t first, std::uint64_t end, const PaneGeom& g,
               const ChartViewport& v, const Stroke& stroke) {
  // Kept between calls to reuse its memory; it has to be cleared for each run, or separate runs
  // would be joined.
  thread_local std::vector<ImVec2> pts;
  for (const auto& run : pane_polyline_runs(values, first, end, g.top, g.bottom, g.vmin, g.vmax, v, g.left)) {
    pts.clear();
    for (const Point& p : run) pts.emplace_back(p.x, p.y);
    paint_glow_line(dl, pts, stroke);
  }
}

// The indicator's series, refreshed at most every 250 ms from the symbol's depth snapshots.
ObImbalanceEntry& ob_imbalance_entry(PanelFrame& f, const state::ChartIndicator& ind,
                                     const indicators::IndicatorKind::ObImbalance& ob) {
  // `fresh` is true when the id had no entry yet. Such an entry is computed whatever its
  // `computed_at` holds, since it has no values to return.
  auto [it, fresh] = f.st.studies.ob_imbalance_cache.try_emplace(ind.id);
  ObImbalanceEntry& e = it->second;
  const std::int64_t now = std::max<std::int64_t>(f.ctx.now_unix_ms, 0);
  std::int64_t since;
  if (!fresh && !__builtin_sub_overflow(now, e.computed_at, &since) && since < 250) return e;
  std::vector<market::HeatmapColumn> columns;
  const std::int64_t d = std::max<std::int64_t>(market::timeframe_duration_ms(f.st.timeframe), 1);
  // Without bars or a snapshot source `columns` stays empty, and the values are still computed and
  // stamped from that.
  if (!f.series.empty() && f.ctx.heatmap_snapshots) {
    std::int64_t to;
    // The requested span ends one bar duration after the newest bar's time, so the forming bar's
    // depth is included. On overflow the end becomes the largest time.
    if (__builtin_add_overflow(f.series.time.back(), d, &to)) to = INT64_MAX;
    columns = f.ctx.heatmap_snapshots(f.series.time.front(), to);
  }
  e.values = ob_imbalance_values(columns, f.series.time, d, ob.percentile);
  e.computed_at = now;
  return e;
}

}  // namespace

// The size picks the unit and the decimals, while the sign is kept: 1234 gives "1.2K", 12345 gives
// "12K" and -0.5 gives "-0.500". Limits are tested before rounding, so 999.6 gives "1000" and not
// "1.0K".
std::string format_compact_qty(float x) {
  if (x == 0.0f) return "0";
  const float a = std::fabs(x);
  if (a >= 1e6f) return fmt::format("{:.1f}M", x / 1e6f);
  if (a >= 1e4f) return fmt::format("{:.0f}K", x / 1000.0f);
  if (a >= 1000.0f) return fmt::format("{:.1f}K", x / 1000.0f);
  if (a >= 100.0f) return fmt::format("{:.0f}", x);
  if (a >= 10.0f) return fmt::format("{:.1f}", x);
  if (a >= 1.0f) return fmt::format("{:.2f}", x);
  return fmt::format("{:.3f}", x);
}

// The separator lies above its pane, so dragging down (positive `dy`) makes the pane smaller. The
// limit leaves 5 points of strip per pane and 60 points for the price plot: with 600 in all, 100
// in other panes and 2 panes it is 600 - 100 - 10 - 60 = 430. It never falls below 86, which also
// keeps the clamp's bounds in order when space runs out.
float pane_resize(float height, float dy, float plot_h, float other_heights, std::size_t pane_count) {
  const float limit = std::max(plot_h - other_heights - 5.0f * static_cast<float>(pane_count) - 60.0f, 86.0f);
  return std::clamp(height - dy, 86.0f, limit);
}

ChartViewport pane_viewport(const ChartViewState& st) {
  if (!is_chart_type(st.chart_type, chart_types::ChartType::Heatmap)) return st.viewport;
  // The heatmap fits its few minutes of depth to the plot, a handful of bars at most (often
  // slots past the newest bar): its panes show the newest bars as a fresh candle chart would.
  ChartViewport v = st.viewport;
  // Works on a copy, so the heatmap's own viewport does not move. The spacing has to be set first
  // because the visible count is derived from it.
  v.bar_spacing = ChartViewport{}.bar_spacing;
  v.visible_count = visible_count_for(v.width, v.bar_spacing);
  scroll_to_latest(v);
  return v;
}

// A half-open range of bar indices whose end is capped at the total. The start is not capped and
// may lie past the end or past a shorter series, so users of the pair clamp both to the series
// they read.
std::pair<std::uint64_t, std::uint64_t> pane_visible_range(const ChartViewport& v) {
  return {v.first_index, std::min<std::uint64_t>(renderer::visible_end(v, UINT64_MAX), v.total)};
}

// Finds one value range for all indicators of a pane, with a margin. An item without output is
// skipped along with its guides. `imbalance_m` is the largest absolute imbalance in view, or
// negative when the pane has no such indicator.
std::pair<float, float> pane_value_range(std::span<const PaneRangeInput> items, std::uint64_t first, std::uint64_t end,
                                         float imbalance_m) {
  constexpr float kMax = std::numeric_limits<float>::max();
  float vmin = kMax, vmax = -kMax;
  for (const PaneRangeInput& it : items) {
    if (it.output == nullptr) continue;
    float lo = kMax, hi = -kMax;
    const bool pivots = std::holds_alternative<O::Pivots>(it.output->value);
    for_each_series(*it.output, [&](std::span<const float> s) {
      // Pivot levels apply to the whole pane, so they are all read; slicing them by visible bars
      // would drop them once the view scrolls past index 7.
      const std::uint64_t a = pivots ? 0 : std::min<std::uint64_t>(first, s.size());
      const std::uint64_t b = pivots ? s.size() : std::min<std::uint64_t>(end, s.size());
      for (std::uint64_t i = a; i < b; ++i)
        if (!std::isnan(s[i])) {
          lo = std::min(lo, s[i]);
          hi = std::max(hi, s[i]);
        }
    });
    // False when the visible part holds only NaN, so such an output leaves the range alone.
    if (lo <= hi) {
      vmin = std::min(vmin, lo);
      vmax = std::max(vmax, hi);
    }
    if (it.guides != nullptr && it.guides->visible) {
      vmin = std::min({vmin, it.guides->low, it.guides->high});
      vmax = std::max({vmax, it.guides->low, it.guides->high});
    }
  }
  // Imbalance is shown around zero, so the range is widened equally both ways, by at least 0.1.
  // That keeps tiny values from filling the pane.
  if (imbalance_m >= 0.0f) {
    const float m = imbalance_m > 0.1f ? imbalance_m : 0.1f;
    vmax = std::max(vmax, m);
    vmin = std::min(vmin, -m);
  }
  // Nothing contributed, so the start values are still crossed over; a plain 0 to 1 range keeps
  // the mapping usable.
  if (vmax < vmin) return {0.0f, 1.0f};
  // The margin is 8% of the range on both sides: 0 to 100 becomes -8 to 108. A flat series has no
  // range to take it from, so its size is used: a constant 50 becomes 46 to 54, and a constant 0
  // becomes -0.08 to 0.08.
  const float pad = std::fabs(vmax - vmin) < 0x1p-23f ? std::max(std::fabs(vmax), 1.0f) * 0.08f
                                                      : std::max((vmax - vmin) * 0.08f, 1e-4f);
  return {vmin - pad, vmax + pad};
}

// Splits the visible part of a series at NaN into separate polylines. A value alone between two
// gaps gives no run, as a line needs two points: 1, 2, NaN, 3, NaN, 4, 5 gives the runs 1, 2 and
// 4, 5.
std::vector<std::vector<Point>> pane_polyline_runs(std::span<const float> values, std::uint64_t first,
                                                   std::uint64_t end, float top, float bottom, float vmin, float vmax,
                                                   const ChartViewport& v, float left) {
  // Only the vertical mapping is used here, so the right edge is just filled with `left`.
  const PaneGeom g{left, left, top, bottom, vmin, vmax};
  std::vector<std::vector<Point>> runs;
  std::vector<Point> run;
  auto flush = [&] {
    if (run.size() >= 2) runs.push_back(run);
    run.clear();
  };
  end = std::min<std::uint64_t>(end, values.size());
  for (std::uint64_t i = std::min<std::uint64_t>(first, end); i < end; ++i) {
    if (std::isnan(values[i])) {
      flush();
      continue;
    }
    run.push_back({bar_center_x(v, static_cast<double>(i), left), g.y(values[i])});
  }
  // The last run usually ends with the range and not with a NaN, so it has to be stored here.
  flush();
  return runs;
}

// Builds the text pieces of one value box row for the bar at `index`. A value that is NaN or past
// the end of its line is left out, and an output type without a branch below gives the label
// alone.
std::vector<ValuePiece> value_box_row(const std::string& label, const indicators::IndicatorOutput& out,
                                      std::size_t index) {
  // The label and the first value share the indicator colour: the gap between pieces keeps
  // "MACD 12/26/9" apart from "MACD 79.648".
  std::vector<ValuePiece> row{{label + "  ", PieceColour::Indicator}};
  auto value = [&](const indicators::Line& l) -> std::optional<std::string> {
    if (index >= l.size() || std::isnan(l[index])) return std::nullopt;
    return format_indicator_value(l[index]);
  };
  auto piece = [&](const indicators::Line& l, std::string_view fmt_prefix, std::string_view suffix, PieceColour c) {
    if (auto v = value(l)) row.push_back({fmt::format("{}{}{}", fmt_prefix, *v, suffix), c});
  };
  if (const auto* l = std::get_if<O::Line>(&out.value)) {
    piece(l->values, "", "", PieceColour::Text0);
  } else if (const auto* b = std::get_if<O::Bands>(&out.value)) {
    piece(b->middle, "MID ", "  ", PieceColour::Indicator);
    piece(b->upper, "UP ", "  ", PieceColour::Text1);
    piece(b->lower, "LO ", "", PieceColour::Text1);
  } else if (const auto* m = std::get_if<O::Macd>(&out.value)) {
    piece(m->macd, "MACD ", "  ", PieceColour::Indicator);
    piece(m->signal, "SIG ", "  ", PieceColour::Warning);
    // The colour is read from `hist[index]` before `piece` makes its own bounds check, so the
    // index is tested here first. A NaN picks the bear colour, but `piece` then drops it.
    if (index < m->hist.size())
      piece(m->hist, "HIST ", "", m->hist[index] >= 0 ? PieceColour::Bull : PieceColour::Bear);
  } else if (const auto* p = std::get_if<O::Pair>(&out.value)) {
    piece(p->first, "%K ", "  ", PieceColour::Indicator);
    piece(p->second, "%D ", "", PieceColour::Warning);
  } else if (const auto* a = std::get_if<O::Adx>(&out.value)) {
    piece(a->adx, "ADX ", "  ", PieceColour::Indicator);
    piece(a->plus_di, "+DI ", "  ", PieceColour::Bull);
    piece(a->minus_di, "-DI ", "", PieceColour::Bear);
  }
  return row;
}

std::string indicator_short_label(const indicators::IndicatorKind& kind) {
  return indicator_menu::indicator_short_label(kind);
}

// Runs once per frame inside the chart's ImGui window. Input and painting share one pass, so a
// dragged height is already used for the pane being drawn and for the position of those below it.
void draw_indicator_panes(PanelFrame& f) {
  ChartViewState& st = f.st;
  ChartStudies& ss = st.studies;
  if (f.layout.sub_panes_height <= 0.0f || st.layout.indicator_panes.empty()) return;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  const ChartViewport v = pane_viewport(st);
  const float left = f.layout.plot.left;
  const float axis_right = f.layout.plot.right + kPriceAxisWidth;
  const float plot_h = f.layout.time_axis_top() - f.layout.plot.top;
  const auto [first, end] = pane_visible_range(v);
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui reports an invalid mouse position when there is no pointer, and a covered window should
  // not show a crosshair.
  const bool pointer_known = ImGui::IsMousePosValid() && ImGui::IsWindowHovered();
  // Top of the current pane including its separator strip. It moves on by 5 points plus the pane's
  // height per round.
  float top_k = f.layout.plot.bottom;
  // Closing is only noted during the loop and done after it, because the loop holds references and
  // pointers into the layout's pane and indicator lists.
  std::optional<std::uint32_t> close_pane;

  for (std::size_t k = 0; k < st.layout.indicator_panes.size(); ++k) {
    IndicatorPaneState& pane = st.layout.indicator_panes[k];
    // 1. Separator strip and resize.
    ImGui::SetCursorScreenPos(ImVec2(left, top_k));
    // The button name is the same for all panes, so the chart and pane ids make the ImGui id
    // unique. Using the pane's id instead of its position keeps a drag tied to its pane when the
    // list changes.
    ImGui::PushID(static_cast<int>(f.chart_id));
    ImGui::PushID(static_cast<int>(pane.id));
    // The press area reaches 2 points past the strip, over the line drawn along the pane's top,
    // which is where the border shows; the pane's close button starts below it.
    ImGui::InvisibleButton("subpane_splitter", ImVec2(std::max(axis_right - left, 1.0f), 7.0f));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    // The frame of the press is skipped, since its mouse delta is movement from before the button
    // went down.
    if (ImGui::IsItemActive() && !ImGui::IsItemActivated() && io.MouseDelta.y != 0.0f) {
      float others = 0.0f;
      for (const IndicatorPaneState& o : st.layout.indicator_panes)
        if (o.id != pane.id) others += o.height;
      pane.height = pane_resize(pane.height, io.MouseDelta.y, plot_h, others, st.layout.indicator_panes.size());
      // `osc_pane_h` is kept equal to the sum of the pane heights, so it is added up again after a
      // change.
      st.pane_ui.osc_pane_h = 0.0f;
      for (const IndicatorPaneState& o : st.layout.indicator_panes) st.pane_ui.osc_pane_h += o.height;
    }
    ImGui::PopID();
    ImGui::PopID();
    // A pane height from a file is kept to something the frame can lay out.
    const float height = std::isfinite(pane.height) ? std::clamp(pane.height, 1.0f, 100000.0f) : 86.0f;
    // The 0 to 1 range is a placeholder until the outputs are known; until then only the edges of
    // `g` are used.
    PaneGeom g{left, axis_right, top_k + 5.0f, top_k + 5.0f + height, 0.0f, 1.0f};
    f.dl->AddRectFilled(ImVec2(left, g.top), ImVec2(axis_right, g.bottom), col(f.theme.chart_bg));
    f.dl->AddLine(ImVec2(left, g.top), ImVec2(axis_right, g.top), col(f.theme.border1), 1.0f);
    f.dl->AddLine(ImVec2(left, top_k + 2.5f), ImVec2(axis_right, top_k + 2.5f), col(f.theme.border0), 1.0f);
    // Keeps lines and bars that leave the value range out of the neighbouring panes. It must be
    // matched by the pop at the end of the round, so nothing in between may leave the pane loop
    // early.
    f.dl->PushClipRect(ImVec2(left, g.top), ImVec2(axis_right, g.bottom), true);

    // 2-4. The pane's indicators, their outputs and the value range.
    std::vector<const state::ChartIndicator*> inds;
    for (const state::ChartIndicator& ind : st.layout.indicators)
      if (ind.visible && ind.in_pane && ind.pane_id == pane.id) inds.push_back(&ind);
    // Runs parallel to `inds`: `outs[i]` belongs to `inds[i]`, and null marks an order book
    // imbalance indicator. Both lists must grow together.
    std::vector<const indicators::IndicatorOutput*> outs;
    std::vector<PaneRangeInput> range_in;
    // Negative means no imbalance indicator. One without any finite value in view raises it to 0,
    // which still gives the pane a range around zero.
    float imbalance_m = -1.0f;
    for (const state::ChartIndicator* ind : inds) {
      const indicators::IndicatorOutput* out = nullptr;
      if (const auto* ob = std::get_if<indicators::IndicatorKind::ObImbalance>(&ind->params.value)) {
        ObImbalanceEntry& e = ob_imbalance_entry(f, *ind, *ob);
        float m = 0.0f;
        for (std::uint64_t b = std::min<std::uint64_t>(first, e.values.size());
             b < std::min<std::uint64_t>(end, e.values.size()); ++b)
          if (std::isfinite(e.values[b])) m = std::max(m, std::fabs(e.values[b]));
        imbalance_m = std::max(imbalance_m, m);
      } else {
        out = &indicators::indicator_cache_get(f.series, ind->params, ss.indicator_outputs[ind->id]);
      }
      outs.push_back(out);
      range_in.push_back({out, &ind->pane_guides});
    }
    // Everything placed with `g.y` has to come after this line.
    std::tie(g.vmin, g.vmax) = pane_value_range(range_in, first, end, imbalance_m);

    // 5. Guide levels.
    for (const state::ChartIndicator* ind : inds) {
      const state::IndicatorPaneGuides& gd = ind->pane_guides;
      if (!gd.visible) continue;
      const float w = std::clamp(gd.line_width, 0.1f, 5.0f);
      for (auto [level, c] : {std::pair{gd.low, f.theme.bull}, std::pair{gd.high, f.theme.bear}}) {
        paint_styled_hline(f.dl, left, axis_right, g.y(level), Stroke{w, kit::at_alpha(c, 96)}, gd.line_style);
      }
    }
    // 6. Label.
    const std::string label = fmt::format("Pane {}", k + 1);
    draw_text_anchored(f.dl, 9.0f, left + 6.0f, top_k + 9.0f, col(f.theme.text3), label, 0.0f, 0.0f);
    // Top of the next legend line. It also tells the value box further down where the legend ends.
    float y_leg = top_k + 21.0f;

    // 7. Lines, histograms and legend lines.
    for (std::size_t i = 0; i < inds.size(); ++i) {
      const state::ChartIndicator& ind = *inds[i];
      const bool imbalance = std::holds_alternative<indicators::IndicatorKind::ObImbalance>(ind.params.value);
      if (outs[i] == nullptr && !imbalance) continue;
      const float w = std::isnan(ind.line_width) ? 0.02f : std::clamp(ind.line_width, 0.02f, 6.0f);
      const float w2 = std::clamp(0.78f * w, 0.02f, 6.4f);
      const kit::Color colour{ind.color[0], ind.color[1], ind.color[2], 255};
      std::optional<float> last_imbalance;
      if (imbalance) {
        const auto& ob = std::get<indicators::IndicatorKind::ObImbalance>(ind.params.value);
        // The range step above refreshed this entry in the same frame, so the bars match the
        // scale.
        const std::vector<float>& vals = ss.ob_imbalance_cache[ind.id].values;
        const float y0 = std::clamp(g.y(0.0f), g.top, g.bottom);
        f.dl->AddLine(ImVec2(left, y0), ImVec2(axis_right, y0), col(kit::at_alpha({255, 255, 255, 255}, 44)), 0.75f);
        // Half the bar width: 42% of the spacing, from 1 to 5 points. A spacing of 8 gives 3.36,
        // which leaves a gap between bars.
        const float hw = std::clamp(v.bar_spacing * 0.42f, 1.0f, 5.0f);
        const kit::Color upc{ob.up_color[0], ob.up_color[1], ob.up_color[2], 255},
            downc{ob.down_color[0], ob.down_color[1], ob.down_color[2], 255};
        const ImU32 up = col(kit::at_alpha(upc, 210)), down = col(kit::at_alpha(downc, 210));
        for (std::uint64_t b = std::min<std::uint64_t>(first, vals.size());
             b < std::min<std::uint64_t>(end, vals.size()); ++b) {
          const float val = vals[b];
          if (!std::isfinite(val)) continue;
          // Ends up as the newest finite value in view, so the plot label and the legend follow
          // scrolling.
          last_imbalance = val;
          const float x = bar_center_x(v, static_cast<double>(b), left);
          const float yv = std::clamp(g.y(val), g.top, g.bottom);
          const float y_top = std::min(yv, y0);
          // Bars are at least 1 point tall, so a value near zero still shows: with zero at 150 and
          // the value at 149.8, the bar runs from 149.8 to 150.8.
          f.dl->AddRectFilled(ImVec2(x - hw, y_top), ImVec2(x + hw, std::max({yv, y0, y_top + 1.0f})),
                              val >= 0 ? up : down);
        }
        if (ob.show_plot_label && last_imbalance) {
          const std::string text = ob_imbalance_plot_label(*last_imbalance, lang);
          // The label width is estimated from the character count, not measured: 10 characters
          // give 76 points.
          const float w = 6.2f * static_cast<float>(kit::char_count(text)) + 14.0f;
          // The upper bound is applied last and wins, so in a pane too short for both the label
          // stays below the pane's top edge.
          const float cy = std::max(std::min(g.y(*last_imbalance), g.bottom - 12.0f), top_k + 17.0f);
          f.dl->AddRectFilled(ImVec2(axis_right - w - 10.0f, cy - 10.0f), ImVec2(axis_right - 10.0f, cy + 10.0f),
                              col(*last_imbalance >= 0 ? upc : downc), 2.0f);
          draw_text_anchored(f.dl, 9.2f, axis_right - w / 2.0f - 10.0f, cy, IM_COL32(0, 0, 0, 255), text, 0.5f, 0.5f);
        }
        if (ob.show_scale_label) {
          const ImU32 c = col(kit::at_alpha({255, 255, 255, 255}, 190));
          // Values that would round to zero are replaced by 0, which avoids printing "-0.00".
          auto fmt2 = [](float x) { return fmt::format("{:.2f}", std::fabs(x) < 0.005f ? 0.0f : x); };
          draw_text_anchored(f.dl, 9.0f, axis_right - 6.0f, g.top + 4.0f, c, fmt2(g.vmax), 1.0f, 0.0f);
          draw_text_anchored(f.dl, 9.0f, axis_right - 6.0f, y0, c, "0.00", 1.0f, 0.5f);
          draw_text_anchored(f.dl, 9.0f, axis_right - 6.0f, g.bottom - 4.0f, c, fmt2(g.vmin), 1.0f, 1.0f);
        }
      } else if (const auto* l = std::get_if<O::Line>(&outs[i]->value)) {
        pane_line(f.dl, l->values, first, end, g, v, {w, colour});
        const float yc = g.y((g.vmin + g.vmax) * 0.5f);
        f.dl->AddLine(ImVec2(left, yc), ImVec2(axis_right, yc), col(kit::at_alpha({255, 255, 255, 255}, 20)), 0.5f);
      } else if (const auto* m = std::get_if<O::Macd>(&outs[i]->value)) {
        // The histogram goes first so that both lines stay visible over it. Its bars are not
        // clamped: if zero lies outside the range, the clip rectangle cuts them at the pane's
        // edge.
        const float hw = std::max(v.bar_spacing * 0.4f, 1.0f);
        const float y0 = g.y(0.0f);
        const ImU32 up = col(rgb_at(34, 197, 94, 80)), down = col(rgb_at(239, 68, 68, 80));
        for (std::uint64_t b = std::min<std::uint64_t>(first, m->hist.size());
             b < std::min<std::uint64_t>(end, m->hist.size()); ++b) {
          const float h = m->hist[b];
          if (std::isnan(h)) continue;
          const float x = bar_center_x(v, static_cast<double>(b), left);
          const float yh = g.y(h);
          f.dl->AddRectFilled(ImVec2(x - hw, std::min(yh, y0)), ImVec2(x + hw, std::max(yh, y0)), h >= 0 ? up : down);
        }
        pane_line(f.dl, m->macd, first, end, g, v, {w, colour});
        pane_line(f.dl, m->signal, first, end, g, v, {w2, rgb_at(255, 180, 60, 200)});
      } else if (const auto* p = std::get_if<O::Pair>(&outs[i]->value)) {
        pane_line(f.dl, p->first, first, end, g, v, {w, colour});
        pane_line(f.dl, p->second, first, end, g, v, {w2, rgb_at(255, 200, 60, 180)});
        // These levels do not widen the value range, so a line is clipped away while its level is
        // out of range.
        for (float level : {80.0f, 20.0f})
          f.dl->AddLine(ImVec2(left, g.y(level)), ImVec2(axis_right, g.y(level)),
                        col(kit::at_alpha({255, 255, 255, 255}, 25)), 0.5f);
      } else if (const auto* a = std::get_if<O::Adx>(&outs[i]->value)) {
        pane_line(f.dl, a->adx, first, end, g, v, {w, colour});
        pane_line(f.dl, a->plus_di, first, end, g, v, {w2, kit::Color{34, 197, 94, 255}});
        pane_line(f.dl, a->minus_di, first, end, g, v, {w2, kit::Color{239, 68, 68, 255}});
      }
      // Comes after the drawing branches because the imbalance legend needs the last value found
      // there.
      if (ss.show_legend) {
        f.dl->AddRectFilled(ImVec2(left + 6.0f, y_leg + 2.0f), ImVec2(left + 13.0f, y_leg + 9.0f), col(colour), 1.5f);
        const std::string text =
            imbalance
                ? ob_imbalance_legend(std::get<indicators::IndicatorKind::ObImbalance>(ind.params.value).percentile,
                                      last_imbalance, lang)
                : indicator_short_label(ind.params);
        draw_text_anchored(f.dl, 10.0f, left + 16.0f, y_leg, col(colour), text, 0.0f, 0.0f);
        y_leg += 13.0f;
      }
    }

    // 8-9. Crosshair value badge.
    const float mx = io.MousePos.x, my = io.MousePos.y;
    if (st.show_crosshair && pointer_known && mx >= left && mx <= axis_right && my >= g.top && my <= g.bottom) {
      const Stroke c{1.0f, kit::fade(f.theme.crosshair, 0.95f)};
      draw_dashed_hline(f.dl, left, axis_right, my, c);
      draw_dashed_vline(f.dl, mx, g.top, g.bottom, c);
      f.dl->AddRectFilled(ImVec2(axis_right - 76.0f, my - 9.0f), ImVec2(axis_right - 6.0f, my + 9.0f), col(f.theme.bg3),
                          2.0f);
      f.dl->AddRect(ImVec2(axis_right - 76.0f, my - 9.0f), ImVec2(axis_right - 6.0f, my + 9.0f), col(f.theme.border1),
                    2.0f);
      // The inverse of `PaneGeom::y`: with top 100, bottom 200 and a range of 0 to 50, a pointer
      // at 150 reads 25.
      const float value = g.vmin + std::clamp((g.bottom - my) / height, 0.0f, 1.0f) * (g.vmax - g.vmin);
      draw_text_anchored(f.dl, 9.6f, axis_right - 41.0f, my, col(f.theme.text0), format_indicator_value(value), 0.5f,
                         0.5f);
    }

    // 10. Value box of the hovered bar: the pane's first five indicators.
    if (st.show_crosshair && pointer_known && mx >= left && mx <= axis_right && my >= g.top && my <= g.bottom &&
        v.total > 0) {
      // Pointer distance in bars added to the viewport's position: position 100, 45 points from
      // the left and a spacing of 8 give 105.625, so bar 105.
      const double pos = renderer::viewport_position(v) + std::max(mx - left, 0.0f) / v.bar_spacing;
      // Negative positions are raised to 0 before the cast, since a negative double has no valid
      // unsigned value. The test for `v.total > 0` above keeps `total - 1` from wrapping.
      const auto idx = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(pos, 0.0)), v.total - 1);
      if (idx < f.series.size()) {
        std::vector<std::pair<std::vector<ValuePiece>, kit::Color>> rows;
        // The limit counts places in `inds`, so an imbalance indicator among the first five uses
        // up a place without giving a row.
        for (std::size_t i = 0; i < inds.size() && i < 5; ++i)
          if (outs[i] != nullptr)
            rows.emplace_back(value_box_row(indicator_short_label(inds[i]->params), *outs[i], idx),
                              kit::Color{inds[i]->color[0], inds[i]->color[1], inds[i]->color[2], 255});
        if (!rows.empty()) {
          ImFont* font = ImGui::GetFont();
          // Measured with the font and size used for drawing, because the pieces of a row are
          // placed one after another by these widths.
          auto text_w = [&](const std::string& t) { return font->CalcTextSizeA(9.2f, FLT_MAX, 0.0f, t.c_str()).x; };
          float widest = 0.0f;
          for (const auto& [pieces, c] : rows) {
            float w = 0.0f;
            for (const ValuePiece& pc : pieces) w += text_w(pc.text);
            widest = std::max(widest, w);
          }
          // 13 points per row plus 6 above and below: 3 rows give 51.
          const float bh = 13.0f * static_cast<float>(rows.size()) + 12.0f;
          const float bw = std::min(widest + 16.0f, axis_right - left - 12.0f);
          const float bx = left + 6.0f;
          // Sits under the legend, moved up if it would pass the pane's bottom. The top bound is
          // applied last, so a box too tall for the pane loses its lower rows to clipping.
          const float by = std::max(std::min(y_leg + 6.0f, g.bottom - bh - 6.0f), top_k + 9.0f);
          f.dl->AddRectFilled(ImVec2(bx, by), ImVec2(bx + bw, by + bh), col(f.theme.overlay_bg));
          f.dl->AddRect(ImVec2(bx, by), ImVec2(bx + bw, by + bh), col(f.theme.border0));
          for (std::size_t r = 0; r < rows.size(); ++r) {
            float x = left + 14.0f;
            for (const ValuePiece& pc : rows[r].first) {
              const kit::Color c = pc.colour == PieceColour::Indicator ? rows[r].second
                                   : pc.colour == PieceColour::Text0   ? f.theme.text0
                                   : pc.colour == PieceColour::Text1   ? f.theme.text1
                                   : pc.colour == PieceColour::Warning ? f.theme.warning
                                   : pc.colour == PieceColour::Bull    ? f.theme.bull
                                                                       : f.theme.bear;
              f.dl->AddText(font, 9.2f, ImVec2(x, by + 6.0f + 13.0f * static_cast<float>(r)), col(c), pc.text.c_str());
              x += text_w(pc.text);
            }
          }
        }
      }
    }

    // 11. Close button.
    const ImVec2 cmin(axis_right - 18.0f, top_k + 7.0f), cmax(axis_right - 2.0f, top_k + 23.0f);
    ImGui::SetCursorScreenPos(cmin);
    ImGui::PushID(static_cast<int>(f.chart_id));
    ImGui::PushID(static_cast<int>(pane.id));
    const bool clicked = ImGui::InvisibleButton("subpane_close", ImVec2(16.0f, 16.0f));
    // Painted before the icon, so the highlight lies behind the cross.
    if (ImGui::IsItemHovered()) f.dl->AddRectFilled(cmin, cmax, col(f.theme.bg3), 4.0f);
    ImGui::PopID();
    ImGui::PopID();
    ui::paint_icon(f.dl, ImVec2(cmin.x + 3.0f, cmin.y + 3.0f), ImVec2(cmax.x - 3.0f, cmax.y - 3.0f), ui::Icon::Close,
                   f.theme.text2);
    if (clicked) close_pane = pane.id;
    f.dl->PopClipRect();
    top_k = g.bottom;
  }
  if (close_pane) {
    // Removes all indicators assigned to the pane, hidden ones included, not just those drawn. The
    // panes are synced afterwards, so that step sees the list without them.
    std::erase_if(st.layout.indicators, [&](const state::ChartIndicator& i) { return i.pane_id == close_pane; });
    sync_indicator_panes(st.layout, st.pane_ui);
  }
}

}  // namespace korvane::chart
