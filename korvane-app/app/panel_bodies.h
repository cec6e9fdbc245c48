#pragma once
// What the registry's window bodies read: the services of the panel context, set up here from
// the App (its market handed out as a read-only view). The tab viewer draws each panel kind
// through its registry row.
namespace korvane::app {

struct App;

// Sets the panel services (clock, market view...) the windows read.
void install_registry_panel_bodies(App& app);

}  // namespace korvane::app
