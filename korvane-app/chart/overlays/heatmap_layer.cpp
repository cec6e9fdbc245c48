/*
 * Draws the heatmap chart in the panel from a cached image that is remade only when its key no
 * longer matches. On a mismatch draw_heatmap_layer asks new_heatmap_batch which snapshots came and
 * went since the cached image; with an answer it updates that image, otherwise it reads the whole
 * window and rebuilds. The image is then queued for upload and stood in for by a placeholder
 * texture, and the price lines, candles and legend are drawn over it. ctx.heatmap_window has to be
 * set before this runs.
 */
#include "korvane-app/chart/overlays/heatmap_layer.h"

#include <fmt/format.h>
#include <imgui.h>

#include <bit>
#include <cmath>
#include <optional>

#include "korvane-app/chart/chart_gpu.h"
#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/overlays/heatmap_image.h"
#include "korvane-app/chart/overlays/heatmap_view.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {

namespace {

void paint_heatmap_status(PanelFrame& f, std::string_view text) {
  draw_centered_notice(f.dl, f.layout.plot, f.theme, text);
}

// Mid and last-price lines, candles over the image, the legend and its colour bar.
void draw_orderbook_heatmap(PanelFrame& f, const HeatmapImageCache& img) {
  const ChartStudies& ss = f.st.studies;
  const chart_types::HeatmapSettings& s = ss.heatmap_settings;
  const ChartViewport& v = f.st.viewport;
  const Rect& p = f.layout.plot;
  const float h = price_height(v);
  ImDrawList* dl = f.dl;
  auto y_of = [&](float price) { return price_to_y(v, price, p.top); };
  // Strict bounds leave out a line that falls exactly on an edge, and a NaN y fails both tests.
  auto inside = [&](float y) { return y > p.top && y < p.top + h; };
  if (s.show_mid_line && img.mid > 0.0f && inside(y_of(img.mid)))
    dl->AddLine(ImVec2(p.left, y_of(img.mid)), ImVec2(p.right, y_of(img.mid)), col(kit::Color{160, 160, 160, 90}),
                1.0f);
  if (s.show_last_price_line && !f.series.empty() && inside(y_of(f.series.close.back())))
    for (float x = p.left; x < p.right; x += 10.0f)
      dl->AddLine(ImVec2(x, y_of(f.series.close.back())),
                  ImVec2(std::min(x + 6.0f, p.right), y_of(f.series.close.back())), col(kit::Color{219, 180, 76, 180}),
                  1.0f);
  if (s.show_candle_overlay && !f.series.empty()) {
    const std::int64_t t0 = img.from, t1 = img.to, span = std::max<std::int64_t>(t1 - t0, 1);
    const std::int64_t d = std::max<std::int64_t>(market::timeframe_duration_ms(f.st.timeframe), 1);
    // Clamping pins times outside the window to the plot's edges. With a window of 1000 ms over
    // 500 pixels, a time 250 ms after t0 lands 125 pixels from the left.
    auto x_of = [&](std::int64_t t) {
      return p.left +
             static_cast<float>(std::clamp(static_cast<double>(t - t0) / static_cast<double>(span), 0.0, 1.0)) *
                 p.width();
    };
    const auto& tm = f.series.time;
    // The search starts one bar early because a bar opened before t0 can still reach into the
    // window: with t0 = 100000 and 60000 ms bars, the one opened at 60000 runs until 120000 and is
    // drawn from the left edge. It relies on ascending bar times.
    for (auto i = static_cast<std::size_t>(std::lower_bound(tm.begin(), tm.end(), t0 - d) - tm.begin());
         i < tm.size() && tm[i] <= t1; ++i) {
      const float x0 = x_of(tm[i]), x1 = x_of(tm[i] + d), xc = (x0 + x1) / 2.0f;
      // Half the body's width, so a body fills 64% of its bar: a bar 100 pixels wide gets 32 on
      // either side of xc. Bars cut by the window's edge are measured after the cut.
      const float hw = std::clamp(0.32f * std::fabs(x1 - x0), 1.0f, 40.0f);
      const kit::Color base = f.series.close[i] >= f.series.open[i] ? f.theme.candle_bull : f.theme.candle_bear;
      const ImU32 c = col(kit::at_alpha(kit::unmultiply(base), s.candle_alpha));
      dl->AddLine(ImVec2(xc, y_of(f.series.high[i])), ImVec2(xc, y_of(f.series.low[i])), c, 2.0f);
      const float top = std::min(y_of(f.series.open[i]), y_of(f.series.close[i]));
      // Y grows downwards, so top is the smaller value. The 2 pixel minimum keeps a bar whose open
      // equals its close visible.
      const float bottom = std::max({y_of(f.series.open[i]), y_of(f.series.close[i]), top + 2.0f});
      dl->AddRectFilled(ImVec2(xc - hw, top), ImVec2(xc + hw, bottom), c);
      dl->AddRect(ImVec2(xc - hw, top), ImVec2(xc + hw, bottom), col(kit::Color{196, 196, 196, 140}));
    }
  }
  const kit::Color legend = kit::at_alpha(kit::unmultiply(f.theme.text2), 190);
  // Right-aligned at the top: the chart's own legend takes the top-left corner.
  draw_text_anchored(dl, 10.0f, p.right - 6.0f, p.top + 4.0f, col(legend),
                     heatmap_legend_text(s, img.column_count, img.column_ms, img.to - img.from), 1.0f, 0.0f,
                     ui::find_font(ui::FontFamily::Monospace, 10.0f));
  if (p.left + 6.0f + 140.0f + 80.0f < p.right) {
    const float x0 = p.right - 6.0f - 140.0f, y0 = p.top + 18.0f;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t rgb = market::colormap_sample(s.colormap, (static_cast<float>(i) + 0.5f) / 64.0f);
      const kit::Color c =
          kit::at_alpha({static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                         static_cast<std::uint8_t>((rgb >> 16) & 0xFF), 255},
                        220);
      // The step is 140 / 64 pixels and each cell is half a pixel wider than that, so neighbours
      // overlap and no seams show between them.
      dl->AddRectFilled(ImVec2(x0 + 2.1875f * i, y0), ImVec2(x0 + 2.1875f * i + 2.6875f, y0 + 8.0f), col(c));
    }
    dl->AddRect(ImVec2(x0, y0), ImVec2(x0 + 140.0f, y0 + 8.0f), col(kit::Color{72, 80, 96, 160}), 0.0f, 0, 0.7f);
    const kit::Color small = kit::at_alpha(kit::unmultiply(f.theme.text2), 180);
    ImFont* mono = ui::find_font(ui::FontFamily::Monospace, 8.5f);
    draw_text_anchored(dl, 8.5f, x0, y0 + 9.0f, col(small), "low", 0.0f, 0.0f, mono);
    draw_text_anchored(dl, 8.5f, x0 + 140.0f, y0 + 9.0f, col(small), "high", 1.0f, 0.0f, mono);
  }
}

