#pragma once
// The well-known instruments the chart's symbol searches suggest.
#include "korvane-core/market/suggested_symbols.h"

namespace korvane::chart::toolbar {

using market::suggested_symbols;
using market::SuggestedSymbol;

}  // namespace korvane::chart::toolbar
