// Link groups, rebuilt from the charts every frame.
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/app/market_data/symbol_upkeep.h"

namespace korvane::app {

void step_link_groups(App& app, FrameContext& frame) {
  (void)frame;
  rebuild_link_groups(app);
}

}  // namespace korvane::app
