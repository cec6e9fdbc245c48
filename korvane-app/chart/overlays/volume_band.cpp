/*
 * Lays out and paints the volume bars along the bottom of the price pane, and handles the strip
 * that resizes them. volume_band_divider settles the height, applying any drag to the stored
 * value, and draw_volume_band_layer paints with the height it is given. Bars are placed either by
 * index, following the candle viewport, or by time, following the window of the heatmap image. In
 * both layouts the heights are relative to the largest volume in view, so they rescale as the
 * chart scrolls.
 */
#include "korvane-app/chart/overlays/volume_band.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {

// A pane 600 high allows 30 to 228. At 50 high the upper limit is 19, below the usual minimum, so
// both limits become 19 and the band cannot be resized. Zero, negative and NaN heights give no
// band.
std::optional<BandLimits> volume_band_limits(float h) {
  if (!(h > 0.0f)) return std::nullopt;
  const float upper = std::max(std::min({0.38f * h, 300.0f, h}), 0.0f);
  if (upper <= 0.0f) return std::nullopt;
  return BandLimits{std::min(std::clamp(h, 24.0f, 30.0f), upper), upper};
}

float volume_band_height(float h, bool show_volume, float stored) {
  if (!show_volume) return 0.0f;
  auto lim = volume_band_limits(h);
  if (!lim) return 0.0f;
  // A stored value that is not a number takes the smallest band.
  const float height = std::isnan(stored) ? lim->lower : std::clamp(stored, lim->lower, lim->upper);
  return height > 0.0f ? height : 0.0f;
}

// Dragging up gives a negative dy and enlarges the band: 100 with dy = -10 becomes 110, within the
// limits.
float volume_band_drag(float stored, float dy, BandLimits limits) {
  const float from = std::isnan(stored) ? limits.lower : stored;
  return std::clamp(from - dy, limits.lower, limits.upper);
}

// From a spacing of 6 up, bars leave gaps: 10 gives 7.2 wide, a half width of 3.6. Below that they
// fill the slot, so 4 gives 4 wide, and never get thinner than one pixel.
VolumeBarStyle volume_bar_style(float s) {
  VolumeBarStyle st;
  st.half_width =
      s >= 6.0f ? 0.5f * std::min(18.0f, std::max(1.5f, 0.72f * s)) : 0.5f * std::min(6.0f, std::max(1.0f, s));
  st.opacity = s > 10.0f ? 1.0f : s >= 5.0f ? 0.9f : 0.78f;
  return st;
}

std::vector<VolumeBar> volume_band_bars(Rect plot, const market::CandleSeries& s, const ChartViewport& v,
                                        float band_h) {
  std::vector<VolumeBar> out;
  if (!(band_h > 0.0f) || s.empty()) return out;
  const std::uint64_t n = s.size();
  const std::uint64_t first = std::min<std::uint64_t>(v.first_index, n);
  const std::uint64_t end = renderer::visible_end(v, n);
  float m = 0.0f;
  for (std::uint64_t i = first; i < end; ++i)
    if (!std::isnan(s.volume[i])) m = std::max(m, s.volume[i]);
  if (!(m > 0.0f)) return out;
  const VolumeBarStyle style = volume_bar_style(v.bar_spacing);
  const double pos = renderer::viewport_position(v);
  for (std::uint64_t i = first; i < end; ++i) {
    const float vol = s.volume[i];
    if (!(vol > 0.0f)) continue;
    // The offset from the viewport position is taken in double and narrowed only afterwards,
    // because a float cannot hold large bar indices exactly and the bars would jitter.
    const float x = plot.left + static_cast<float>((static_cast<double>(i) - pos + 0.5) * v.bar_spacing);
    if (x + style.half_width < plot.left || x - style.half_width > plot.right) continue;
    // Any traded volume shows at least one pixel, however small it is beside the largest.
    const float h = std::max(1.0f, std::min(1.0f, vol / m) * band_h);
    out.push_back({std::max(x - style.half_width, plot.left), std::min(x + style.half_width, plot.right),
                   plot.bottom - h, plot.bottom, s.close[i] >= s.open[i]});
  }
  return out;
}

