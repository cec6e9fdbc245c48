// Signed-in upkeep: the local save of the settings every 5 seconds. The paper account, order
// sync, reconciles, realtime, presence and the cloud upload plug in here.
#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/realtime_link.h"
#include "korvane-app/app/scripts_cloud.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_signed_in_upkeep(App& app, FrameContext& frame) {
  refresh_profile_periodically(app, frame.now());
  periodic_settings_sync(app, frame.now());
  spawn_realtime_if_needed(app);
  if (!cloud_bootstrap_complete(app, frame.now())) return;
  // After the start-up loads, so its backend call never races the session's first refresh.
  list_indicator_scripts_once_per_session(app);
  cloud_order_sync(app, frame.now());
  // A position mode switched in the Account panel goes to the active cloud account.
  push_pending_position_mode(app, app.account.cloud_trading.active_account_id);
  reconcile_trigger(app, frame.now());
}

}  // namespace korvane::app
