#include "korvane-app/chart/chart_gpu.h"

#include <spdlog/logger.h>

#include "korvane-core/kit/log.h"

namespace korvane::chart {

void ChartGpu::install(std::shared_ptr<const kit::Clock> clock) {
  installed_ = true;
  clock_ = std::move(clock);
}

void ChartGpu::run_bakes() {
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
  bakes_.clear();
  heatmap_uploads_.clear();
}

void ChartGpu::prune(std::span<const std::uint32_t> existing_chart_ids) {
  if (renderer_) renderer_->prune_chart_gpu_states(existing_chart_ids);
}

}  // namespace korvane::chart
