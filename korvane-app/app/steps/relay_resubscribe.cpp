// Relay resubscription: relay resubscription plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_relay_resubscribe(App&, FrameContext&) {}

}  // namespace korvane::app
