// Click-to-chart routing: click-to-chart routing plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_click_to_chart(App&, FrameContext&) {}

}  // namespace korvane::app
