// Subscription of queued symbols: subscription of queued symbols plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_queued_subscriptions(App&, FrameContext&) {}

}  // namespace korvane::app
