/*
 * Passes the App's market and chart windows to the market library's drain and repair overloads of
 * the same names.
 */
#include "korvane-app/app/market_data/trade_drain.h"

#include "korvane-app/app/app.h"
#include "korvane-app/market/market_state.h"

namespace korvane::app {

std::size_t drain_live_trades(App& app) { return drain_live_trades(*app.market, app.charts.windows, *app.clock); }

void normalize_live_series(App& app) { normalize_live_series(*app.market, app.charts.windows); }

}  // namespace korvane::app