// What changed in the buffer since the image was made. `dropped` counts from the first held
// snapshot inside the new window, not from the oldest one held, because the update removes those
// before the window by itself.
struct HeatmapBatch {
  std::size_t dropped = 0;
  std::vector<market::HeatmapColumn> added;
};

// The snapshots after the last one the image holds, and how many of its oldest the buffer has
// dropped meanwhile (it drops its oldest as it takes new ones); nothing when that cannot be told
// from two short copies, and the image is made again.
std::optional<HeatmapBatch> new_heatmap_batch(const ChartPanelContext& ctx, const HeatmapImageState& st,
                                              const HeatmapWindow& w) {
  // The ones before the window's new start leave anyway.
  const std::size_t out = heatmap_sources_before(st, w.from_ms);
  // Nothing held is left in the window, so there is no snapshot to join the new ones to. This also
  // covers a state with no sources, for which back() below would be invalid.
  if (out >= st.sources.size()) return std::nullopt;
  // The read starts at the newest held snapshot itself: getting it back first shows that the
  // buffer still has it and that the rest of the list follows on from it.
  std::vector<market::HeatmapColumn> tail = ctx.heatmap_snapshots(st.sources.back().time, w.to_ms);
  if (tail.empty() || tail.front().time != st.sources.back().time) return std::nullopt;
  tail.erase(tail.begin());
  // Of the oldest ones the image keeps, out .. probe, those still in the buffer end the list.
  const std::size_t probe = out + std::min(tail.size(), st.sources.size() - 1 - out);
  const std::vector<market::HeatmapColumn> head = ctx.heatmap_snapshots(w.from_ms, st.sources[probe].time);
  // An empty list means that even the probe has left, and a longer one that the buffer has
  // snapshots the image lacks. The upper limit also keeps the unsigned subtraction below from
  // wrapping.
  if (head.empty() || head.size() > probe + 1 - out) return std::nullopt;
  const std::size_t dropped = probe + 1 - out - head.size();
  // The survivors must line up one to one with the held snapshots that follow the dropped ones.
  for (std::size_t i = 0; i < head.size(); ++i)
    if (head[i].time != st.sources[out + dropped + i].time) return std::nullopt;
  return HeatmapBatch{dropped, std::move(tail)};
}

}  // namespace

