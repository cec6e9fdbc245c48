#pragma once
// What windows raise while they are drawn: typed requests in one sink, carried out by the
// apply rows of the window-requests step once everything is drawn, so no window changes
// shared state mid-frame.

#include "korvane-app/panels/request_sink.h"

namespace korvane::app {

struct Requests {
  // Typed requests the tool windows raised this frame; the apply steps take them.
  panels::RequestSink sink;
};

}  // namespace korvane::app
