// Loading gate: the loading checklist and its gate plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_loading_gate(App&, FrameContext&) {}

}  // namespace korvane::app
