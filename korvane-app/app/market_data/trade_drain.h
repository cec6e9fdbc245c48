#pragma once
// The frame's trade drain and series repair over the application's market and charts; the
// work itself is in the market library.
#include <cstddef>

#include "korvane-app/market/trade_drain.h"

namespace korvane::app {

struct App;

std::size_t drain_live_trades(App& app);
void normalize_live_series(App& app);

}  // namespace korvane::app
