// Panel requests: panel send-to-monitor, close and pop-out requests plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_panel_requests(App&, FrameContext&) {}

}  // namespace korvane::app
