#include "korvane-app/chart/overlays/heatmap_layer.h"

#include <imgui.h>

#include <bit>
#include <cmath>

#include "korvane-app/chart/overlays/heatmap_image.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {

namespace {

void paint_heatmap_status(PanelFrame& f, std::string_view text) {
  const Rect& p = f.layout.plot;
  draw_text_anchored(f.dl, 11.0f, (p.left + p.right) * 0.5f, (p.top + p.bottom) * 0.5f,
                     col(kit::at_alpha(f.theme.text2, 200)), text, 0.5f, 0.5f);
}

}  // namespace

void draw_heatmap_layer(PanelFrame& f) {
  if (f.st.chart_type != 9) return;
  ChartStudies& ss = f.st.studies;
  const ChartViewport& v = f.st.viewport;
  const Rect& p = f.layout.plot;
  const float h = price_height(v);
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
  const float width_key = 8.0f * std::round(p.width() / 8.0f);
  auto same = [&](const HeatmapImageCache& c) {
    return c.image && c.revision == f.ctx.heatmap_revision &&
           std::bit_cast<std::uint32_t>(c.price_min) == std::bit_cast<std::uint32_t>(v.price_min) &&
           std::bit_cast<std::uint32_t>(c.price_max) == std::bit_cast<std::uint32_t>(v.price_max) &&
           c.width_key == width_key && c.from == w.from_ms && c.to == w.to_ms && c.settings_hash == hash;
  };
  if (!ss.heatmap_image || !same(*ss.heatmap_image)) {
    std::vector<market::HeatmapColumn> snaps = f.ctx.heatmap_snapshots(w.from_ms, w.to_ms);
    std::shared_ptr<renderer::HeatmapImage> old = ss.heatmap_image ? std::move(ss.heatmap_image->image) : nullptr;
    ss.heatmap_image.reset();
    HeatmapImageInput in{w.from_ms, w.to_ms, std::max<std::int64_t>(w.column_ms, 1), v.price_min, v.price_max, p.width()};
    auto built = build_heatmap_image(snaps, ss.heatmap_settings, in, std::move(old));
    if (auto* status = std::get_if<std::string>(&built)) {
      paint_heatmap_status(f, *status);
      return;
    }
    auto& b = std::get<HeatmapImageBuilt>(built);
    ss.heatmap_image = HeatmapImageCache{std::move(b.image), f.ctx.heatmap_revision, hash, v.price_min, v.price_max,
                                         width_key, w.from_ms, w.to_ms, b.column_ms, b.column_count, b.mid};
  }
  if (f.ctx.heatmap_uploads != nullptr)
    f.ctx.heatmap_uploads->push_back({ss.heatmap_image->image, f.chart_id});
  if (f.ctx.renderer != nullptr)
    if (auto tex = f.ctx.renderer->heatmap_texture_of(f.chart_id))
      f.dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*tex)), ImVec2(p.left, p.top),
                     ImVec2(p.left + std::ceil(p.width()), p.top + h));
}

}  // namespace korvane::chart
