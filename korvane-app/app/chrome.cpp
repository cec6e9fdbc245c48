/*
 * Takes a chart screenshot in two steps: the request only notes a chart id, and the later step
 * reads that chart's texture back and saves it. The split keeps the texture read out of the code
 * that draws the menus.
 */
#include "korvane-app/app/chrome.h"

#include <spdlog/spdlog.h>

#include "korvane-app/app/app.h"
#include "korvane-app/ui/screenshot.h"
#include "korvane-core/kit/log.h"
#include "korvane-renderer/bake.h"

namespace korvane::app {

void request_chart_screenshot(App& app) {
  // The active chart, else the first chart that has been drawn.
  std::optional<ChartId> chart = app.charts.active_chart ? app.charts.active_chart : app.workspaces.active_chart;
  // May be null; then no chart counts as drawn and the request ends with a log line.
  const renderer::ChartRenderer* r = app.charts.gpu.renderer();
  auto drawn = [&](ChartId id) { return r != nullptr && r->texture_of(id).has_value(); };
  if (!chart || !drawn(*chart)) {
    // A chart that is active but has no texture is given up for the first one in the map that has.
    chart.reset();
    for (const auto& [id, window] : app.charts.windows)
      if (drawn(id)) {
        chart = id;
        break;
      }
  }
  if (!chart) {
    kit::logger("korvane_app::screenshot::native")->info("Screenshot: no chart has been drawn yet");
    return;
  }
  app.chrome.screenshot_chart = *chart;
}

void take_chart_screenshot(App& app) {
  // Clears the request while reading it, so a failed attempt is not repeated every frame.
  const auto chart = std::exchange(app.chrome.screenshot_chart, std::nullopt);
  if (!chart) return;
  const renderer::ChartRenderer* r = app.charts.gpu.renderer();
  const auto texture = r != nullptr ? r->texture_of(*chart) : std::nullopt;
  if (!texture) return;
  auto image = ui::read_texture_rgba(*texture);
  if (!image) {
    kit::logger("korvane_app::screenshot::native")->error("Screenshot save failed: {}", image.error());
    return;
  }
  // Stays empty when the chart was closed since the request; the picture is still saved.
  std::string symbol;
  if (auto s = app.charts.windows.find(*chart); s != app.charts.windows.end()) symbol = s->second.view.symbol;
  ui::save_chart_screenshot(*image, symbol, ui::default_save_dialog());
}

}  // namespace korvane::app
