// Symbol garbage collection: symbol garbage collection plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_symbol_collection(App&, FrameContext&) {}

}  // namespace korvane::app
