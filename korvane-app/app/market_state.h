#pragma once
// The market state lives in the market library, below the application.
#include "korvane-app/market/market_state.h"
