/*
 * Draws the visible indicators that share the price pane, repainting one only when something its
 * lines depend on has changed. For each indicator, draw_price_indicators gets the computed output,
 * hashes it with the view into a key, and calls paint_price_indicator if the key differs from the
 * stored one. The resulting screen-space lines stay in ChartStudies and go to the draw list every
 * frame.
 */
#include "korvane-app/chart/overlays/price_indicators.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/panes.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-core/kit/siphash.h"

namespace korvane::chart {

namespace {

// A stroke as painted lines: the glow copy first (for strokes above 0.35), then the line.
void push_stroke(std::vector<PaintedLine>& out, std::vector<float> xy, float width, kit::Color c) {
  // Four floats make two points, the least a line needs.
  if (xy.size() < 4) return;
  // The glow has to be pushed first: it lies under the line, and it copies xy, which the next push
  // moves away.
  if (auto g = glow_for(width)) out.push_back({xy, g->width, kit::at_alpha(c, g->alpha)});
  out.push_back({std::move(xy), width, c});
}

// Paints the visible part of one value series, cut at the viewport's total. Each unbroken run
// becomes its own stroke, so no line bridges two runs.
void push_runs(std::vector<PaintedLine>& out, std::span<const float> values, const PricePaintInput& in, float width,
               kit::Color c) {
  const ChartViewport& v = *in.v;
  const std::uint64_t end = std::min<std::uint64_t>(renderer::visible_end(v, UINT64_MAX), v.total);
  for (const auto& run :
       indicator_polyline_runs(values, in.times, v, in.plot.left, in.plot.top, v.first_index, end, in.gap_ms)) {
    std::vector<float> xy;
    xy.reserve(run.size() * 2);
    for (const Point& p : run) {
      xy.push_back(p.x);
      xy.push_back(p.y);
    }
    push_stroke(out, std::move(xy), width, c);
  }
}

// std::clamp would let NaN through, so a NaN width becomes the thinnest line instead.
float clamp_w(float w, float hi) { return std::isnan(w) ? 0.02f : std::clamp(w, 0.02f, hi); }

}  // namespace

std::vector<PaintedLine> paint_price_indicator(const indicators::IndicatorOutput& out, const PricePaintInput& in) {
  using O = indicators::IndicatorOutput;
  std::vector<PaintedLine> lines;
  const float w = clamp_w(in.line_width, 6.0f);
  const kit::Color full{in.color[0], in.color[1], in.color[2], 255};
  const kit::Color band = kit::at_alpha(full, 120);
  if (const auto* l = std::get_if<O::Line>(&out.value)) {
    push_runs(lines, l->values, in, w, full);
  } else if (const auto* b = std::get_if<O::Bands>(&out.value)) {
    const float wb = clamp_w(0.78f * w, 6.4f);
    push_runs(lines, b->upper, in, wb, band);
    push_runs(lines, b->middle, in, w, full);
    push_runs(lines, b->lower, in, wb, band);
  } else if (const auto* k = std::get_if<O::Ichimoku>(&out.value)) {
    const float w2 = clamp_w(0.72f * w, 6.4f);
    push_runs(lines, k->tenkan, in, w, kit::Color{197, 89, 89, 200});
    push_runs(lines, k->kijun, in, w, kit::Color{89, 89, 197, 200});
    push_runs(lines, k->senkou_a, in, w2, kit::Color{48, 103, 48, 60});
    push_runs(lines, k->senkou_b, in, w2, kit::Color{103, 48, 48, 60});
    push_runs(lines, k->chikou, in, w2, band);
  } else if (const auto* s = std::get_if<O::SuperTrend>(&out.value)) {
    const ChartViewport& v = *in.v;
    const float sw = clamp_w(1.15f * w, 6.4f);
    const std::uint64_t end = std::min<std::uint64_t>(renderer::visible_end(v, UINT64_MAX), s->line.size());
    // Draws each pair of neighbouring bars as a separate segment, because the colour can change at
    // any bar. Starting one past first_index guarantees a previous point.
    for (std::uint64_t i = v.first_index + 1; i < end; ++i) {
      if (std::isnan(s->line[i]) || std::isnan(s->line[i - 1])) continue;
      // Bars further apart in time than gap_ms are left unconnected, as is a segment with NaN at
      // either end.
      if (i < in.times.size() && in.times[i] - in.times[i - 1] > in.gap_ms) continue;
      // A direction of 0 or NaN counts as down; a bar with no direction entry counts as up.
      const bool down = i < s->direction.size() && !(s->direction[i] > 0.0f);
      const kit::Color c = down ? kit::Color{239, 68, 68, 255} : kit::Color{34, 197, 94, 255};
      push_stroke(
          lines,
          {bar_center_x(v, static_cast<double>(i - 1), in.plot.left), price_to_y(v, s->line[i - 1], in.plot.top),
           bar_center_x(v, static_cast<double>(i), in.plot.left), price_to_y(v, s->line[i], in.plot.top)},
          sw, c);
    }
  }
  // Macd, two-line, pivot and ADX outputs belong in a sub-pane: nothing on the price pane.
  return lines;
}

// Must cover everything paint_price_indicator reads. An input left out here would let old lines
// stay on screen after it changes.
std::uint64_t price_indicator_paint_key(std::uint64_t change_count, std::uint64_t spec_hash, const PricePaintInput& in,
                                        std::int64_t last_bar_time) {
  const ChartViewport& v = *in.v;
  kit::SipHasher13 h;
  h.write_u64(change_count);
  h.write_u64(spec_hash);
  h.write_u64(v.first_index);
  h.write_u64(v.visible_count);
  h.write_u64(v.total);
  for (float x : {v.bar_spacing, v.price_min, v.price_max, v.width, v.height, v.volume_fraction}) h.write_f32(x);
  h.write_bool(v.volume_overlay);
  h.write_f64(renderer::viewport_position(v));
  for (float x : {in.plot.left, in.plot.top, in.plot.width(), in.plot.height()}) h.write_f32(x);
  h.write_len(3);
  for (std::uint8_t c : in.color) h.write_u8(c);
  h.write_f32(in.line_width);
  h.write_u64(static_cast<std::uint64_t>(in.gap_ms));
  h.write_u64(static_cast<std::uint64_t>(last_bar_time));
  const std::uint64_t key = h.finish();
  // 0 is the key of an entry that was never painted, so a hash of 0 becomes 1 to avoid matching
  // it.
  return key == 0 ? 1 : key;
}

void add_painted_lines(ImDrawList* dl, std::span<const PaintedLine> lines) {
  // Keeps its capacity between calls, so repeated frames rarely allocate.
  thread_local std::vector<ImVec2> pts;
  for (const PaintedLine& l : lines) {
    pts.clear();
    for (std::size_t i = 0; i + 1 < l.xy.size(); i += 2) pts.emplace_back(l.xy[i], l.xy[i + 1]);
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), kit::to_imu32(l.color), 0, l.width);
  }
}

