#pragma once
// Bybit, OKX, BitMEX and Bitfinex behind the Feed interface: one family of stateless feed
// objects whose live stream polls the 24-hour ticker, plus the pieces the four REST clients
// share (hosts, answers with their status, venue error texts).
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/venue_request.h"
#include "korvane-core/kit/clock.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::feed {

// --- shared by the venue REST clients -------------------------------------------------------

// Public REST hosts of the four venues; tests point them at local doubles.
struct VenueRestHosts {
  std::string bybit = "https://api.bybit.com";
  std::string okx = "https://www.okx.com";
  std::string bitmex = "https://www.bitmex.com";
  std::string bitfinex = "https://api-pub.bitfinex.com";
};
VenueRestHosts venue_rest_hosts();
void set_venue_rest_hosts(VenueRestHosts hosts);

// A parsed answer with its HTTP status.
struct VenueAnswer {
  int status = 0;
  kit::JsonValue json;
};

// GET and parse whatever the status. A 429 whose body is not JSON still reads as a rate limit.
net::Task<std::expected<VenueAnswer, std::string>> fetch_venue_answer(VenueTarget target, net::HttpClient& client);
// As fetch_venue_answer, but relay requests join identical ones in flight when `coalesce`.
net::Task<std::expected<VenueAnswer, std::string>> fetch_venue_page(VenueTarget target, net::HttpClient& client,
                                                                    bool coalesce);

// "{what}: {message} (code {code})", marked as a 429 rate limit when `rate_limited`.
std::string venue_error_text(std::string_view what, std::string_view code, std::string_view message, bool rate_limited);
// Appends the 429 mark, or the HTTP status of any other answer outside 2xx, to an error of
// an answer whose body was not the venue's.
std::string with_status_note(std::string error, int status);

// A JSON code that is a number or a text, as text ("" when absent or of another kind).
std::string json_code_text(const kit::JsonValue* v);

// Query and path values are percent-encoded so that a symbol cannot add parameters.
std::string url_part(std::string_view value);

// Decimal integer text with an optional sign that fits 64 bits; 32-bit float text.
std::optional<std::int64_t> parse_i64_text(std::string_view text);
std::optional<float> parse_f32_text(std::string_view text);
// A row of at least six texts: time, open, high, low, close, volume.
std::optional<market::Candle> decode_text_candle_row(const kit::JsonValue& row);

// Next page end one millisecond before the anchor, saturating.
std::int64_t end_before(std::int64_t anchor);

// --- the feed family ------------------------------------------------------------------------

using VenueCandleCall = net::Task<std::expected<market::CandleSeries, std::string>> (*)(market::VenueSymbol,
                                                                                        market::Timeframe,
                                                                                        std::uint64_t,
                                                                                        std::optional<std::int64_t>);
using VenueTickerCall = net::Task<std::expected<Ticker24h, std::string>> (*)(market::VenueSymbol);

// What tells the four members apart.
struct VenueFeedSpec {
  std::string_view id;
  std::string_view display_name;
  std::optional<market::VenueSymbol> (*parse)(std::string_view symbol);
  VenueCandleCall candles;
  VenueTickerCall ticker;
  std::string_view parse_error;     // "cannot parse Bybit symbol: "
  std::string_view live_parse_log;  // "BybitFeed: cannot parse symbol for live stream: "
  std::string_view poll_error_log;  // "Bybit ticker poll error for "
};

// The poll cadence and the clock that stamps poll trades; tests shorten the one and fix the other.
struct VenuePollSettings {
  std::chrono::milliseconds interval{5000};
  std::shared_ptr<const kit::Clock> clock;  // null: the system clock
};

inline constexpr std::string_view kVenueFeedLogger = "korvane_core::feed";

class VenueFeed : public Feed {
 public:
  VenueFeed(const VenueFeedSpec& spec, VenuePollSettings poll);

  std::string_view id() const override { return spec_.id; }
  std::string_view display_name() const override { return spec_.display_name; }
  FeedCapabilities capabilities() const override { return exchange_capabilities; }
  FeedResult<market::CandleSeries> fetch_candles(std::string symbol, market::Timeframe timeframe, std::uint64_t limit,
                                                 std::optional<std::int64_t> end) const override;
  FeedResult<Ticker24h> fetch_ticker(std::string symbol) const override;
  // Polls the ticker into the quote cell and the trade ring until the runtime ends.
  void spawn_live(std::string symbol, LiveTargets targets, net::Runtime& runtime) const override;

  // The polling loop itself, for callers that run it on their own.
  net::Task<void> poll_live(std::string symbol, SharedQuote quote, SharedTradeRing ring) const;

 private:
  const VenueFeedSpec& spec_;
  VenuePollSettings poll_;
};

class BybitFeed final : public VenueFeed {
 public:
  explicit BybitFeed(VenuePollSettings poll = {});
};
class OkxFeed final : public VenueFeed {
 public:
  explicit OkxFeed(VenuePollSettings poll = {});
};
class BitmexFeed final : public VenueFeed {
 public:
  explicit BitmexFeed(VenuePollSettings poll = {});
};
class BitfinexFeed final : public VenueFeed {
 public:
  explicit BitfinexFeed(VenuePollSettings poll = {});
};

// Registers one shared instance of each under "bybit", "okx", "bitmex" and "bitfinex".
void register_venue_feeds(FeedRegistry& registry);

}  // namespace korvane::feed
