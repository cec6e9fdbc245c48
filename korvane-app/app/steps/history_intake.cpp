// Chart notices and history results: history result intake plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_history_intake(App&, FrameContext&) {}

}  // namespace korvane::app