void draw_price_indicators(PanelFrame& f) {
  ChartStudies& ss = f.st.studies;
  std::vector<const state::ChartIndicator*> selected;
  for (const state::ChartIndicator& ind : f.st.layout.indicators)
    if (ind.visible && !ind.in_pane) selected.push_back(&ind);
  // Indicators that were hidden, removed or moved to their own pane lose their painted lines. When
  // one returns it gets a new entry with key 0 and is painted afresh.
  std::erase_if(ss.indicator_paint_cache, [&](const auto& e) {
    return std::none_of(selected.begin(), selected.end(), [&](auto* s) { return s->id == e.first; });
  });
  const auto started = std::chrono::steady_clock::now();
  const ChartViewport& v = f.st.viewport;
  const Rect& p = f.layout.plot;
  PricePaintInput in;
  in.v = &v;
  in.plot = p;
  in.times = f.series.time;
  in.gap_ms = line_gap_limit_ms(f.st.timeframe);
  const std::int64_t last_time = f.series.empty() ? 0 : f.series.time.back();
  // Lines are cut at the bottom of the price area, which can end above the plot's bottom. The last
  // argument intersects this with the clip already in force.
  f.dl->PushClipRect(ImVec2(p.left, p.top), ImVec2(p.right, p.top + price_height(v)), true);
  for (const state::ChartIndicator* ind : selected) {
    indicators::IndicatorCacheSlot& slot = ss.indicator_outputs[ind->id];
    // Comes before the key is built, because the key reads slot.spec_hash from the slot handed
    // over here.
    const indicators::IndicatorOutput& out = indicators::indicator_cache_get(f.series, ind->params, slot);
    in.color = ind->color;
    in.line_width = ind->line_width;
    const std::uint64_t key = price_indicator_paint_key(f.series.change_count, slot.spec_hash, in, last_time);
    IndicatorPaintEntry& entry = ss.indicator_paint_cache[ind->id];
    if (entry.key != key) {
      entry.lines = paint_price_indicator(out, in);
      entry.key = key;
    }
    add_painted_lines(f.dl, entry.lines);
  }
  f.dl->PopClipRect();
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  // Added in 64 bits and then capped, so the counter stops at its maximum instead of wrapping to a
  // small number.
  const std::uint64_t sum =
      std::uint64_t{ss.price_indicator_us} + static_cast<std::uint64_t>(std::max<long long>(us, 0));
  ss.price_indicator_us = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
}

}  // namespace korvane::chart
