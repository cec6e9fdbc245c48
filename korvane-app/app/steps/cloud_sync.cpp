// The cloud writes, after every step that applies requests, so a write leaves in the frame of
// the request that caused it: the mirrors take in the writes that ended, the paper account's
// tables are synced once the server's copy has been loaded over the local one and the
// reconcile reads what the server still holds; the chart templates and saved themes are
// synced whenever their lists changed.
#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_templates.h"
#include "korvane-app/app/cloud_themes.h"
#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_cloud_sync(App& app, FrameContext& frame) {
  const auto now = frame.now();
  poll_trading_mirrors(app, now);
  if (cloud_bootstrap_complete(app, now)) {
    sync_trading_mirrors(app, now);
    reconcile_trigger(app, now);
  }
  sync_chart_templates(app, now);
  sync_saved_themes(app, now);
}

}  // namespace korvane::app
