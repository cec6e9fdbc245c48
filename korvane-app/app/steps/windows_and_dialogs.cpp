// Windows and dialogs: every row of the dialog table drawn here, then the first-run tour over
// everything, the fired-alert toasts and what the alert windows left for after the frame.
#include "korvane-app/app/alert_queues.h"
#include "korvane-app/app/alert_windows.h"
#include "korvane-app/app/dialogs.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/ui/onboarding.h"

namespace korvane::app {

void step_windows_and_dialogs(App& app, FrameContext& frame) {
  share_channels_with_alerts(app);
  for (const DialogRow& row : dialog_rows())
    if (!row.own_step) row.draw(app, frame);
  ui::onboarding_tour_overlay(app.chrome.onboarding, app.ui.language, app.ui.theme);
  draw_alert_toasts(app, frame);
  draw_alerts_notices(app, frame);
  take_alert_replay(app);
  drain_channel_ops(app);
}

}  // namespace korvane::app
