// Top menu bar: the top menu bar plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_menu_bar(App&, FrameContext&) {}

}  // namespace korvane::app
