// Every event that arrived before the frame began is applied before anything reads it.
#include "korvane-app/app/event_pump.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_event_pump(App& app, FrameContext&) { cloud_event_pump(app); }

}  // namespace korvane::app
