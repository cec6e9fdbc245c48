// Chart symbol changes and their propagation to link groups.
#include "korvane-app/app/market_data/symbol_upkeep.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_chart_symbol_changes(App& app, FrameContext& frame) {
  (void)frame;
  apply_pending_symbols(app);
}

}  // namespace korvane::app
