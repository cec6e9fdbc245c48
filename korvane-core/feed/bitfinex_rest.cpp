/*
 * Builds Bitfinex requests in two spellings, the exchange's own path and the relay's, and turns
 * the answer into candles, a 24-hour ticker or a pair list. The answer's shape decides how it is
 * read: a top-level array is taken as the exchange's layout, an object as the relay's. The three
 * request coroutines test for a refusal before they decode, because the exchange reports errors as
 * an array too. Candle history runs through a page loop that calls the page coroutine with a bar
 * count and an optional end time.
 */
#include "korvane-core/feed/bitfinex_rest.h"

#include "korvane-core/net/runtime.h"

#include "korvane-core/feed/bitmex_rest.h"

#include "korvane-core/feed/prefetch.h"

#include <fmt/format.h>

#include <algorithm>

namespace korvane::feed {

namespace {

// Upper bound on the bars asked for in one request; a larger limit is left to the page loop.
constexpr std::size_t kBitfinexPageSize = 10000;

std::string_view bitfinex_category(const market::VenueSymbol& s) { return s.is_perp ? "perp" : "spot"; }

VenueTarget bitfinex_target(std::string native, std::string relay) {
  return venue_request_target(venue_rest_hosts().bitfinex, native, relay);
}

// The exchange answers a refusal as ["error", code, message] with any status.
std::optional<std::string> bitfinex_refusal(const VenueAnswer& a, std::string_view what) {
  const kit::JsonValue& root = a.json;
  // Data arrays pass through here: candle rows start with an array and a ticker with a number, so
  // only a leading "error" string counts as a refusal. An empty array is no refusal either; for
  // candles it decodes to no bars.
  if (!root.is_array() || root.size() == 0) return std::nullopt;
  const auto it = root.items();
  if (!it[0].is_string() || it[0].as_string() != "error") return std::nullopt;
  const std::string code = root.size() > 1 ? json_code_text(&it[1]) : std::string();
  std::string message = root.size() > 2 && it[2].is_string() ? it[2].as_string() : std::string();
  // The status alone does not decide: ["error", 11010, "ratelimit: error"] under status 500 still
  // counts as rate limited, because its message starts with "ratelimit".
  const bool limited = a.status == 429 || code == "11010" || message.starts_with("ratelimit");
  return venue_error_text(what, code, message, limited);
}

net::Task<std::expected<std::vector<market::Candle>, std::string>> bitfinex_page_coro(market::VenueSymbol s,
                                                                                      std::string tf, std::size_t n,
                                                                                      std::optional<std::int64_t> end) {
  std::string native = fmt::format("/v2/candles/trade:{}:{}/hist?limit={}", tf, bitfinex_trading_symbol(s), n);
  std::string relay = fmt::format("/v1/bitfinex/candles?category={}&symbol={}&tf={}&limit={}", bitfinex_category(s),
                                  url_part(s.pair), tf, n);
  if (end) {
    native += fmt::format("&end={}", *end);
    relay += fmt::format("&end={}", *end);
  }
  auto op = fetch_venue_page(bitfinex_target(std::move(native), std::move(relay)),
                             venue_http_client(market::Venue::Bitfinex), true);
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (auto refused = bitfinex_refusal(*answer, "bitfinex candles")) co_return std::unexpected(std::move(*refused));
  const kit::JsonValue& root = answer->json;
  // Exchange rows carry close before high and low and need the reordering decoder, while relay
  // rows under "candles" already have the common order. Swapping the two decoders would mix up
  // prices without raising an error.
  if (root.is_array()) co_return decode_bitfinex_candle_rows(root.items());
  if (const kit::JsonValue* c = root.is_object() ? root.find("candles") : nullptr; c && c->is_array())
    co_return decode_candle_rows(c->items());
  co_return std::unexpected(with_status_note("bitfinex candles: unexpected response shape", answer->status));
}

double number_or_zero(const kit::JsonValue& obj, std::string_view key) {
  const kit::JsonValue* v = obj.find(key);
  return v && v->is_number() ? v->as_f64() : 0;
}

net::Task<std::expected<Ticker24h, std::string>> bitfinex_ticker_coro(market::VenueSymbol s) {
  const std::string native = "/v2/ticker/" + bitfinex_trading_symbol(s);
  const std::string relay =
      fmt::format("/v1/bitfinex/tickers?category={}&symbol={}", bitfinex_category(s), url_part(s.pair));
  auto op = fetch_venue_answer(bitfinex_target(native, relay), venue_http_client(market::Venue::Bitfinex));
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (auto refused = bitfinex_refusal(*answer, "bitfinex ticker")) co_return std::unexpected(std::move(*refused));
  const kit::JsonValue& root = answer->json;
  Ticker24h t;
  t.symbol = s.pair;
  if (root.is_array()) {
    const auto it = root.items();
    // The exchange gives the daily change as a fraction, so 0.025 becomes 2.5 percent here, while
    // the relay's change_pct further down is stored as it comes. A short array, or a non-number
    // among these five positions, leaves the fields at their defaults and the ticker is still
    // returned.
    if (root.size() >= 10 &&
        std::all_of(it.begin() + 5, it.begin() + 10, [](const auto& x) { return x.is_number(); })) {
      t.price_change_percent = it[5].as_f64() * 100.0;
      t.last_price = it[6].as_f64();
      t.volume = it[7].as_f64();
      t.high_price = it[8].as_f64();
      t.low_price = it[9].as_f64();
    }
  } else if (root.is_object()) {
    t.last_price = number_or_zero(root, "last");
    t.price_change_percent = number_or_zero(root, "change_pct");
    t.high_price = number_or_zero(root, "high");
    t.low_price = number_or_zero(root, "low");
    t.volume = number_or_zero(root, "volume");
  }
  co_return t;
}

net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bitfinex_instruments_coro(bool perp) {
  const std::string native = perp ? "/v2/conf/pub:list:pair:futures" : "/v2/conf/pub:list:pair:exchange";
  const std::string relay = fmt::format("/v1/bitfinex/instruments?category={}", perp ? "perp" : "spot");
  auto op = fetch_venue_answer(bitfinex_target(native, relay), venue_http_client(market::Venue::Bitfinex));
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (auto refused = bitfinex_refusal(*answer, "bitfinex instruments")) co_return std::unexpected(std::move(*refused));
  const kit::JsonValue& root = answer->json;
  std::vector<market::VenueSymbol> out;
  if (root.is_array()) {
    // The names sit one level down, as in [["BTCUSD", "ETHUSD"]]. An empty outer array, or a first
    // element that is not an array, gives an empty list and not an error.
    if (root.size() == 0 || !root.items()[0].is_array()) co_return out;
    for (const auto& e : root.items()[0].items()) {
      if (!e.is_string()) continue;
      // A name the parser does not accept is left out without failing the rest of the list.
      if (auto p = market::parse_bitfinex_pair(e.as_string(), perp)) out.push_back(std::move(*p));
    }
    co_return out;
  }
  if (const kit::JsonValue* p = root.is_object() ? root.find("pairs") : nullptr; p && p->is_array())
    co_return decode_bitfinex_instruments(p->items(), perp);
  co_return std::unexpected(with_status_note("bitfinex instruments: missing pairs", answer->status));
}

}  // namespace

std::optional<std::string_view> bitfinex_tf(market::Timeframe tf) {
  using K = market::TimeframeKind;
  // The week is requested as seven days. A timeframe without a code makes bitfinex_candles stop
  // before it sets up any paging.
  static constexpr std::pair<K, std::string_view> kBitfinexCodes[] = {
      {K::M1, "1m"}, {K::M5, "5m"},   {K::M15, "15m"}, {K::M30, "30m"}, {K::H1, "1h"},
      {K::H6, "6h"}, {K::H12, "12h"}, {K::D1, "1D"},   {K::W1, "7D"},   {K::MN1, "1M"},
  };
  return timeframe_code(tf, kBitfinexCodes);
}

std::string bitfinex_trading_symbol(const market::VenueSymbol& s) {
  const std::string base = url_part(s.base);
  // The quote of a perpetual is ignored, since the settlement part of the name is fixed.
  if (s.is_perp) return "t" + base + "F0:USTF0";
  // The lengths are taken from the raw names, before percent-encoding, so escapes cannot force the
  // ":" form.
  if (s.base.size() > 3 || s.quote.size() > 3) return "t" + base + ":" + url_part(s.quote);
  return "t" + base + url_part(s.quote);
}

std::vector<market::Candle> decode_bitfinex_candle_rows(std::span<const kit::JsonValue> rows) {
  auto generic = decode_candle_rows(rows);
  // The exchange sends close before high and low.
  for (auto& c : generic) {
    // The shared decoder fills fields by position, so an exchange row [t, 10, 12, 15, 9, 100]
    // arrives with high 12, low 15 and close 9. All three are read before any is written, which
    // gives high 15, low 9 and close 12.
    const float close = c.high, high = c.low, low = c.close;
    c.high = high;
    c.low = low;
    c.close = close;
  }
  return generic;
}

net::Task<std::expected<market::CandleSeries, std::string>> bitfinex_candles(market::VenueSymbol symbol,
                                                                             market::Timeframe tf, std::uint64_t limit,
                                                                             std::optional<std::int64_t> end) {
  const auto tfv = bitfinex_tf(tf);
  if (!tfv) return unsupported_timeframe("Bitfinex", tf);
  // The page size never exceeds the limit: 500 bars ask for 500, while 25000 start with a page of
  // 10000.
  PageLoop loop{static_cast<std::size_t>(std::min<std::uint64_t>(limit, kBitfinexPageSize)), true, &end_before};
  // The callable can serve several pages, so it hands out copies of the symbol and code and keeps
  // its own. The page coroutine takes them by value, so they live in its frame while it is
  // suspended.
  PageFetch page = [symbol = std::move(symbol), t = std::string(*tfv)](std::size_t n, std::optional<std::int64_t> e) {
    auto s = symbol;
    auto tt = t;
    return bitfinex_page_coro(std::move(s), std::move(tt), n, e);
  };
  return fetch_candle_pages(std::move(loop), limit, end, std::move(page));
}

net::Task<std::expected<Ticker24h, std::string>> bitfinex_ticker(market::VenueSymbol symbol) {
  return bitfinex_ticker_coro(std::move(symbol));
}

net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bitfinex_instruments(bool perp) {
  return bitfinex_instruments_coro(perp);
}

}  // namespace korvane::feed
