/*
 * Turns the bake and upload requests collected by the panels into textures, then points the
 * heatmap quads of the finished draw data at them. The first run_bakes() with work builds the
 * renderer; a failed build is not tried again, as installed() then stays false. Requests last one
 * frame, whether or not they could be served.
 */
#include "korvane-app/chart/chart_gpu.h"

#include <imgui.h>
#include <spdlog/logger.h>

#include "korvane-core/kit/log.h"

namespace korvane::chart {

void ChartGpu::install(std::shared_ptr<const kit::Clock> clock) {
  installed_ = true;
  clock_ = std::move(clock);
}

void ChartGpu::run_bakes(std::span<ImDrawData* const> frames) {
  if (installed() && !renderer_ && (!bakes_.empty() || !heatmap_uploads_.empty())) {
    if (auto r = renderer::ChartRenderer::create(clock_)) {
      renderer_ = std::move(*r);
    } else {
      failed_ = true;
      kit::logger("korvane_app::windows::chart_window")->error("chart renderer unavailable: {}", r.error());
    }
  }
  if (renderer_) {
    const renderer::ChartRenderer::BakeCounts done = renderer_->run_bakes(bakes_);
    counts_.reused += done.reused;
    counts_.rebuilt += done.rebuilt;
    for (const renderer::HeatmapPaintCallback& cb : heatmap_uploads_) renderer_->prepare_heatmap_texture(cb);
  }
  // Runs without a renderer too, since a placeholder left in the draw data would reach the GL
  // backend as a texture name. Uploads come first, so that new textures are found.
  if (!heatmap_uploads_.empty()) resolve_heatmap_textures(frames);
  bakes_.clear();
  heatmap_uploads_.clear();
}

void ChartGpu::resolve_heatmap_textures(std::span<ImDrawData* const> frames) const {
  for (ImDrawData* data : frames) {
    if (data == nullptr) continue;
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
        const auto id = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
        // The upper 32 bits must equal the tag; the lower 32 carry the chart id.
        if ((id & ~std::uintptr_t{0xFFFF'FFFF}) != kHeatmapPlaceholderTag) continue;
        const auto tex = renderer_ ? renderer_->heatmap_texture_of(static_cast<std::uint32_t>(id)) : std::nullopt;
        // Without a texture (no GL, an empty image) the quad is left out rather than drawn black.
        if (tex)
          cmd.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*tex));
        else
          cmd.ElemCount = 0;
      }
  }
}

void ChartGpu::prune(std::span<const std::uint32_t> existing_chart_ids) {
  if (renderer_) renderer_->prune_chart_gpu_states(existing_chart_ids);
}

}  // namespace korvane::chart
