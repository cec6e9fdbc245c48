// Floating windows: floating workspaces and panels plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_floating_windows(App&, FrameContext&) {}

}  // namespace korvane::app
