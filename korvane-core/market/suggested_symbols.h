#pragma once
// The built-in instruments a symbol field suggests before any catalogue is loaded: crypto,
// stocks, ETFs, indices, forex and commodities (the chart's symbol picker, the alert editor).
#include <span>
#include <string_view>

namespace korvane::market {

struct SuggestedSymbol {
  std::string_view category, symbol, name;  // category "CRYPTO", "STOCK", "ETF", ...
};
// The 80 rows, in display order.
std::span<const SuggestedSymbol> suggested_symbols();

}  // namespace korvane::market
