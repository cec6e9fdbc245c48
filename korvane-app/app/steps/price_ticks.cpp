// Price ticks and local price alerts: price ticks and local price alerts plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_price_ticks(App&, FrameContext&) {}

}  // namespace korvane::app
