// Trade drain and live candles, then the repair of every live series.
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/market/trade_drain.h"

namespace korvane::app {

void step_trade_drain(App& app, FrameContext& frame) {
  (void)frame;
  live_market::drain_live_trades(*app.market, app.charts.windows, *app.clock);
  live_market::normalize_live_series(*app.market, app.charts.windows);
}

}  // namespace korvane::app
