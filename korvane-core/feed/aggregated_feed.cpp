/*
 * Loads candle history for aggregated symbols from the relay. A request checks its symbol and
 * timeframe, waits until a broker token is available, sends an authorised GET and turns the JSON
 * body into a candle series. Failures on that path come back as error text. Ticker requests do no
 * network work and answer at once with a ticker that carries only the symbol.
 */
#include "korvane-core/feed/aggregated_feed.h"

#include "korvane-core/net/runtime.h"

#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/venue_request.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/net/http_client.h"

#include <fmt/format.h>

#include <algorithm>

namespace korvane::feed {

namespace {

using market::TimeframeKind;
using SeriesResult = std::expected<market::CandleSeries, std::string>;

constexpr auto kTokenPoll = std::chrono::milliseconds(250);

// One client, created on first use, serves all requests of this feed.
net::HttpClient& agg_http_client() {
  static net::HttpClient client;
  return client;
}

// A missing or non-numeric field reads as 0, so a bad price or volume does not drop the row or
// fail the body.
float number_f32(const kit::JsonValue& row, std::string_view key) {
  const kit::JsonValue* v = row.find(key);
  return v && v->is_number() ? static_cast<float>(v->as_f64()) : 0.0f;
}

net::Task<SeriesResult> candles_coro(std::string symbol, market::Timeframe tf, std::uint64_t limit,
                                     std::optional<std::int64_t> end, std::chrono::milliseconds token_wait) {
  // Symbol and timeframe are checked before the token wait, so a request that can't succeed fails
  // at once.
  if (!market::parse_agg_symbol(symbol)) co_return std::unexpected(fmt::format("AGG: unrecognised symbol {}", symbol));
  const auto interval = agg_interval_text(tf);
  if (!interval)
    co_return std::unexpected(fmt::format("AGG: unsupported timeframe {}", market::timeframe_debug_text(tf)));
  const auto started = std::chrono::steady_clock::now();
  std::optional<BrokerRestConfig> cfg;
  std::string token;
  // The configuration is read again on each pass because sign-in may happen while the request
  // waits. The deadline is tested after the read, so even a zero token_wait gets one try.
  for (;;) {
    cfg = broker_rest_config();
    if (cfg) token = cfg->token_text();
    if (cfg && !token.empty()) break;
    if (std::chrono::steady_clock::now() - started >= token_wait)
      co_return std::unexpected(
          std::string("AGG: not signed in (no broker token after 10s) \xE2\x80\x94 sign in to load AGG history"));
    auto sl = net::sleep_for(kTokenPoll);
    co_await std::move(sl);
  }
  // The relay is asked for 50 to 1500 bars: a limit of 10 becomes 50 and 5000 becomes 1500. A
  // caller can therefore receive more or fewer bars than it asked for.
  const std::uint64_t n = std::clamp(limit, agg_candles_min_limit, agg_candles_max_limit);
  std::string url = cfg->url(fmt::format("/v1/agg/candles?symbol={}&interval={}&limit={}", symbol, *interval, n));
  if (end) url += fmt::format("&end={}", *end);
  std::vector<net::HttpHeader> headers{{"Authorization", fmt::format("Bearer {}", token)}};
  auto op = agg_http_client().get(std::move(url), std::move(headers));
  auto res = co_await std::move(op);
  if (!res) co_return std::unexpected(res.error().text);
  // Only 400 to 599 count as HTTP failures here. A body with another status goes to the decoder
  // and fails there if it has no candles array.
  if (res->status >= 400 && res->status <= 599) co_return std::unexpected(res->error_for_status().error().text);
  co_return decode_agg_candles(res->body);
}

FeedResult<Ticker24h> zero_ticker(std::string symbol) { co_return Ticker24h{std::move(symbol)}; }

}  // namespace

std::optional<std::string_view> agg_interval_text(market::Timeframe tf) {
  static constexpr std::pair<TimeframeKind, std::string_view> kAggCodes[] = {
      {TimeframeKind::M1, "1m"},   {TimeframeKind::M3, "3m"},   {TimeframeKind::M5, "5m"}, {TimeframeKind::M15, "15m"},
      {TimeframeKind::M30, "30m"}, {TimeframeKind::H1, "1h"},   {TimeframeKind::H2, "2h"}, {TimeframeKind::H4, "4h"},
      {TimeframeKind::H6, "6h"},   {TimeframeKind::H12, "12h"}, {TimeframeKind::D1, "1d"}, {TimeframeKind::W1, "1w"},
  };
  return timeframe_code(tf, kAggCodes);
}

// Invalid JSON or a missing "candles" array fails the whole body, while a row without a usable
// time is only skipped. An empty array gives an empty series.
std::expected<market::CandleSeries, std::string> decode_agg_candles(std::string_view body) {
  auto v = kit::parse_json(body);
  if (!v) return std::unexpected(v.error().to_string());
  const kit::JsonValue* arr = v->is_object() ? v->find("candles") : nullptr;
  if (!arr || !arr->is_array()) return std::unexpected(std::string("AGG: missing candles array"));
  auto out = market::candle_series_with_capacity(arr->size());
  for (const auto& row : arr->items()) {
    if (!row.is_object()) continue;
    const kit::JsonValue* t = row.find("t");
    if (!t || !t->is_integer() || t->out_of_range()) continue;
    // Candle times are signed, so an unsigned value above INT64_MAX has to be skipped before
    // as_i64 reads it.
    if (t->kind() == kit::JsonKind::UInt && t->as_u64() > static_cast<std::uint64_t>(INT64_MAX)) continue;
    market::candle_series_push(out, market::Candle{t->as_i64(), number_f32(row, "o"), number_f32(row, "h"),
                                                   number_f32(row, "l"), number_f32(row, "c"), number_f32(row, "v")});
  }
  return out;
}

// The coroutine is a free function that gets token_wait_ by value, so a running request doesn't
// use the feed object.
FeedResult<market::CandleSeries> AggFeed::fetch_candles(std::string symbol, market::Timeframe timeframe,
                                                        std::uint64_t limit, std::optional<std::int64_t> end) const {
  return candles_coro(std::move(symbol), timeframe, limit, end, token_wait_);
}

FeedResult<Ticker24h> AggFeed::fetch_ticker(std::string symbol) const { return zero_ticker(std::move(symbol)); }

}  // namespace korvane::feed
