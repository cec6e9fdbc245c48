#pragma once
// Records every feed shares, kept apart from any venue's client so that code showing them
// need not include a network client.
#include <string>

namespace korvane::feed {

// The 24-hour ticker of a symbol, whichever feed delivered it.
struct Ticker24h {
  std::string symbol;  // exactly as the caller passed it
  double last_price = 0;
  double price_change_percent = 0;
  double high_price = 0;
  double low_price = 0;
  double volume = 0;
};

}  // namespace korvane::feed
