#pragma once
// Bybit public REST v5 (or the relay's "/v1/bybit/" paths): candle history, 24-hour ticker and
// the spot and linear-perpetual market lists.
#include "korvane-core/feed/venue_feeds.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::feed {

// The kline interval of a timeframe; none for S1, W3 and every custom one.
std::optional<std::string_view> bybit_interval(market::Timeframe tf);

// Rows of six or more texts: open time, open, high, low, close, volume. Bad rows are skipped.
std::vector<market::Candle> decode_bybit_kline_row(std::span<const kit::JsonValue> rows);

net::Task<std::expected<market::CandleSeries, std::string>> bybit_klines(market::VenueSymbol symbol,
                                                                         market::Timeframe tf, std::uint64_t limit,
                                                                         std::optional<std::int64_t> end);
net::Task<std::expected<Ticker24h, std::string>> bybit_ticker(market::VenueSymbol symbol);
// Linear perpetuals when `perp`, else spot markets.
net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bybit_instruments(bool perp);

}  // namespace korvane::feed