std::vector<VolumeBar> heatmap_volume_bars(Rect plot, const market::CandleSeries& s, std::int64_t bar_ms,
                                           std::int64_t from, std::int64_t to, float band_h) {
  std::vector<VolumeBar> out;
  if (!(band_h > 0.0f) || s.empty()) return out;
  const std::int64_t d = std::max<std::int64_t>(bar_ms, 1);
  const double span = static_cast<double>(std::max<std::int64_t>(to - from, 1));
  // The search begins one bar length before the window, since a bar that opened earlier may still
  // run into it: with d = 60,000 and from = 100,000, opens from 40,000 on qualify. The lookup
  // relies on times in ascending order.
  auto first = std::lower_bound(s.time.begin(), s.time.end(), from - d);
  const auto a = static_cast<std::size_t>(first - s.time.begin());
  const auto b = static_cast<std::size_t>(std::upper_bound(s.time.begin(), s.time.end(), to) - s.time.begin());
  float m = 0.0f;
  for (std::size_t i = a; i < b; ++i)
    if (s.time[i] + d >= from && !std::isnan(s.volume[i])) m = std::max(m, s.volume[i]);
  if (!(m > 0.0f)) return out;
  auto x_of = [&](std::int64_t t) {
    // Times outside the window are pinned to its edges, so a bar cut by the edge is narrowed and
    // centred on the part that shows.
    return plot.left + static_cast<float>(std::clamp(static_cast<double>(t - from) / span, 0.0, 1.0)) * plot.width();
  };
  for (std::size_t i = a; i < b; ++i) {
    const float vol = s.volume[i];
    if (s.time[i] + d < from || !(vol > 0.0f)) continue;
    const float x0 = x_of(s.time[i]), x1 = x_of(s.time[i] + d), xc = (x0 + x1) / 2.0f;
    const float hw = 0.5f * std::clamp(0.68f * (x1 - x0), 1.0f, 18.0f);
    const float h = std::max(1.0f, std::min(1.0f, vol / m) * band_h);
    out.push_back({std::max(xc - hw, plot.left), std::min(xc + hw, plot.right), plot.bottom - h, plot.bottom,
                   s.close[i] >= s.open[i]});
  }
  return out;
}

namespace {

void paint_band(ImDrawList* dl, Rect plot, std::span<const VolumeBar> bars, float band_h, const ui::ThemeColors& theme,
                kit::Color bull_c, kit::Color bear_c) {
  // The band shows only where the visible bars traded something.
  if (bars.empty()) return;
  const float top = plot.bottom - band_h;
  dl->AddRectFilled(ImVec2(plot.left, top), ImVec2(plot.right, plot.bottom), col(theme.volume_bg));
  dl->AddLine(ImVec2(plot.left, top), ImVec2(plot.right, top), col(theme.grid), 1.0f);
  const ImU32 bull = col(bull_c), bear = col(bear_c);
  for (const VolumeBar& b : bars) dl->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), b.bull ? bull : bear);
}

// Red, green and blue times k in linear light, alpha kept.
kit::Color dim_rgb(kit::Color c, float k) {
  kit::Color f = kit::fade(c, k);
  f.a = c.a;
  return f;
}

}  // namespace

void draw_volume_band(ImDrawList* dl, Rect plot, const market::CandleSeries& s, const ChartViewport& v, float band_h,
                      const ui::ThemeColors& theme) {
  const float w = volume_bar_style(v.bar_spacing).opacity;
  paint_band(dl, plot, volume_band_bars(plot, s, v, band_h), band_h, theme, kit::fade(theme.volume_bull, w),
             kit::fade(theme.volume_bear, w));
}

float volume_band_divider(PanelFrame& f) {
  const Rect& p = f.layout.plot;
  const float h = p.height();
  float band = volume_band_height(h, f.layout.volume_on, f.st.vol_pane_h);
  auto lim = volume_band_limits(h);
  if (band <= 0.0f || !lim) return 0.0f;
  // The grab strip is 5 pixels high and starts 2 above the band's top edge, so it can be caught
  // from either side.
  ImGui::SetCursorScreenPos(ImVec2(p.left, p.bottom - band - 2.0f));
  ImGui::PushID(static_cast<int>(f.chart_id));
  ImGui::InvisibleButton("chart_volume_overlay_divider", ImVec2(std::max(p.width(), 1.0f), 5.0f));
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  // The frame of the press itself is left out, so mouse movement made before the strip was held
  // does not resize the band.
  if (ImGui::IsItemActive() && !ImGui::IsItemActivated()) {
    f.st.vol_pane_h = volume_band_drag(f.st.vol_pane_h, ImGui::GetIO().MouseDelta.y, *lim);
    // Recomputed at once, so the band drawn this frame already has the dragged height.
    band = volume_band_height(h, true, f.st.vol_pane_h);
  }
  ImGui::PopID();
  return band;
}

void draw_volume_band_layer(PanelFrame& f, float band_h) {
  const Rect& p = f.layout.plot;
  f.dl->PushClipRect(ImVec2(p.left, p.top), ImVec2(p.right, p.bottom), true);
  if (band_h > 0.0f) {
    // A heatmap chart that has no image yet falls through to the layout by bar index.
    if (is_chart_type(f.st.chart_type, chart_types::ChartType::Heatmap) && f.st.studies.heatmap_image) {
      // Heatmap charts with depth data: bars placed by time under the image's window.
      const HeatmapImageCache& img = *f.st.studies.heatmap_image;
      paint_band(
          f.dl, p,
          heatmap_volume_bars(p, f.series, market::timeframe_duration_ms(f.st.timeframe), img.from, img.to, band_h),
          band_h, f.theme, dim_rgb(f.theme.volume_bull, 0.9f), dim_rgb(f.theme.volume_bear, 0.9f));
    } else {
      draw_volume_band(f.dl, p, f.series, f.st.viewport, band_h, f.theme);
    }
  }
  if (p.width() > 106.75f && p.height() > 84.0f)
    ui::paint_wordmark(f.dl, p.left + 14.0f, p.bottom - 52.0f, 18.0f, f.theme.text0, 0.18f);
  f.dl->PopClipRect();
}

}  // namespace korvane::chart
