#pragma once
// Wires the chart window to the App: fills its services (charts, caches, GPU hand-off,
// templates, link groups, the status line, full screen and the default order quantity).

namespace korvane::app {

struct App;

// Fills the chart services (windows/chart/chart_services.h) the panel services point at.
void wire_chart_window(App& app);

}  // namespace korvane::app
