#pragma once
// The first symbol's market state lives in the market library, below the application.
#include "korvane-app/market/startup_market.h"
