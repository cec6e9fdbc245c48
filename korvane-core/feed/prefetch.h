#pragma once
// Start-up warm-up of the relay's candle cache, and the instrument-list row decoders of the
// Bybit, OKX and Bitfinex list requests.
#include "korvane-core/kit/json_value.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/net/task.h"

#include <span>
#include <string>
#include <vector>

namespace korvane::feed {

// Fires eight candle requests (four pairs x "1h", "5m") at the relay and drops the answers;
// nothing when the base or the token is empty.
void prefetch_popular_symbols(net::Runtime& runtime, std::string base, std::string token);
net::Task<void> prefetch_warmup_task(std::string url, std::string token);

// The warm-up URLs in firing order.
std::vector<std::string> prefetch_urls(std::string_view base);

// A price step as instrument lists give it: a decimal text or a number. 0 for anything else and for
// steps that are not positive and finite.
double decode_tick_size(const kit::JsonValue* v);

std::vector<market::VenueSymbol> decode_bybit_instruments(std::span<const kit::JsonValue> elements, bool is_perp);
std::vector<market::VenueSymbol> decode_okx_instruments(std::span<const kit::JsonValue> elements, bool is_perp);
std::vector<market::VenueSymbol> decode_bitfinex_instruments(std::span<const kit::JsonValue> elements, bool is_perp);

}  // namespace korvane::feed
