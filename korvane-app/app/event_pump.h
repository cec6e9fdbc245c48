#pragma once
// The background-event pump: drains the event channel once per frame, without waiting, and
// applies every event in arrival order. Events tagged with an older session are dropped.
#include <functional>

#include "korvane-app/app/cloud_event.h"

namespace korvane::app {

struct App;

// Applies one event of the current session. Kinds whose subsystem has no handler yet are
// logged and dropped.
void apply_cloud_event(App& app, CloudEventPayload&& payload);

void cloud_event_pump(App& app);

}  // namespace korvane::app
