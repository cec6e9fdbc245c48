// Symbol garbage collection. No cloud bootstrap gates this build's frames, so the collection runs once the frame is a
// full one.
#include "korvane-app/app/market_data/symbol_upkeep.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_symbol_collection(App& app, FrameContext& frame) { collect_unused_symbols(app, frame.now(), true); }

}  // namespace korvane::app
