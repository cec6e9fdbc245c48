// Heatmap backfill: heatmap backfill plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_heatmap_backfill(App&, FrameContext&) {}

}  // namespace korvane::app
