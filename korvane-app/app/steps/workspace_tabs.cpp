// Workspace tab strip: the workspace tab strip plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_workspace_tabs(App&, FrameContext&) {}

}  // namespace korvane::app
