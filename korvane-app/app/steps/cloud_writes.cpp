// Queued cloud writes: the chart-template and saved-theme requests of the menus go to the backend.
#include "korvane-app/app/cloud_templates.h"
#include "korvane-app/app/cloud_themes.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_cloud_writes(App& app, FrameContext&) {
  send_chart_template_requests(app);
  send_saved_theme_requests(app);
}

}  // namespace korvane::app
