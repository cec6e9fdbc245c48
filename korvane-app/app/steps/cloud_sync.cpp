// The cloud mirrors, after every step that applies requests, so a write leaves in the frame of
// the request that caused it: the writes that ended are taken in, the paper account's tables
// are synced once the server's copy has been loaded over the local one, and the reconcile reads
// what the server still holds.
#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_cloud_sync(App& app, FrameContext& frame) {
  const auto now = frame.now();
  poll_trading_mirrors(app, now);
  if (!cloud_bootstrap_complete(app, now)) return;
  sync_trading_mirrors(app, now);
  reconcile_trigger(app, now);
}

}  // namespace korvane::app
