#pragma once
// The alert list and fire history as the background reports them: the loads after sign-in and
// the realtime changes of the user's alerts and fires. A fire is applied once, and a fire the
// client's own evaluator already announced is not announced again.
#include "korvane-app/app/cloud_event.h"

namespace korvane::app {

struct App;

inline constexpr std::chrono::seconds kLocalFireEchoWindow{10};

void on_alerts_loaded(App& app, cloud_event::AlertsLoaded& e);
void on_alert_changed(App& app, cloud_event::AlertChanged& e);
void on_alert_deleted(App& app, cloud_event::AlertDeleted& e);
void on_alert_fires_loaded(App& app, cloud_event::AlertFiresLoaded& e);
void on_alert_fire_inserted(App& app, cloud_event::AlertFireInserted& e);

}  // namespace korvane::app
