/*
 * Requests candles, the 24-hour ticker and instrument lists for OKX and turns the JSON answers
 * into market types. The request coroutines share one path: build the query, fetch, pass on a
 * transport error, look for a refusal in the body, check the "data" array, then decode. Candles go
 * through fetch_candle_pages, which is given a callback that loads one page. Nothing is kept here
 * between calls, and failures travel as error text in std::expected.
 */
#include "korvane-core/feed/okx_rest.h"

#include "korvane-core/feed/prefetch.h"

#include <fmt/format.h>

#include <algorithm>

namespace korvane::feed {

namespace {

constexpr std::size_t kPageSize = 300;

// A non-zero "code" with an empty "data" is the exchange refusing, not an empty history.
std::optional<std::string> okx_refusal(const VenueAnswer& a, std::string_view what) {
  // Returning nothing means that no refusal was recognised, not that the answer is usable: a body
  // that is not an object is left for data_array to reject.
  if (!a.json.is_object()) return std::nullopt;
  const std::string code = json_code_text(a.json.find("code"));
  if (code.empty() || code == "0") return std::nullopt;
  const kit::JsonValue* data = a.json.find("data");
  if (data && data->is_array() && data->size() > 0) return std::nullopt;
  std::string message;
  if (const auto* m = a.json.find("msg"); m && m->is_string()) message = m->as_string();
  // Either the HTTP status or one of these two body codes marks rate limiting, so a limit reported
  // only in the body is caught too.
  const bool limited = a.status == 429 || code == "50011" || code == "50061";
  return venue_error_text(what, code, message, limited);
}

// An empty array is returned as valid, so a caller that needs a row must check the size itself.
// The pointer refers into root, which has to stay alive while it is used.
const kit::JsonValue* data_array(const kit::JsonValue& root) {
  if (!root.is_object()) return nullptr;
  const kit::JsonValue* data = root.find("data");
  return data && data->is_array() ? data : nullptr;
}

VenueTarget target(std::string native, std::string relay) {
  return venue_request_target(venue_rest_hosts().okx, native, relay);
}

net::Task<std::expected<std::vector<market::Candle>, std::string>> page_coro(market::VenueSymbol s, std::string bar,
                                                                             std::size_t n,
                                                                             std::optional<std::int64_t> after) {
  std::string query = fmt::format("?instId={}&bar={}&limit={}", url_part(s.pair), bar, n);
  if (after) query += fmt::format("&after={}", *after);
  auto op = fetch_venue_page(target("/api/v5/market/candles" + query, "/v1/okx/candles" + query),
                             venue_http_client(market::Venue::Okx), false);
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // This check has to come before data_array: a refusal with an empty "data" array passes that
  // test and would be decoded as a successful page without candles.
  if (auto refused = okx_refusal(*answer, "okx candles")) co_return std::unexpected(std::move(*refused));
  const kit::JsonValue* data = data_array(answer->json);
  if (!data) co_return std::unexpected(with_status_note("okx candles: missing data", answer->status));
  co_return decode_okx_candle_row(data->items());
}

net::Task<std::expected<Ticker24h, std::string>> ticker_coro(market::VenueSymbol s) {
  const std::string query = fmt::format("?instId={}", url_part(s.pair));
  auto op = fetch_venue_answer(target("/api/v5/market/ticker" + query, "/v1/okx/ticker" + query),
                               venue_http_client(market::Venue::Okx));
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (auto refused = okx_refusal(*answer, "okx ticker")) co_return std::unexpected(std::move(*refused));
  const kit::JsonValue* data = data_array(answer->json);
  // The ticker needs a row to read, so here an empty array is an error; without this test
  // items()[0] would read past the end.
  if (!data || data->size() == 0) co_return std::unexpected(with_status_note("okx ticker: empty data", answer->status));
  const kit::JsonValue& row = data->items()[0];
  Ticker24h t;
  t.symbol = s.pair;
  t.last_price = read_numeric_text(row, "last");
  const double open = read_numeric_text(row, "open24h");
  t.high_price = read_numeric_text(row, "high24h");
  t.low_price = read_numeric_text(row, "low24h");
  t.volume = read_numeric_text(row, "vol24h");
  // Change against the opening price: open 200 and last 210 give (210 - 200) / 200 * 100 = 5. An
  // open of zero or less gives 0 instead of a meaningless quotient.
  t.price_change_percent = open > 0 ? (t.last_price - open) / open * 100.0 : 0.0;
  co_return t;
}

net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> instruments_coro(bool perp) {
  const std::string query = fmt::format("?instType={}", perp ? "SWAP" : "SPOT");
  auto op = fetch_venue_answer(target("/api/v5/public/instruments" + query, "/v1/okx/instruments" + query),
                               venue_http_client(market::Venue::Okx));
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (auto refused = okx_refusal(*answer, "okx instruments")) co_return std::unexpected(std::move(*refused));
  const kit::JsonValue* data = data_array(answer->json);
  if (!data) co_return std::unexpected(with_status_note("okx instruments: missing data array", answer->status));
  co_return decode_okx_instruments(data->items(), perp);
}

}  // namespace

std::optional<std::string_view> okx_bar(market::Timeframe tf) {
  using K = market::TimeframeKind;
  // Letter case matters in these codes: "1m" is the minute bar, "1Mutc" the month.
  static constexpr std::pair<K, std::string_view> kOkxCodes[] = {
      {K::M1, "1m"},
      {K::M3, "3m"},
      {K::M5, "5m"},
      {K::M15, "15m"},
      {K::M30, "30m"},
      {K::H1, "1H"},
      {K::H2, "2H"},
      {K::H4, "4H"},
      // The plain codes from 6H up open at UTC+8; the "utc" codes line up with the other venues.
      {K::H6, "6Hutc"},
      {K::H12, "12Hutc"},
      {K::D1, "1Dutc"},
      {K::W1, "1Wutc"},
      {K::MN1, "1Mutc"},
  };
  return timeframe_code(tf, kOkxCodes);
}

std::vector<market::Candle> decode_okx_candle_row(std::span<const kit::JsonValue> rows) {
  std::vector<market::Candle> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto c = decode_text_candle_row(row);
    if (!c) continue;
    // Rows of eight or fewer elements carry no flag and are kept, as is a row whose flag is
    // anything but the text "0". The result can be shorter than the input but keeps its order.
    if (row.size() > 8) {
      const kit::JsonValue& confirm = row.items()[8];
      if (confirm.is_string() && confirm.as_string() == "0") continue;
    }
    out.push_back(*c);
  }
  return out;
}

