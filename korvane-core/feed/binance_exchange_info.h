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

  friend bool operator==(const BinanceInstrument&, const BinanceInstrument&) = default;
};

// Tradable listings of a body; futures keep perpetual contracts only.
std::expected<std::vector<BinanceInstrument>, std::string> decode_exchange_info(std::string_view body, bool is_futures);

net::Task<std::expected<std::vector<BinanceInstrument>, std::string>> binance_exchange_info(bool is_futures);

}  // namespace korvane::feed
