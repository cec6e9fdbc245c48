#pragma once
// Charts: the live state of every chart window (by chart id), their display-series caches,
// the GPU side that bakes their images, and the active chart.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "korvane-app/app/task_messages.h"
#include "korvane-app/chart/chart_gpu.h"
#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/display_series.h"
#include "korvane-app/chart/settings/chart_templates.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-app/market/chart_window.h"
#include "korvane-app/windows/chart/chart_services.h"

namespace korvane::shell {
struct RenderContext;
}

namespace korvane::app {

using windows::ChartCaches;

// New charts under ids 1 to 4, as at start-up and after a reset.
live_market::ChartWindows default_chart_windows();

struct ChartsState {
  live_market::ChartWindows windows = default_chart_windows();
  // Per chart; entries of closed charts are dropped at frame start.
  std::map<ChartId, ChartCaches> caches;
  chart::AssetClassPrefsMap asset_prefs;
  // The renderer and the frame's bake requests; without a GL context it stays uninstalled
  // and the charts show background and watermark only.
  chart::ChartGpu gpu;
  // Run by the shell after every GUI frame is rendered and before anything is drawn, so no
  // GL call happens inside widget code.
  std::function<void(shell::RenderContext&)> before_render;
  std::optional<ChartId> active_chart;
  // The user's chart templates and the backend writes they still owe.
  chart::settings::ChartTemplateStore templates;
  bool templates_loaded = false;  // the backend's list arrived
};

// With a GL context: hooks the charts' bakes before drawing (the first bake builds the renderer).
void install_chart_gpu(ChartsState& charts, std::shared_ptr<const kit::Clock> clock);

// Frame start's chart upkeep: drop the caches and render targets of closed charts, stamp edited
// drawings, and after a long pause ask every chart to reload.
void chart_frame_start(ChartsState& charts, std::int64_t now_unix_ms, bool after_pause);

}  // namespace korvane::app
