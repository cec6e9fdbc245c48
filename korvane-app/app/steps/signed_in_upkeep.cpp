// Signed-in upkeep, on every frame past the gates: the default paper account, the
// administrator flag, a changed position mode, the script list, the realtime channel, the
// presence heartbeat while the window has the focus, the profile reload and the settings save.
// Most of it only decides whether to start a task.
#include "korvane-app/app/alert_queues.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/realtime_link.h"
#include "korvane-app/app/scripts_cloud.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/shell/shell.h"

namespace korvane::app {

void step_signed_in_upkeep(App& app, FrameContext& frame) {
  const auto now = frame.now();
  spawn_ensure_active_account(app, now);
  app.paper.is_admin = auth::profile_is_admin(app.account.profile);
  // A position mode switched in the Account panel goes to the active cloud account.
  push_pending_position_mode(app, app.account.cloud_trading.active_account_id);
  // After the start-up loads, so its backend call never races the session's first refresh.
  if (cloud_bootstrap_complete(app, now)) list_indicator_scripts_once_per_session(app);
  spawn_realtime_if_needed(app);
  // A terminal in the background is not "present"; a host that cannot tell counts as focused.
  const std::optional<bool> focused = frame.shell() ? frame.shell()->main_window_focused() : std::nullopt;
  if (focused.value_or(true)) presence_heartbeat(app, now);
  refresh_profile_periodically(app, now);
  periodic_settings_sync(app, now);
}

}  // namespace korvane::app
