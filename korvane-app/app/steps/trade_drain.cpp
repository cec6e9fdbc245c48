// Trade drain and live candles, then the repair of every live series.
#include "korvane-app/app/market_data/trade_drain.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_trade_drain(App& app, FrameContext& frame) {
  (void)frame;
  drain_live_trades(app);
  normalize_live_series(app);
}

}  // namespace korvane::app
