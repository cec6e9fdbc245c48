// Chart notices, then history results, from the history fetch jobs.
#include "korvane-app/app/market_data/history.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_history_intake(App& app, FrameContext& frame) { drain_history_jobs(app, frame.now()); }

}  // namespace korvane::app
