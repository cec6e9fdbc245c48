// Heatmap backfill requests and results.
#include "korvane-app/app/market_data/backfill.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_heatmap_backfill(App& app, FrameContext& frame) {
  (void)frame;
  run_heatmap_backfills(app);
}

}  // namespace korvane::app
