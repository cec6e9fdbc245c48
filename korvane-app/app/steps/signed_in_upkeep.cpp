// Signed-in upkeep: the local save of the settings every 5 seconds. The paper account, order
// sync, reconciles, realtime, presence and the cloud upload plug in here.
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/realtime_link.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_signed_in_upkeep(App& app, FrameContext& frame) {
  periodic_settings_sync(app, frame.now());
  spawn_realtime_if_needed(app);
}

}  // namespace korvane::app
