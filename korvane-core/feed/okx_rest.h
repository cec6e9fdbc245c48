#pragma once
// OKX public REST v5 (or the relay's "/v1/okx/" paths): candle history, 24-hour ticker and the
// spot and perpetual-swap instrument lists. Candle pages are never coalesced.
#include "korvane-core/feed/venue_feeds.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::feed {

std::optional<std::string_view> okx_bar(market::Timeframe tf);

// Rows of six or more texts; a row whose ninth element is "0" is a bar still forming and skipped.
std::vector<market::Candle> decode_okx_candle_row(std::span<const kit::JsonValue> rows);

net::Task<std::expected<market::CandleSeries, std::string>> okx_candles(market::VenueSymbol symbol,
                                                                        market::Timeframe tf, std::uint64_t limit,
                                                                        std::optional<std::int64_t> end);
net::Task<std::expected<Ticker24h, std::string>> okx_ticker(market::VenueSymbol symbol);
// Perpetual swaps when `perp`, else spot instruments.
net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> okx_instruments(bool perp);

}  // namespace korvane::feed
