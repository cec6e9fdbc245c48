/*
 * Creates the starting charts, hooks their image baking into the render step and does the upkeep
 * at each frame start.
 */
#include "korvane-app/app/charts.h"

#include <vector>

namespace korvane::app {

live_market::ChartWindows default_chart_windows() {
  live_market::ChartWindows m;
  for (ChartId id = 1; id <= 4; ++id) m.emplace(id, chart::new_chart_window_state());
  return m;
}

void install_chart_gpu(ChartsState& charts, std::shared_ptr<const kit::Clock> clock) {
  // A repeated call changes nothing, so the first clock and hook stay.
  if (charts.gpu.installed()) return;
  charts.gpu.install(std::move(clock));
  // The hook refers to this state's GPU member, so the state must not move afterwards.
  charts.before_render = [&gpu = charts.gpu](shell::RenderContext& render) { gpu.run_bakes(render.draw_data); };
}

void chart_frame_start(ChartsState& charts, std::int64_t now_unix_ms, bool after_pause) {
  std::vector<std::uint32_t> ids;
  ids.reserve(charts.windows.size());
  for (auto& [id, w] : charts.windows) {
    ids.push_back(id);
    chart::stamp_drawings_edit(w, now_unix_ms);
    if (after_pause) {
      w.reload_requested = true;
      w.force_refetch = true;
      w.view.auto_scroll = true;
    }
  }
  // Runs after the loop, against the windows still open.
  std::erase_if(charts.caches, [&](const auto& e) { return !charts.windows.contains(e.first); });
  charts.gpu.prune(ids);
}

}  // namespace korvane::app
