#pragma once
// The registry's window bodies in the dock: each panel kind with a body is drawn through a
// panel context built here from the App; the App's market is handed out as a read-only view.
namespace korvane::app {

struct App;

// Fills the panel-body table from the registry (the chart keeps its own body).
void install_registry_panel_bodies(App& app);

}  // namespace korvane::app
