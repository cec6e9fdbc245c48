// Footprint history: footprint history loading plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_footprint_history(App&, FrameContext&) {}

}  // namespace korvane::app
