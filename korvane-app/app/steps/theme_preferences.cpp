// Theme preferences: the theme preferences window plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_theme_preferences(App&, FrameContext&) {}

}  // namespace korvane::app
