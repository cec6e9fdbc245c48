#pragma once
// The tab viewer's Chart body: builds the chart panel's context from the App (theme, clock,
// display series, GPU hand-off, link groups) and draws the chart. The panel itself never sees
// the App.
#include <cstdint>

namespace korvane::app {

struct App;

void draw_chart_tab(App& app, std::uint32_t chart_id);
// Fills the Chart entry of the panel-body table.
void install_chart_panel_body(App& app);

}  // namespace korvane::app
