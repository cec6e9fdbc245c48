// Windows and dialogs: the tool windows and dialogs plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_windows_and_dialogs(App&, FrameContext&) {}

}  // namespace korvane::app
