// Alert and mute queues: alert and mute operation queues plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_alert_queues(App&, FrameContext&) {}

}  // namespace korvane::app
