#include "korvane-app/app/chrome.h"

#include <spdlog/spdlog.h>

#include "korvane-app/app/app.h"
#include "korvane-app/ui/screenshot.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

void request_chart_screenshot(App& app) {
  // The active chart, else the first chart that has been drawn.
  std::optional<ChartId> chart = app.charts.active_chart ? app.charts.active_chart : app.workspaces.active_chart;
  if (!chart || !app.charts.chart_textures.contains(*chart)) {
    chart.reset();
    for (const auto& [id, target] : app.charts.chart_textures)
      if (!chart || id < *chart) chart = id;
  }
  if (!chart) {
    kit::logger("korvane_app::screenshot::native")->info("Screenshot: no chart has been drawn yet");
    return;
  }
  app.chrome.screenshot_chart = *chart;
}

void take_chart_screenshot(App& app) {
  const auto chart = std::exchange(app.chrome.screenshot_chart, std::nullopt);
  if (!chart) return;
  auto it = app.charts.chart_textures.find(*chart);
  if (it == app.charts.chart_textures.end()) return;
  const ChartRenderTarget& target = it->second;
  auto image = ui::read_texture_rgba(static_cast<std::uint32_t>(target.gui_texture_id), target.width, target.height);
  if (!image) {
    kit::logger("korvane_app::screenshot::native")->error("Screenshot save failed: {}", image.error());
    return;
  }
  std::string symbol;
  if (auto s = app.workspaces.chart_states.find(*chart); s != app.workspaces.chart_states.end()) symbol = s->second.symbol;
  ui::save_chart_screenshot(*image, symbol, ui::default_save_dialog());
}

}  // namespace korvane::app
