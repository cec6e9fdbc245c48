// The application's side of the chart GPU hand-off: the renderer (when the program has a GL
// context) and the bake requests that this frame's chart panels collect. The shell's
// before-render hook calls run_bakes(); the frame update calls prune() with the charts that
// still exist, which frees the textures of closed charts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "korvane-renderer/bake.h"

struct ImDrawData;

namespace korvane::kit {
class Clock;
}

namespace korvane::chart {

class ChartGpu {
 public:
  // Readies the charts' GPU side. The renderer (its programs compiled) is built by the first
  // run_bakes() that has work, with the GL context current: a start whose first frame shows no
  // chart, the sign-in screen, is not kept waiting for it. Should the build fail, the charts
  // show no image and ask for no more bakes.
  void install(std::shared_ptr<const kit::Clock> clock);
  bool installed() const { return installed_ && !failed_; }

  // For the chart panel's context. The renderer is null until the first bake built it; the
  // request lists are null when there is no GPU side.
  const renderer::ChartRenderer* renderer() const { return renderer_.get(); }
  std::vector<renderer::ChartPaintCallback>* bakes() { return installed() ? &bakes_ : nullptr; }
  std::vector<renderer::HeatmapPaintCallback>* heatmap_uploads() { return installed() ? &heatmap_uploads_ : nullptr; }

  // The texture a chart's heatmap image is drawn with, named before it exists: run_bakes puts
  // the uploaded texture in its place, so an image shows in the frame that brought it. Real GL
  // names are 32-bit and cannot take this form.
  static std::uintptr_t heatmap_texture_placeholder(std::uint32_t chart_id) {
    return kHeatmapPlaceholderTag | chart_id;
  }

  // After ImGui::Render, before drawing: bakes what changed, uploads the heatmap images, puts
  // their textures into the frame's draw data, then forgets the requests.
  void run_bakes(std::span<ImDrawData* const> frames = {});
  // The charts whose baked image was reused and those baked again since the last take.
  renderer::ChartRenderer::BakeCounts take_bake_counts() { return std::exchange(counts_, {}); }
  void prune(std::span<const std::uint32_t> existing_chart_ids);

 private:
  static constexpr std::uintptr_t kHeatmapPlaceholderTag = std::uintptr_t{1} << 40;
  void resolve_heatmap_textures(std::span<ImDrawData* const> frames) const;

  bool installed_ = false;
  bool failed_ = false;
  std::shared_ptr<const kit::Clock> clock_;
  std::unique_ptr<renderer::ChartRenderer> renderer_;
  std::vector<renderer::ChartPaintCallback> bakes_;
  std::vector<renderer::HeatmapPaintCallback> heatmap_uploads_;
  renderer::ChartRenderer::BakeCounts counts_;
};

}  // namespace korvane::chart
