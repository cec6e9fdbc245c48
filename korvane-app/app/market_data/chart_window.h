#pragma once
// The chart records' market helpers live in the market library, below the application.
#include "korvane-app/market/chart_window.h"