std::string heatmap_legend_text(const chart_types::HeatmapSettings& s, std::uint64_t columns, std::int64_t interval_ms,
                                std::int64_t window_ms) {
  // N columns have N - 1 gaps: 31 columns at 1000 ms span 30 s. The test for zero columns keeps
  // the unsigned subtraction from wrapping.
  const double span =
      std::max(static_cast<double>(interval_ms) * static_cast<double>(columns > 0 ? columns - 1 : 0) / 1000.0, 0.0);
  const std::string span_text = span < 60     ? fmt::format("{:.0f}s", span)
                                : span < 3600 ? fmt::format("{:.1f}m", span / 60.0)
                                              : fmt::format("{:.1f}h", span / 3600.0);
  std::string text = fmt::format("Heatmap  \u00B7  {}  \u00B7  {} columns  \u00B7  {} ms  \u00B7  span {}",
                                 market::heatmap_colormap_name(s.colormap), columns, interval_ms, span_text);
  const double window_s = static_cast<double>(window_ms) / 1000.0;
  // Both limits must be passed: for a 30 s span, a 60 s window gives no warning and a 61 s window
  // does.
  if (window_s > 2.0 * span && window_s > 60.0)
    text += s.auto_fit_to_buffer ? "  \u00B7  buffer filling \u2014 zoom in to see walls"
                                 : "  \u00B7  viewport >> buffer \u2014 enable Auto-fit or zoom in";
  return text;
}

