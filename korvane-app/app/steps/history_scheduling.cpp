// History fetch scheduling.
#include "korvane-app/app/market_data/history.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_history_scheduling(App& app, FrameContext& frame) {
  // Shared loads are followed before new fetches are scheduled, both against the frame's own time.
  follow_shared_history_loads(app, frame.now());
  schedule_history_fetches(app, frame.now());
}

}  // namespace korvane::app
