// Chart notices, then history results.
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/app/market_data/history.h"

namespace korvane::app {

void step_history_intake(App& app, FrameContext& frame) {
  drain_chart_notices(app, frame.now());
  drain_history_results(app, frame.now());
}

}  // namespace korvane::app
