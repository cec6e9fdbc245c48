#pragma once
// The vendor's market movers request: one market and direction, 100 credits, the client's
// retry rules; always straight to the vendor with the API key, never through the relay.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/feed/twelvedata/market_movers.h"

namespace korvane::twelvedata {

enum class MoverMarket : std::uint8_t { Stocks = 0, Etf = 1, MutualFunds = 2, Forex = 3, Crypto = 4 };
enum class MoversDirection : std::uint8_t { Gainers = 0, Losers = 1 };

struct MarketMoversQuery {
  MoverMarket market = MoverMarket::Stocks;
  MoversDirection direction = MoversDirection::Gainers;
  std::uint32_t outputsize = 50;
  std::optional<std::string> country;
  std::optional<double> price_greater_than, price_lesser_than, volume_greater_than, volume_lesser_than,
      change_greater_than, change_lesser_than, percent_change_greater_than, percent_change_lesser_than;
};

std::string_view mover_market_path(MoverMarket m);
// The query pairs after "apikey", in sent order.
QueryParams market_movers_params(const MarketMoversQuery& q);

net::Task<std::expected<std::vector<MoverRow>, TwelvedataError>> market_movers_fetch(TwelvedataClient client,
                                                                                     MarketMoversQuery query);

}  // namespace korvane::twelvedata
