// Link groups: link groups plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_link_groups(App&, FrameContext&) {}

}  // namespace korvane::app
