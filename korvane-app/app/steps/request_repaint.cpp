// The terminal repaints continuously, even without input.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_request_repaint(App&, FrameContext& frame) { frame.request_repaint_after(std::chrono::milliseconds(8)); }

}  // namespace korvane::app
