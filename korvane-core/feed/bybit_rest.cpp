/*
 * Fetches Bybit candles, 24-hour tickers and instrument lists as tasks whose failures come back as
 * text. Each request builds one query string that serves both the exchange's path and the relay's,
 * awaits the answer and takes result.list from it. The refusal test runs before the test for a
 * missing list, so the exchange's own message wins over the generic one. Candle history is driven
 * by fetch_candle_pages, which calls back for one page at a time, while instruments follow a
 * cursor in their own loop.
 */
#include "korvane-core/feed/bybit_rest.h"

#include "korvane-core/net/runtime.h"

#include "korvane-core/kit/json_value.h"

#include "korvane-core/feed/prefetch.h"

#include <fmt/format.h>

#include <algorithm>

namespace korvane::feed {

namespace {

// Upper bound for one candle page: a limit of 50 asks for pages of 50, a limit of 1000 for pages
// of 200.
constexpr std::size_t kBybitPageSize = 200;

std::string_view bybit_category(const market::VenueSymbol& s) { return s.is_perp ? "linear" : "spot"; }

// The pointer leads into the answer's JSON, so the answer must outlive it. The node found may be
// of any type, which is why callers still test is_array; a non-null return does prove that
// "result" is an object.
const kit::JsonValue* result_list(const kit::JsonValue& root) {
  if (!root.is_object()) return nullptr;
  const kit::JsonValue* result = root.find("result");
  if (!result || !result->is_object()) return nullptr;
  return result->find("list");
}

// A non-zero retCode with nothing in the result is the exchange refusing, not an empty history.
std::optional<std::string> bybit_refusal(const VenueAnswer& a, std::string_view what, const kit::JsonValue* list) {
  if (!a.json.is_object()) return std::nullopt;
  const std::string code = json_code_text(a.json.find("retCode"));
  // An answer without a retCode is not taken as a refusal; the caller's own check of the list then
  // decides.
  if (code.empty() || code == "0") return std::nullopt;
  if (list && list->is_array() && list->size() > 0) return std::nullopt;
  std::string message;
  if (const auto* m = a.json.find("retMsg"); m && m->is_string()) message = m->as_string();
  // HTTP 429 or either of these two codes words the error as a limit, not as a plain refusal.
  const bool limited = a.status == 429 || code == "10006" || code == "10018";
  return venue_error_text(what, code, message, limited);
}

VenueTarget bybit_target(std::string native, std::string relay) {
  return venue_request_target(venue_rest_hosts().bybit, native, relay);
}

// Parameters are taken by value because the coroutine frame must own them across the suspension;
// references could dangle once the caller returns.
net::Task<std::expected<std::vector<market::Candle>, std::string>> bybit_page_coro(market::VenueSymbol s,
                                                                                   std::string interval, std::size_t n,
                                                                                   std::optional<std::int64_t> end) {
  std::string query =
      fmt::format("?category={}&symbol={}&interval={}&limit={}", bybit_category(s), url_part(s.pair), interval, n);
  if (end) query += fmt::format("&end={}", *end);
  auto op = fetch_venue_page(bybit_target("/v5/market/kline" + query, "/v1/bybit/candles" + query),
                             venue_http_client(market::Venue::Bybit), true);
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const kit::JsonValue* list = result_list(answer->json);
  if (auto refused = bybit_refusal(*answer, "bybit kline", list)) co_return std::unexpected(std::move(*refused));
  if (!list || !list->is_array())
    co_return std::unexpected(with_status_note("bybit kline: missing result.list", answer->status));
  // An empty list is a success with no candles, and undecodable rows are dropped, so a page may
  // hold fewer than n.
  co_return decode_bybit_kline_row(list->items());
}

net::Task<std::expected<Ticker24h, std::string>> bybit_ticker_coro(market::VenueSymbol s) {
  const std::string query = fmt::format("?category={}&symbol={}", bybit_category(s), url_part(s.pair));
  auto op = fetch_venue_answer(bybit_target("/v5/market/tickers" + query, "/v1/bybit/tickers" + query),
                               venue_http_client(market::Venue::Bybit));
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const kit::JsonValue* list = result_list(answer->json);
  if (auto refused = bybit_refusal(*answer, "bybit ticker", list)) co_return std::unexpected(std::move(*refused));
  // Unlike a candle page, an empty list is an error here, since the first row is read
  // unconditionally below.
  if (!list || !list->is_array() || list->size() == 0)
    co_return std::unexpected(with_status_note("bybit ticker: empty list", answer->status));
  const kit::JsonValue& row = list->items()[0];
  Ticker24h t;
  t.symbol = s.pair;
  t.last_price = read_numeric_text(row, "lastPrice");
  const double previous = read_numeric_text(row, "prevPrice24h");
  t.high_price = read_numeric_text(row, "highPrice24h");
  t.low_price = read_numeric_text(row, "lowPrice24h");
  t.volume = read_numeric_text(row, "volume24h");
  // A last price of 105 against 100 a day ago gives 5.0. A previous price of zero or less gives
  // 0.0 and avoids the division.
  t.price_change_percent = previous > 0 ? (t.last_price - previous) / previous * 100.0 : 0.0;
  co_return t;
}

// The exchange pages its lists; a page's "nextPageCursor" names the next one, empty on the last.
constexpr int kMaxInstrumentPages = 50;

// Gathers the pages into one vector with at most 50 requests. An error on one page ends the whole
// fetch, and the pages already gathered are discarded.
net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bybit_instruments_coro(bool perp) {
  std::vector<market::VenueSymbol> out;
  std::string cursor;
  for (int page = 0; page < kMaxInstrumentPages; ++page) {
    std::string query = fmt::format("?category={}", perp ? "linear" : "spot");
    // The first request carries no cursor; later ones send the previous page's, passed through
    // url_part because it is text chosen by the exchange.
    if (!cursor.empty()) query += "&cursor=" + url_part(cursor);
    auto op = fetch_venue_answer(bybit_target("/v5/market/instruments-info" + query, "/v1/bybit/instruments" + query),
                                 venue_http_client(market::Venue::Bybit));
    auto answer = co_await std::move(op);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    const kit::JsonValue* list = result_list(answer->json);
    if (auto refused = bybit_refusal(*answer, "bybit instruments", list))
      co_return std::unexpected(std::move(*refused));
    if (!list || !list->is_array())
      co_return std::unexpected(with_status_note("bybit instruments: missing result.list", answer->status));
    auto symbols = decode_bybit_instruments(list->items(), perp);
    out.insert(out.end(), std::make_move_iterator(symbols.begin()), std::make_move_iterator(symbols.end()));
    std::string next;
    // The unchecked dereference relies on the list test above: a non-null list means that "result"
    // was found and is an object.
    if (const kit::JsonValue* c = answer->json.find("result")->find("nextPageCursor"); c && c->is_string())
      next = c->as_string();
    // A cursor that does not move would page for ever.
    if (next.empty() || next == cursor) break;
    cursor = std::move(next);
  }
  co_return out;
}

}  // namespace

// Intraday codes are minute counts, so H4 becomes "240"; from a day upwards they are letters.
std::optional<std::string_view> bybit_interval(market::Timeframe tf) {
  using K = market::TimeframeKind;
  static constexpr std::pair<K, std::string_view> kBybitCodes[] = {
      {K::M1, "1"},   {K::M3, "3"},   {K::M5, "5"},    {K::M15, "15"}, {K::M30, "30"}, {K::H1, "60"}, {K::H2, "120"},
      {K::H4, "240"}, {K::H6, "360"}, {K::H12, "720"}, {K::D1, "D"},   {K::W1, "W"},   {K::MN1, "M"},
  };
  return timeframe_code(tf, kBybitCodes);
}

// Kept rows stay in the order received; nothing is sorted here.
std::vector<market::Candle> decode_bybit_kline_row(std::span<const kit::JsonValue> rows) {
  std::vector<market::Candle> out;
  out.reserve(rows.size());
  for (const auto& row : rows)
    if (auto c = decode_text_candle_row(row)) out.push_back(*c);
  return out;
}

net::Task<std::expected<market::CandleSeries, std::string>> bybit_klines(market::VenueSymbol symbol,
                                                                         market::Timeframe tf, std::uint64_t limit,
                                                                         std::optional<std::int64_t> end) {
  const auto interval = bybit_interval(tf);
  // This function is not a coroutine, so the timeframe is checked at the call itself, before any
  // page is requested.
  if (!interval) return unsupported_timeframe("Bybit", tf);
  // The minimum is taken in 64 bits before the cast, so a huge limit cannot be truncated where
  // size_t is narrower.
  PageLoop loop{static_cast<std::size_t>(std::min<std::uint64_t>(limit, kBybitPageSize)), true, &end_before};
  // The callback may run once per page, so it copies its captures each time and moves only the
  // copies into the coroutine. The page task therefore never refers back to this closure.
  PageFetch page = [symbol = std::move(symbol), iv = std::string(*interval)](std::size_t n,
                                                                             std::optional<std::int64_t> e) {
    auto s = symbol;
    auto i = iv;
    return bybit_page_coro(std::move(s), std::move(i), n, e);
  };
  return fetch_candle_pages(std::move(loop), limit, end, std::move(page));
}

net::Task<std::expected<Ticker24h, std::string>> bybit_ticker(market::VenueSymbol symbol) {
  return bybit_ticker_coro(std::move(symbol));
}

net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bybit_instruments(bool perp) {
  return bybit_instruments_coro(perp);
}

}  // namespace korvane::feed
