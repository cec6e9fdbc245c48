// Trade drain and live candles: trade drain and live candle aggregation plug in here; nothing is done until that module exists.
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_trade_drain(App&, FrameContext&) {}

}  // namespace korvane::app
