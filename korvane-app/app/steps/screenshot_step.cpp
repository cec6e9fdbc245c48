// Screenshot: Ctrl+Shift+S asks for the active chart's picture; the shell reads it back
// after the chart bakes (no GL call happens while widgets are drawn).
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/shell/keys.h"
#include "korvane-app/ui/screenshot.h"

namespace korvane::app {

void step_screenshot(App& app, FrameContext& frame) {
  if (frame.gui() != nullptr && ui::screenshot_requested(shell::frame_key_events(frame.gui())))
    request_chart_screenshot(app);
}

}  // namespace korvane::app