void draw_heatmap_layer(PanelFrame& f) {
  if (!is_chart_type(f.st.chart_type, chart_types::ChartType::Heatmap)) return;
  ChartStudies& ss = f.st.studies;
  const ChartViewport& v = f.st.viewport;
  const Rect& p = f.layout.plot;
  const float h = price_height(v);
  // Written as negations so that a NaN size also ends here.
  if (!(h > 0.0f) || !(p.width() > 0.0f)) {
    paint_heatmap_status(f, "Order-book heatmap \u2014 chart viewport is collapsed");
    return;
  }
  if (!f.ctx.heatmap_snapshots || f.ctx.heatmap_revision == 0 || !f.ctx.heatmap_window) {
    paint_heatmap_status(f, "Order-book heatmap \u2014 waiting for depth stream\u2026");
    return;
  }
  const HeatmapWindow& w = *f.ctx.heatmap_window;
  const std::uint64_t hash = heatmap_settings_hash(ss.heatmap_settings);
  // Rounding to steps of 8 pixels spares a rebuild for small resizes: widths 1001 and 1003 both
  // give 1000, while 1005 gives 1008. In between, the quad stretches the image to the plot.
  const float width_key = 8.0f * std::round(p.width() / 8.0f);
  // The price bounds are compared by their bits, so a NaN bound equals itself and does not force a
  // new image every frame.
  auto same = [&](const HeatmapImageCache& c) {
    return c.image && c.revision == f.ctx.heatmap_revision &&
           std::bit_cast<std::uint32_t>(c.price_min) == std::bit_cast<std::uint32_t>(v.price_min) &&
           std::bit_cast<std::uint32_t>(c.price_max) == std::bit_cast<std::uint32_t>(v.price_max) &&
           c.width_key == width_key && c.from == w.from_ms && c.to == w.to_ms && c.settings_hash == hash;
  };
  if (!ss.heatmap_image || !same(*ss.heatmap_image)) {
    // Image and state are moved out, not copied: a reference left in the cache would make the
    // use_count test below see a second owner and discard the state each time.
    std::shared_ptr<renderer::HeatmapImage> old = ss.heatmap_image ? std::move(ss.heatmap_image->image) : nullptr;
    std::shared_ptr<HeatmapImageState> state = ss.heatmap_image ? std::move(ss.heatmap_image->state) : nullptr;
    ss.heatmap_image.reset();
    // A copied chart state shares the old one: each chart keeps its own.
    if (!state || state.use_count() > 1) state = std::make_shared<HeatmapImageState>();
    HeatmapImageInput in{w.from_ms,   w.to_ms,     std::max<std::int64_t>(w.column_ms, 1),
                         v.price_min, v.price_max, p.width()};
    std::optional<HeatmapBatch> batch;
    // The order matters: a batch is only looked for once the state accepts the new window and
    // settings, which heatmap_image_update requires.
    if (heatmap_image_accepts(*state, ss.heatmap_settings, in, old.get())) batch = new_heatmap_batch(f.ctx, *state, w);
    auto built = batch ? heatmap_image_update(*state, in, batch->dropped, batch->added, std::move(old))
                       : heatmap_image_rebuild(*state, f.ctx.heatmap_snapshots(w.from_ms, w.to_ms), ss.heatmap_settings,
                                               in, std::move(old));
    // The cache was reset above, so after a status the next frame finds no image and tries again
    // with a fresh state.
    if (auto* status = std::get_if<std::string>(&built)) {
      paint_heatmap_status(f, *status);
      return;
    }
    auto& b = std::get<HeatmapImageBuilt>(built);
    ss.heatmap_image = HeatmapImageCache{
        std::move(b.image), f.ctx.heatmap_revision, hash,  v.price_min,     v.price_max, width_key, w.from_ms, w.to_ms,
        b.column_ms,        b.column_count,         b.mid, std::move(state)};
  }
  // The image is queued on every frame that gets here, not only after a build. Without an upload
  // list the quad is left out too, but the lines, candles and legend are still drawn.
  if (f.ctx.heatmap_uploads != nullptr) {
    f.ctx.heatmap_uploads->push_back({ss.heatmap_image->image, f.chart_id});
    // The texture is uploaded after this frame's widgets: the quad names it by the chart, and
    // the upload puts the real texture in before anything is drawn.
    f.dl->AddImage(reinterpret_cast<ImTextureID>(ChartGpu::heatmap_texture_placeholder(f.chart_id)),
                   ImVec2(p.left, p.top), ImVec2(p.left + std::ceil(p.width()), p.top + h));
  }
  f.dl->PushClipRect(ImVec2(p.left, p.top), ImVec2(p.right, p.bottom), true);
  draw_orderbook_heatmap(f, *ss.heatmap_image);
  f.dl->PopClipRect();
}

}  // namespace korvane::chart
