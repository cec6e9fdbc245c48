#include "korvane-app/app/charts.h"

#include <vector>

namespace korvane::app {

std::size_t prune_stale_panel_entries(std::unordered_map<ChartId, ChartRenderTarget>& chart_textures,
                                      const std::unordered_set<ChartId>& live, const ReleaseRenderTarget& release) {
  std::vector<ChartId> stale;
  for (const auto& [id, target] : chart_textures)
    if (!live.contains(id)) stale.push_back(id);
  for (ChartId id : stale) {
    auto node = chart_textures.extract(id);
    if (node.empty()) continue;
    if (release) release(id, node.mapped());
  }
  return stale.size();
}

}  // namespace korvane::app
