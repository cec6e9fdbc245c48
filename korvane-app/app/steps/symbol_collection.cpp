// Symbol garbage collection. No cloud bootstrap gates this build's frames, so the collection runs once the frame is a
// full one.
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/symbol_upkeep.h"

namespace korvane::app {

void step_symbol_collection(App& app, FrameContext& frame) {
  live_market::collect_unused_symbols(*app.market, app.charts.windows, frame.now(), true);
}

}  // namespace korvane::app
