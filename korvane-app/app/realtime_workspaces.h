#pragma once
// The named workspaces that another window of the same user saved, as they come back
// through the realtime channel with the settings row.
#include "korvane-app/app/cloud_event.h"

namespace korvane::app {

struct App;

// Takes the row's "workspaces" (else the one inside "panel_settings") as the named
// workspaces, unless this window has edited its own since they were loaded. A list that
// does not read, or that matches the current one by names and layouts held, changes nothing.
void apply_realtime_named_workspaces(App& app, const kit::JsonValue& row);
void on_settings_changed(App& app, cloud_event::SettingsChanged& e);

}  // namespace korvane::app
