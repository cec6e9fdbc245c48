#pragma once
// The chart window's services over the App: its charts, caches, GPU hand-off, templates, link
// groups, the status line and full screen.

namespace korvane::app {

struct App;

// Fills the chart services the panel services point at.
void install_chart_services(App& app);

}  // namespace korvane::app
