#pragma once
// The settings row coming back over the realtime channel: mostly the echo of this program's
// own 5-second upload, sometimes another instance of the same user. Only each chart's drawings
// and the named workspace list are taken from it, each under a rule that makes an echo of the
// local state a no-op. GUI thread only.
#include "korvane-app/app/cloud_event.h"

namespace korvane::app {

struct App;

void apply_settings_echo(App& app, const kit::JsonValue& record);
void on_settings_changed(App& app, cloud_event::SettingsChanged& e);

}  // namespace korvane::app
