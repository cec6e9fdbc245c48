/*
 * Resolves a Binance symbol to a request target, sends the GET through one process-wide client and
 * decodes the 24-hour ticker. A ticker call parses the symbol, writes its path in a native and a
 * relay form, lets binance_request_target choose between them, and reads the reply into Row before
 * turning its text into numbers. Each step reports failure as text in std::expected, so the first
 * error ends the call. The hosts are shared state behind one mutex and are read for each direct
 * target, so a change affects only targets built afterwards.
 */
#include "korvane-core/feed/binance_rest.h"

#include "korvane-core/net/runtime.h"

#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/row_codecs.h"
#include "korvane-core/kit/utf8.h"

#include <fmt/format.h>

#include <mutex>

namespace korvane::feed {

namespace {

// A function-local static is built on first use, so the hosts can be reached even while other
// globals are still being initialised.
std::mutex& rest_hosts_mu() {
  static std::mutex m;
  return m;
}
BinanceHosts& rest_hosts_slot() {
  static BinanceHosts h;
  return h;
}

// The ticker reply as read: five text fields in this order.
struct Row {
  std::string last_price, price_change_percent, high_price, low_price, volume;
};

}  // namespace
}  // namespace korvane::feed

KORVANE_ROW_FIELDS(korvane::feed::Row, "Row") {
  v(column("lastPrice"), row.last_price), v(column("priceChangePercent"), row.price_change_percent),
      v(column("highPrice"), row.high_price), v(column("lowPrice"), row.low_price), v(column("volume"), row.volume);
}

namespace korvane::feed {
namespace {

// The std::type_identity argument carries no data. It selects this overload by type and lets
// argument-dependent lookup search Row's namespace.
std::expected<Row, kit::JsonError> json_decode(std::type_identity<Row>, const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_record<Row>(v, src);
}

}  // namespace

BinanceHosts binance_hosts() {
  // The copy is made under the lock, so the caller's strings stay valid when another thread
  // replaces the hosts.
  std::lock_guard lk(rest_hosts_mu());
  return rest_hosts_slot();
}

void set_binance_hosts(BinanceHosts hosts) {
  std::lock_guard lk(rest_hosts_mu());
  rest_hosts_slot() = std::move(hosts);
}

net::HttpClient& binance_http_client() {
  static net::HttpClient client;
  return client;
}

std::expected<market::BinanceSymbol, std::string> parse_binance_symbol_or_err(std::string_view symbol) {
  if (auto s = market::parse_binance_symbol(symbol)) return *s;
  return std::unexpected(fmt::format("unsupported Binance symbol: {}", symbol));
}

std::string_view binance_market(const market::BinanceSymbol& s) { return s.is_futures ? "futures" : "spot"; }

std::string_view binance_base_path(const market::BinanceSymbol& s) { return s.is_futures ? "/fapi/v1" : "/api/v3"; }

VenueTarget binance_request_target(const market::BinanceSymbol& s, std::string_view native_path_query,
                                   std::optional<std::string_view> relay_path_query) {
  if (relay_path_query) {
    // A relay path without a configured relay falls through to the market's own host. For a spot
    // symbol, "/ticker/24hr?symbol=BTCUSDT" is then appended to the spot host and "/api/v3".
    if (auto relay = broker_rest_config()) return VenueTarget{relay->url(*relay_path_query), relay->token_text()};
  }
  const auto hosts = binance_hosts();
  std::string url = s.is_futures ? hosts.futures : hosts.spot;
  url.append(binance_base_path(s));
  url.append(native_path_query);
  return VenueTarget{std::move(url), std::nullopt};
}

namespace {

// The target is taken by value so that it lives in the coroutine frame across the suspension; a
// reference could dangle by then.
net::Task<std::expected<std::string, std::string>> get_coro(VenueTarget target) {
  // Operations are made before their co_await: g++ 12 mishandles class-type temporaries
  // that live across a suspension.
  auto op = binance_http_client().get(target.url, target.headers());
  auto res = co_await std::move(op);
  if (!res) co_return std::unexpected(res.error().text);
  // An error status with a body that is no JSON at all comes from a gateway, not from the
  // exchange: its status is what explains the failure. The exchange's own answers go on.
  if (!res->is_success() && !kit::parse_json(res->body))
    co_return std::unexpected(fmt::format("HTTP status {}: {}", res->status, kit::take_chars(res->body, 200)));
  // An error status with a JSON body also ends here as a success, so the caller's decoder must be
  // ready for an error object.
  co_return std::move(res->body);
}

net::Task<std::expected<Ticker24h, std::string>> binance_ticker_coro(std::string symbol);

}  // namespace

// Coroutine entry points forward xvalues: g++ 12 destroys temporaries bound to coroutine
// parameters twice.
net::Task<std::expected<std::string, std::string>> binance_get(VenueTarget target) {
  return get_coro(std::move(target));
}

net::Task<std::expected<Ticker24h, std::string>> binance_ticker_24h(std::string symbol) {
  return binance_ticker_coro(std::move(symbol));
}

std::expected<Ticker24h, std::string> decode_ticker_24h(std::string_view body, std::string symbol) {
  auto row = kit::read_json_text<Row>(body);
  if (!row) return std::unexpected(fmt::format("error decoding response body: {}", row.error().to_string()));
  Ticker24h t;
  t.symbol = std::move(symbol);
  t.last_price = parse_f64_or_zero(row->last_price);
  t.price_change_percent = parse_f64_or_zero(row->price_change_percent);
  t.high_price = parse_f64_or_zero(row->high_price);
  t.low_price = parse_f64_or_zero(row->low_price);
  t.volume = parse_f64_or_zero(row->volume);
  return t;
}

namespace {

net::Task<std::expected<Ticker24h, std::string>> binance_ticker_coro(std::string symbol) {
  auto parsed = parse_binance_symbol_or_err(symbol);
  if (!parsed) co_return std::unexpected(std::move(parsed.error()));
  const auto native = fmt::format("/ticker/24hr?symbol={}", parsed->pair);
  // The native form tells the market by host and base path; the relay form has to name it in the
  // query.
  const auto relay = fmt::format("/v1/ticker_24h?symbol={}&market={}", parsed->pair, binance_market(*parsed));
  auto op = binance_get(binance_request_target(*parsed, native, relay));
  auto body = co_await std::move(op);
  if (!body) co_return std::unexpected(std::move(body.error()));
  // The result carries the symbol as the caller spelled it, not the parsed pair.
  co_return decode_ticker_24h(*body, std::move(symbol));
}

}  // namespace

}  // namespace korvane::feed
