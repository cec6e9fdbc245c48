// History fetch scheduling: history fetch scheduling plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_history_scheduling(App&, FrameContext&) {}

}  // namespace korvane::app
