// The application's side of the chart GPU hand-off: the renderer (when the program has a GL
// context) and the bake requests that this frame's chart panels collect. The shell's
// before-render hook calls run_bakes(); the frame update calls prune() with the charts that
// still exist, which frees the textures of closed charts.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "korvane-renderer/bake.h"

namespace korvane::kit {
class Clock;
}

namespace korvane::chart {

class ChartGpu {
 public:
  // Builds the renderer; the GL context must be current. On failure the charts show no image.
  std::expected<void, std::string> install(std::shared_ptr<const kit::Clock> clock);
  bool installed() const { return renderer_ != nullptr; }

  // For the chart panel's context: both null without a renderer.
  const renderer::ChartRenderer* renderer() const { return renderer_.get(); }
  std::vector<renderer::ChartPaintCallback>* bakes() { return renderer_ ? &bakes_ : nullptr; }
  std::vector<renderer::HeatmapPaintCallback>* heatmap_uploads() { return renderer_ ? &heatmap_uploads_ : nullptr; }

  // After ImGui::Render, before drawing: bakes what changed, then forgets the requests.
  void run_bakes();
  void prune(std::span<const std::uint32_t> existing_chart_ids);

 private:
  std::unique_ptr<renderer::ChartRenderer> renderer_;
  std::vector<renderer::ChartPaintCallback> bakes_;
  std::vector<renderer::HeatmapPaintCallback> heatmap_uploads_;
};

}  // namespace korvane::chart
