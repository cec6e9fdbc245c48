// Queued cloud writes: the saved-theme requests the Themes menu queued go to the backend.
#include "korvane-app/app/cloud_themes.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_cloud_writes(App& app, FrameContext&) { send_saved_theme_requests(app); }

}  // namespace korvane::app
