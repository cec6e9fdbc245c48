// Footprint history: downloads of footprint charts and the intake of their bars.
#include "korvane-app/app/market_data/footprint_downloads.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-core/kit/clock.h"

namespace korvane::app {

void step_footprint_history(App& app, FrameContext& frame) {
  (void)frame;
  schedule_footprint_history(app, app.clock->now_unix_ms());
}

}  // namespace korvane::app
