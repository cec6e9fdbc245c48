// Relay subscription of unrouted charts: relay subscription of charts plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_relay_subscribe_charts(App&, FrameContext&) {}

}  // namespace korvane::app
