// Key bindings and hotkeys: keyboard shortcuts and hotkey dispatch plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_key_bindings(App&, FrameContext&) {}

}  // namespace korvane::app
