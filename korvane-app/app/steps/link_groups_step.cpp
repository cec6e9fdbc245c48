// Link groups: nothing to rebuild per frame; members are kept by the linking module as panels
// join and leave a group, so this step only holds the place in the frame order.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_link_groups(App&, FrameContext&) {}

}  // namespace korvane::app
