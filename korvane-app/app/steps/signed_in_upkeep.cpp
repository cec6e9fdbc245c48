// Signed-in upkeep: the periodic local save of the application state. The paper account,
// order sync, reconciles, realtime and presence plug in here.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_signed_in_upkeep(App&, FrameContext&) {}

}  // namespace korvane::app
