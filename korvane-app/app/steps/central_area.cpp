// Central area: the dock area and the fullscreen panel plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_central_area(App&, FrameContext&) {}

}  // namespace korvane::app
