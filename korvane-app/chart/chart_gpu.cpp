#include "korvane-app/chart/chart_gpu.h"

#include <spdlog/logger.h>

#include "korvane-core/kit/log.h"

namespace korvane::chart {

std::expected<void, std::string> ChartGpu::install(std::shared_ptr<const kit::Clock> clock) {
  auto r = renderer::ChartRenderer::create(std::move(clock));
  if (!r) {
    kit::logger("korvane_app::windows::chart_window")->error("chart renderer unavailable: {}", r.error());
    return std::unexpected(r.error());
  }
  renderer_ = std::move(*r);
  return {};
}

void ChartGpu::run_bakes() {
  if (renderer_) {
    renderer_->run_bakes(bakes_);
    for (const renderer::HeatmapPaintCallback& cb : heatmap_uploads_) renderer_->prepare_heatmap_texture(cb);
  }
  bakes_.clear();
  heatmap_uploads_.clear();
}

void ChartGpu::prune(std::span<const std::uint32_t> existing_chart_ids) {
  if (renderer_) renderer_->prune_chart_gpu_states(existing_chart_ids);
}

}  // namespace korvane::chart
