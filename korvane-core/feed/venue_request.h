#pragma once
// The request frame shared by the venue REST clients: request target (venue host or relay),
// one HTTP client per venue, JSON fetch, numeric text fields, the backward page loop of
// candle history and the coalescing of identical relay requests in flight.
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/market/timeframe.h"
#include "korvane-core/net/http_client.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane::feed {

struct VenueTarget {
  std::string url;
  std::optional<std::string> bearer;  // set only on the relay path

  bool via_relay() const { return bearer.has_value(); }
  std::vector<net::HttpHeader> headers() const;
};

// Relay when broker_rest_config() yields one (token copied now), else the venue's own host.
VenueTarget venue_request_target(std::string_view venue_host, std::string_view native_path_query,
                                 std::string_view relay_path_query);

// One client per venue, built on first use with the client's defaults.
net::HttpClient& venue_http_client(market::Venue venue);

// A decimal text as a 64-bit float; text that does not parse gives 0.
double parse_f64_or_zero(std::string_view text);
// The text field `key` of an object as a number; missing, not a text, or unparsable gives 0.
double read_numeric_text(const kit::JsonValue& obj, std::string_view key);

// A venue's code for each timeframe it serves.
using TimeframeCodes = std::span<const std::pair<market::TimeframeKind, std::string_view>>;
// The code of `tf` in `codes`; none for a timeframe the venue does not serve.
std::optional<std::string_view> timeframe_code(market::Timeframe tf, TimeframeCodes codes);
// A call that fails at once with `text`.
template <class T>
net::Task<std::expected<T, std::string>> venue_fail_now(std::string text) {
  co_return std::unexpected(std::move(text));
}
// A candle request that fails at once with "<venue>: unsupported timeframe <tf>".
net::Task<std::expected<market::CandleSeries, std::string>> unsupported_timeframe(std::string_view venue,
                                                                                  market::Timeframe tf);

struct PageLoop {
  std::size_t page_size = 200;
  bool newest_first = true;  // answer order of one page
  // End of the next page from the oldest bar time of the page just read.
  std::function<std::int64_t(std::int64_t anchor)> next_end;
};

// One page of at most n bars ending at `end`, decoded rows in the exchange's answer order.
using PageFetch = std::function<net::Task<std::expected<std::vector<market::Candle>, std::string>>(
    std::size_t n, std::optional<std::int64_t> end)>;

inline constexpr std::size_t kMaxPageRequests = 20;

// Pages backwards until `limit` bars, an empty page, a repeated page or 20 requests.
net::Task<std::expected<market::CandleSeries, std::string>> fetch_candle_pages(PageLoop loop, std::uint64_t limit,
                                                                               std::optional<std::int64_t> end,
                                                                               PageFetch page);

// The answer's status and body bytes, shared by every request that joined the flight.
struct CoalescedBody {
  int status = 0;
  std::string body;
};
using SharedBody = std::shared_ptr<const CoalescedBody>;

inline constexpr std::string_view kLeaderDroppedText = "request_coalesce: leader dropped before broadcast";

// Identical relay candle requests in flight share one upstream request. Keyed by the full URL.
class RequestCoalesce {
 public:
  net::Task<std::expected<SharedBody, std::string>> fetch(net::HttpClient& client, std::string url,
                                                          std::optional<std::string> bearer);
  std::size_t in_flight() const;
  // Requests waiting on the flight of `url` for its leader's answer.
  std::size_t followers(const std::string& url) const;

  struct Flight;

 private:
  net::Task<std::expected<SharedBody, std::string>> fetch_coro(net::HttpClient& client, std::string url,
                                                               std::optional<std::string> bearer);

  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;
};

RequestCoalesce& request_coalesce();

// Parses shared body bytes as one JSON value (the JSON reader's error text on failure).
std::expected<kit::JsonValue, std::string> parse_venue_body(std::string_view body);

// Errors reach the feed interface as their display text.
inline std::string feed_error_text(const std::string& e) { return e; }
inline std::string feed_error_text(const net::HttpError& e) { return e.text; }
inline std::string feed_error_text(const kit::JsonError& e) { return e.to_string(); }

}  // namespace korvane::feed
