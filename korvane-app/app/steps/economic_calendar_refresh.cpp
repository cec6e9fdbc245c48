// Economic-calendar refresh: economic-calendar refresh plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_economic_calendar_refresh(App&, FrameContext&) {}

}  // namespace korvane::app
