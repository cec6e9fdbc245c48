// Queued cloud writes: queued cloud writes plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_cloud_writes(App&, FrameContext&) {}

}  // namespace korvane::app
