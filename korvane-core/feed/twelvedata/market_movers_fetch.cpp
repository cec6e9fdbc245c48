#include "korvane-core/feed/twelvedata/market_movers_fetch.h"

#include <algorithm>
#include <array>

#include "korvane-core/kit/number_text.h"
#include "korvane-core/net/runtime.h"

namespace korvane::twelvedata {

namespace {

constexpr std::array<std::string_view, 5> kMoverPaths = {"/market_movers/stocks", "/market_movers/etf",
                                                         "/market_movers/mutual_funds", "/market_movers/forex",
                                                         "/market_movers/crypto"};
constexpr std::uint32_t kMoversCredits = 100;

}  // namespace

std::string_view mover_market_path(MoverMarket m) { return kMoverPaths[static_cast<std::size_t>(m)]; }

QueryParams market_movers_params(const MarketMoversQuery& q) {
  QueryParams p;
  p.emplace_back("direction", q.direction == MoversDirection::Gainers ? "gainers" : "losers");
  p.emplace_back("outputsize", std::to_string(q.outputsize == 0 ? 1 : std::min<std::uint32_t>(q.outputsize, 50)));
  if (q.country) p.emplace_back("country", *q.country);
  const std::pair<const char*, const std::optional<double>*> bounds[] = {
      {"price_greater_than", &q.price_greater_than},
      {"price_lesser_than", &q.price_lesser_than},
      {"volume_greater_than", &q.volume_greater_than},
      {"volume_lesser_than", &q.volume_lesser_than},
      {"change_greater_than", &q.change_greater_than},
      {"change_lesser_than", &q.change_lesser_than},
      {"percent_change_greater_than", &q.percent_change_greater_than},
      {"percent_change_lesser_than", &q.percent_change_lesser_than},
  };
  for (const auto& [key, value] : bounds)
    if (*value) p.emplace_back(key, kit::format_f64_plain(**value));
  return p;
}

net::Task<std::expected<std::vector<MoverRow>, TwelvedataError>> market_movers_fetch(TwelvedataClient client,
                                                                                     MarketMoversQuery query) {
  // Never the relay: without the user's own key there is nothing to send.
  if (!client.api_key || client.api_key->empty()) co_return std::unexpected(TwelvedataError::missing_api_key());
  client.broker_eligible = false;
  auto resp = co_await vendor_get<MarketMoversResp>(std::move(client), std::string(mover_market_path(query.market)),
                                                    market_movers_params(query), kMoversCredits,
                                                    text_decoder<MarketMoversResp>(read_market_movers_resp));
  if (!resp) co_return std::unexpected(std::move(resp.error()));
  co_return std::move(resp->values);
}

}  // namespace korvane::twelvedata
