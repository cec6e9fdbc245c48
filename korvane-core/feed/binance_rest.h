#pragma once
// Binance REST: symbol resolution, hosts, the relay form of each request, the one shared
// client, and the 24-hour ticker.
#include "korvane-core/feed/feed_records.h"
#include "korvane-core/feed/venue_request.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/net/http_client.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::feed {

// Base URLs of the two markets; tests point them at a local double.
struct BinanceHosts {
  std::string spot = "https://api.binance.com";
  std::string futures = "https://fapi.binance.com";
};
BinanceHosts binance_hosts();
void set_binance_hosts(BinanceHosts hosts);

// The one client of every Binance REST request.
net::HttpClient& binance_http_client();

std::expected<market::BinanceSymbol, std::string> parse_binance_symbol_or_err(std::string_view symbol);

std::string_view binance_market(const market::BinanceSymbol& s);     // "spot" / "futures"
std::string_view binance_base_path(const market::BinanceSymbol& s);  // "/api/v3" / "/fapi/v1"

// Relay when configured (token copied now), else the market's host and base path. A request
// without a relay form passes no relay path and always goes to Binance.
VenueTarget binance_request_target(const market::BinanceSymbol& s, std::string_view native_path_query,
                                   std::optional<std::string_view> relay_path_query);

// GET through binance_http_client: the whole body whatever the status, or the client's error.
net::Task<std::expected<std::string, std::string>> binance_get(VenueTarget target);

// Decodes a ticker body (five string fields; other keys ignored).
std::expected<Ticker24h, std::string> decode_ticker_24h(std::string_view body, std::string symbol);

net::Task<std::expected<Ticker24h, std::string>> binance_ticker_24h(std::string symbol);

}  // namespace korvane::feed
