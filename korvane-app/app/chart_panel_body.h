#pragma once
// The chart window's services over the App (its charts, caches, GPU hand-off, templates, link
// groups; the status line and full screen), and one chart tab drawn through its row as the dock
// draws it.
#include <cstdint>

namespace korvane::app {

struct App;

void draw_chart_tab(App& app, std::uint32_t chart_id);
// Fills the chart services the panel services point at.
void install_chart_panel_body(App& app);

}  // namespace korvane::app
