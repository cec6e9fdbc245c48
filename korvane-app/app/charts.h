#pragma once
// Charts: the render targets the chart panel paints into, and how the frame start gives
// back the targets of closed charts.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "korvane-app/app/market_data/chart_window.h"
#include "korvane-app/app/task_messages.h"

namespace korvane::shell {
struct RenderContext;
}

namespace korvane::app {

// The chart's offscreen image as the GUI renderer knows it. The renderer owns the GPU
// objects behind `gpu`; the App only keeps and releases the handle.
struct ChartRenderTarget {
  std::uint64_t gui_texture_id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<void> gpu;
};

// Filled by the renderer: forgets a texture registration in the GUI renderer. Called once
// for every released target, before its handles are dropped.
using ReleaseRenderTarget = std::function<void(ChartId, ChartRenderTarget&)>;

struct ChartsState {
  // Every open chart window's data state, by chart id.
  ChartWindows windows;
  // Link group number to its member charts this frame, rebuilt every frame.
  std::map<std::uint8_t, std::vector<ChartId>> link_groups;
  std::unordered_map<ChartId, ChartRenderTarget> chart_textures;
  ReleaseRenderTarget release_render_target;
  // Filled by the renderer: runs the frame's chart bakes after every GUI frame is rendered
  // and before anything is drawn, so no GL call happens inside widget code.
  std::function<void(shell::RenderContext&)> before_render;
  std::optional<ChartId> active_chart;
};

// Releases the targets of charts that are not in `live` (every target when it is empty).
// Returns how many were released.
std::size_t prune_stale_panel_entries(std::unordered_map<ChartId, ChartRenderTarget>& chart_textures,
                                      const std::unordered_set<ChartId>& live, const ReleaseRenderTarget& release);

}  // namespace korvane::app
