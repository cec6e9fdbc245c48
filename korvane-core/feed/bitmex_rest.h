#pragma once
// BitMEX public REST (or the relay's "/v1/bitmex/" paths): candle history from trade buckets,
// 24-hour ticker and the spot and perpetual market lists.
#include "korvane-core/feed/venue_feeds.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::feed {

// The bucket size of a timeframe: 1m, 5m, 1h, 1d; none otherwise.
std::optional<std::string_view> bitmex_bin(market::Timeframe tf);

// XBTUSD for the perpetual, XBT_USDT for spot.
std::string bitmex_contract_symbol(const market::VenueSymbol& s);

// Bucket objects. The exchange stamps a bucket at the end of its bin, so the bar's open time is
// the stamp minus `bin_ms`.
std::vector<market::Candle> decode_bitmex_bucket_rows(std::span<const kit::JsonValue> rows, std::int64_t bin_ms);
// Rows [time, open, high, low, close, volume] with an integer time.
std::vector<market::Candle> decode_candle_rows(std::span<const kit::JsonValue> rows);

// The endTime query value for bars opening at or before `end_ms`: the bucket stamp
// end_ms + bin_ms in whole seconds, RFC 3339 with +00:00, percent-encoded.
std::string bitmex_end_time_param(std::int64_t end_ms, std::int64_t bin_ms);

net::Task<std::expected<market::CandleSeries, std::string>> bitmex_candles(market::VenueSymbol symbol,
                                                                           market::Timeframe tf, std::uint64_t limit,
                                                                           std::optional<std::int64_t> end);
net::Task<std::expected<Ticker24h, std::string>> bitmex_ticker(market::VenueSymbol symbol);
net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bitmex_instruments(bool perp);

}  // namespace korvane::feed
