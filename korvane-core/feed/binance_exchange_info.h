#pragma once
// The instruments Binance currently trades, per market.
#include "korvane-core/net/task.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::feed {

struct BinanceInstrument {
  std::string symbol;
  std::string base_asset;
  std::string quote_asset;
  bool is_futures = false;
  double tick_size = 0;  // the PRICE_FILTER step; 0 when the record has none

  friend bool operator==(const BinanceInstrument&, const BinanceInstrument&) = default;
};

// Tradable listings of a body; futures keep perpetual contracts only. The price step is read
// loosely: a missing or odd filter leaves it unknown rather than failing the list.
std::expected<std::vector<BinanceInstrument>, std::string> decode_exchange_info(std::string_view body, bool is_futures);

net::Task<std::expected<std::vector<BinanceInstrument>, std::string>> binance_exchange_info(bool is_futures);

}  // namespace korvane::feed
