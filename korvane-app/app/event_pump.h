#pragma once
// The background-event pump: drains the event channel once per frame, without waiting, and
// applies every event in arrival order. Events tagged with an older session are dropped.
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "korvane-app/app/cloud_event.h"

namespace korvane::app {

struct App;

// One row of the handler table: the event kind (its variant index), its name for log lines,
// and its handler (null: no subsystem takes it yet; the event is logged and dropped).
struct CloudEventRow {
  std::size_t kind;
  std::string_view name;
  void (*apply)(App& app, CloudEventPayload& payload);
};
std::span<const CloudEventRow> cloud_event_rows();

// Applies one event of the current session. Kinds whose subsystem has no handler yet are
// logged and dropped.
void apply_cloud_event(App& app, CloudEventPayload&& payload);

void cloud_event_pump(App& app);

}  // namespace korvane::app
