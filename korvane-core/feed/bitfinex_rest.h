#pragma once
// Bitfinex public REST v2 (or the relay's "/v1/bitfinex/" paths): candle history, 24-hour
// ticker and the spot and perpetual pair lists.
#include "korvane-core/feed/venue_feeds.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::feed {

std::optional<std::string_view> bitfinex_tf(market::Timeframe tf);

// tBTCUSD, tDOGE:USD (a side longer than three letters), tBTCF0:USTF0 for every perpetual.
// Base and quote are percent-encoded; the ":" separator stays.
std::string bitfinex_trading_symbol(const market::VenueSymbol& s);

// Rows [time, open, close, high, low, volume] (the exchange's order) with an integer time.
std::vector<market::Candle> decode_bitfinex_candle_rows(std::span<const kit::JsonValue> rows);

net::Task<std::expected<market::CandleSeries, std::string>> bitfinex_candles(market::VenueSymbol symbol,
                                                                             market::Timeframe tf, std::uint64_t limit,
                                                                             std::optional<std::int64_t> end);
net::Task<std::expected<Ticker24h, std::string>> bitfinex_ticker(market::VenueSymbol symbol);
net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bitfinex_instruments(bool perp);

}  // namespace korvane::feed
