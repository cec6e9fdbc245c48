/*
 * Implements the feeds of four exchanges on one shared class, together with the request,
 * error-text and number-parsing helpers for their REST answers. A VenueFeedSpec supplies the
 * symbol parser, the candle and ticker calls and the message prefixes, and VenueFeed runs the same
 * steps over it: parse the symbol, make the call, turn an error into feed text. Live data comes
 * from polling the ticker call at an interval. The REST hosts are the shared mutable state here
 * and are read and replaced under one mutex.
 */
#include "korvane-core/feed/venue_feeds.h"

#include "korvane-core/net/runtime.h"

#include <spdlog/spdlog.h>
#include "korvane-core/feed/binance_feed.h"
#include "korvane-core/feed/bitfinex_rest.h"
#include "korvane-core/feed/bitmex_rest.h"
#include "korvane-core/feed/bybit_rest.h"
#include "korvane-core/feed/okx_rest.h"
#include "korvane-core/feed/venue_request.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>

namespace korvane::feed {

namespace {

std::mutex& venue_hosts_mu() {
  static std::mutex m;
  return m;
}
VenueRestHosts& venue_hosts_slot() {
  static VenueRestHosts h;
  return h;
}

spdlog::logger& venue_log() {
  // The static pointer keeps the logger alive, which makes the returned reference valid for later
  // calls.
  static const std::shared_ptr<spdlog::logger> logger = kit::logger(std::string(kVenueFeedLogger));
  return *logger;
}

std::string rate_limit_note(std::string error) {
  error += " (HTTP 429 rate limit)";
  return error;
}

net::Task<std::expected<VenueAnswer, std::string>> answer_coro(VenueTarget target, net::HttpClient& client) {
  auto op = client.get(target.url, target.headers());
  auto res = co_await std::move(op);
  if (!res) co_return std::unexpected(res.error().text);
  // The body is parsed whatever the status, so a venue's JSON error reaches the caller as an
  // answer with its status. Only a body that does not parse becomes an error, with the status
  // noted in the text.
  auto json = parse_venue_body(res->body);
  if (!json) co_return std::unexpected(with_status_note(std::move(json.error()), res->status));
  co_return VenueAnswer{res->status, std::move(*json)};
}

net::Task<std::expected<VenueAnswer, std::string>> venue_page_coro(VenueTarget target, net::HttpClient& client,
                                                                   bool coalesce) {
  // Only a request through the relay can be coalesced; a direct one takes the plain path even when
  // coalesce is true.
  if (!coalesce || !target.via_relay()) {
    auto op = answer_coro(std::move(target), client);
    co_return co_await std::move(op);
  }
  auto op = request_coalesce().fetch(client, target.url, target.bearer);
  auto body = co_await std::move(op);
  if (!body) co_return std::unexpected(std::move(body.error()));
  // The coalesced fetch hands back the raw body, so each caller parses it for itself and ends with
  // the same VenueAnswer as on the plain path.
  auto json = parse_venue_body((*body)->body);
  if (!json) co_return std::unexpected(with_status_note(std::move(json.error()), (*body)->status));
  co_return VenueAnswer{(*body)->status, std::move(*json)};
}

}  // namespace

VenueRestHosts venue_rest_hosts() {
  std::lock_guard lk(venue_hosts_mu());
  // The copy is made while the lock is held, so a later change of hosts does not affect a caller
  // that already has one.
  return venue_hosts_slot();
}

void set_venue_rest_hosts(VenueRestHosts hosts) {
  std::lock_guard lk(venue_hosts_mu());
  venue_hosts_slot() = std::move(hosts);
}

// The task keeps a reference to client across its waits, so the client must outlive it; the target
// is moved in and owned by the task.
net::Task<std::expected<VenueAnswer, std::string>> fetch_venue_answer(VenueTarget target, net::HttpClient& client) {
  return answer_coro(std::move(target), client);
}

net::Task<std::expected<VenueAnswer, std::string>> fetch_venue_page(VenueTarget target, net::HttpClient& client,
                                                                    bool coalesce) {
  return venue_page_coro(std::move(target), client, coalesce);
}

// Joins the parts and leaves out what is empty: "klines", "10001", "bad symbol" and true give
// "klines: bad symbol (code 10001) (HTTP 429 rate limit)". An empty message reads "error".
std::string venue_error_text(std::string_view what, std::string_view code, std::string_view message,
                             bool rate_limited) {
  std::string out = fmt::format("{}: {}", what, message.empty() ? std::string_view("error") : message);
  if (!code.empty()) out += fmt::format(" (code {})", code);
  return rate_limited ? rate_limit_note(std::move(out)) : out;
}

std::string with_status_note(std::string error, int status) {
  // Tested first, since 429 would otherwise get the general status note below.
  if (status == 429) return rate_limit_note(std::move(error));
  // A gateway's or proxy's page is no answer of the venue: the status is what explains it.
  if (status != 0 && (status < 200 || status > 299)) error += fmt::format(" (HTTP status {})", status);
  return error;
}

// Makes a code comparable whether it was sent as a string or a number: "10001" and 10001 give the
// same text. A null pointer or another kind, such as a fraction, gives an empty text, which
// venue_error_text leaves out.
std::string json_code_text(const kit::JsonValue* v) {
  if (!v) return {};
  if (v->is_string()) return v->as_string();
  if (v->kind() == kit::JsonKind::UInt) return std::to_string(v->as_u64());
  if (v->kind() == kit::JsonKind::Int) return std::to_string(v->as_i64());
  return {};
}

std::string url_part(std::string_view value) { return kit::percent_encode(value); }

std::optional<std::int64_t> parse_i64_text(std::string_view text) {
  // std::from_chars does not accept a leading plus, so it is removed here: "+5" reads as 5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // With the plus gone, "+-5" would otherwise read as -5.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  std::int64_t out = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be used up: "12a" is refused although its start parses, and so is a number
  // too large for 64 bits.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<float> parse_f32_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float out = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The same strictness as for integers: "1.5x", an empty text and a value outside float's range
  // give none.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<market::Candle> decode_text_candle_row(const kit::JsonValue& row) {
  // Elements after the sixth are ignored; a shorter row is refused before it is indexed.
  if (!row.is_array() || row.size() < 6) return std::nullopt;
  const auto items = row.items();
  for (std::size_t i = 0; i < 6; ++i)
    if (!items[i].is_string()) return std::nullopt;
  auto t = parse_i64_text(items[0].as_string());
  if (!t) return std::nullopt;
  float v[5];
  for (std::size_t i = 0; i < 5; ++i) {
    // Element 0 is the time, so the five figures start at index 1 and go into the candle in the
    // row's order. One that does not parse drops the whole row.
    auto f = parse_f32_text(items[i + 1].as_string());
    if (!f) return std::nullopt;
    v[i] = *f;
  }
  return market::Candle{*t, v[0], v[1], v[2], v[3], v[4]};
}

std::int64_t end_before(std::int64_t anchor) {
  // Steps to the millisecond or other unit just before the anchor: 1000 gives 999. The lowest
  // value is returned as it is, because subtracting from it would overflow.
  return anchor == std::numeric_limits<std::int64_t>::min() ? anchor : anchor - 1;
}

// --- the feed family ------------------------------------------------------------------------

namespace {

template <class T>
FeedResult<T> with_text_error(net::Task<std::expected<T, std::string>> call) {
  auto r = co_await std::move(call);
  if (!r) co_return std::unexpected(feed_error_text(r.error()));
  co_return std::move(*r);
}

// spec is a reference used after every wait, so the object behind it must outlive the task.
net::Task<void> venue_poll_coro(const VenueFeedSpec& spec, VenuePollSettings poll, std::string symbol,
                                SharedQuote quote, SharedTradeRing ring) {
  auto parsed = spec.parse(symbol);
  // The symbol is parsed once before the loop; a bad one is logged and ends the task without a
  // request.
  if (!parsed) {
    venue_log().warn("{}{}", spec.live_parse_log, symbol);
    co_return;
  }
  const auto clock = poll.clock ? poll.clock : kit::system_clock();
  for (;;) {
    // The parsed symbol is not moved, as each round needs it again.
    auto op = spec.ticker(*parsed);
    auto snap = co_await std::move(op);
    // A failed round is only logged: the held quote stays, and the next try comes after the usual
    // interval.
    if (!snap) {
      venue_log().warn("{}{}: {}", spec.poll_error_log, symbol, feed_error_text(snap.error()));
    } else if (quote && ring) {
      // The clamp turns a clock before the epoch into 0, so the poll is never stamped with a
      // negative time.
      apply_ticker_poll(*snap, quote, *ring, std::max<std::int64_t>(clock->now_unix_ms(), 0));
    }
    // The interval starts when the round ends, so 5 s with a request of 1 s gives a round about
    // every 6 s.
    auto wait = net::sleep_for(poll.interval);
    co_await std::move(wait);
  }
}

}  // namespace

VenueFeed::VenueFeed(const VenueFeedSpec& spec, VenuePollSettings poll) : spec_(spec), poll_(std::move(poll)) {}

FeedResult<market::CandleSeries> VenueFeed::fetch_candles(std::string symbol, market::Timeframe timeframe,
                                                          std::uint64_t limit, std::optional<std::int64_t> end) const {
  auto parsed = spec_.parse(symbol);
  // A symbol the venue cannot parse fails at once, with no request made.
  if (!parsed) {
    std::string text = fmt::format("{}{}", spec_.parse_error, symbol);
    return venue_fail_now<market::CandleSeries>(std::move(text));
  }
  auto call = spec_.candles(std::move(*parsed), timeframe, limit, end);
  return with_text_error<market::CandleSeries>(std::move(call));
}

FeedResult<Ticker24h> VenueFeed::fetch_ticker(std::string symbol) const {
  auto parsed = spec_.parse(symbol);
  if (!parsed) {
    std::string text = fmt::format("{}{}", spec_.parse_error, symbol);
    return venue_fail_now<Ticker24h>(std::move(text));
  }
  auto call = spec_.ticker(std::move(*parsed));
  return with_text_error<Ticker24h>(std::move(call));
}

net::Task<void> VenueFeed::poll_live(std::string symbol, SharedQuote quote, SharedTradeRing ring) const {
  return venue_poll_coro(spec_, poll_, std::move(symbol), std::move(quote), std::move(ring));
}

void VenueFeed::spawn_live(std::string symbol, LiveTargets targets, net::Runtime& runtime) const {
  // Only the quote slot and the trade ring are passed on; polling does not fill the tape or the
  // candle series.
  auto task = poll_live(std::move(symbol), std::move(targets.latest_quote), std::move(targets.trade_ring));
  runtime.spawn(std::move(task), "venue ticker poll");
}

namespace {

// The initialisers are positional, and the last three are prefixes of the same type, so their
// order matters: fetch error, live parse log, poll log. The symbol is appended directly, which is
// why each ends in a space.
const VenueFeedSpec kBybit{"bybit",
                           "Bybit",
                           &market::parse_bybit_symbol,
                           &bybit_klines,
                           &bybit_ticker,
                           "cannot parse Bybit symbol: ",
                           "BybitFeed: cannot parse symbol for live stream: ",
                           "Bybit ticker poll error for "};
const VenueFeedSpec kOkx{"okx",
                         "OKX",
                         &market::parse_okx_symbol,
                         &okx_candles,
                         &okx_ticker,
                         "cannot parse OKX symbol: ",
                         "OkxFeed: cannot parse symbol for live stream: ",
                         "OKX ticker poll error for "};
const VenueFeedSpec kBitmex{"bitmex",
                            "BitMEX",
                            &market::parse_bitmex_symbol,
                            &bitmex_candles,
                            &bitmex_ticker,
                            "cannot parse BitMEX symbol: ",
                            "BitmexFeed: cannot parse symbol for live stream: ",
                            "BitMEX ticker poll error for "};
const VenueFeedSpec kBitfinex{"bitfinex",
                              "Bitfinex",
                              &market::parse_bitfinex_symbol,
                              &bitfinex_candles,
                              &bitfinex_ticker,
                              "cannot parse Bitfinex symbol: ",
                              "BitfinexFeed: cannot parse symbol for live stream: ",
                              "Bitfinex ticker poll error for "};

}  // namespace

BybitFeed::BybitFeed(VenuePollSettings poll) : VenueFeed(kBybit, std::move(poll)) {}
OkxFeed::OkxFeed(VenuePollSettings poll) : VenueFeed(kOkx, std::move(poll)) {}
BitmexFeed::BitmexFeed(VenuePollSettings poll) : VenueFeed(kBitmex, std::move(poll)) {}
BitfinexFeed::BitfinexFeed(VenuePollSettings poll) : VenueFeed(kBitfinex, std::move(poll)) {}

// Adds the four feeds, each built with its default poll settings.
void register_venue_feeds(FeedRegistry& registry) {
  feed_registry_register(registry, std::make_shared<BybitFeed>());
  feed_registry_register(registry, std::make_shared<OkxFeed>());
  feed_registry_register(registry, std::make_shared<BitmexFeed>());
  feed_registry_register(registry, std::make_shared<BitfinexFeed>());
}

}  // namespace korvane::feed
