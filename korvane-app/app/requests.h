#pragma once
// Every queue and flag that windows raise while they are drawn; fixed steps of the frame
// update carry them out afterwards, so no window changes shared state mid-frame.
#include <string>
#include <vector>

#include "korvane-app/panels/request_sink.h"

namespace korvane::app {

struct Requests {
  // Symbols queued by windows for subscription.
  std::vector<std::string> pending_subscriptions;
  // Typed requests the tool windows raised this frame; the apply steps take them.
  panels::RequestSink sink;
};

}  // namespace korvane::app