net::Task<std::expected<market::CandleSeries, std::string>> okx_candles(market::VenueSymbol symbol,
                                                                        market::Timeframe tf, std::uint64_t limit,
                                                                        std::optional<std::int64_t> end) {
  const auto bar = okx_bar(tf);
  if (!bar) return unsupported_timeframe("OKX", tf);
  // "after" excludes its own time, so the anchor itself asks for the bars before it.
  PageLoop loop{static_cast<std::size_t>(std::min<std::uint64_t>(limit, kPageSize)), true,
                [](std::int64_t anchor) { return anchor; }};
  // The callback can run once per page, so it copies its captures and moves the copies into the
  // coroutine. Moving the captures themselves would leave nothing for the next page.
  PageFetch page = [symbol = std::move(symbol), b = std::string(*bar)](std::size_t n, std::optional<std::int64_t> e) {
    auto s = symbol;
    auto bb = b;
    return page_coro(std::move(s), std::move(bb), n, e);
  };
  return fetch_candle_pages(std::move(loop), limit, end, std::move(page));
}

net::Task<std::expected<Ticker24h, std::string>> okx_ticker(market::VenueSymbol symbol) {
  return ticker_coro(std::move(symbol));
}

net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> okx_instruments(bool perp) {
  return instruments_coro(perp);
}

}  // namespace korvane::feed
