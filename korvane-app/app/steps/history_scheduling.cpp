// History fetch scheduling.
#include "korvane-app/app/market_data/history.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_history_scheduling(App& app, FrameContext& frame) { schedule_history_fetches(app, frame.now()); }

}  // namespace korvane::app
