// Alert and mute queues: enabled channels routed once to existing alerts, then the queued
// alert and mute operations leave for the backend.
#include "korvane-app/app/alert_queues.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_alert_queues(App& app, FrameContext& frame) {
  retro_attach_alert_channels(app);
  drain_pending_alert_ops(app);
  drain_pending_mute_ops(app);
}

}  // namespace korvane::app
