// Chart symbol changes: chart symbol changes plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_chart_symbol_changes(App&, FrameContext&) {}

}  // namespace korvane::app
