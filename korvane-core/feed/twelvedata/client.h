#pragma once
// The shared vendor REST client and its one request routine: route (relay or direct), take
// the credits once, run the attempts under the retry policy, classify and decode answers.
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/twelvedata/credit_limiter.h"
#include "korvane-core/feed/twelvedata/vendor_error.h"
#include "korvane-core/net/http_client.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::twelvedata {

// REST base and price websocket base; tests point them at local doubles.
struct TwelvedataHosts {
  std::string rest = "https://api.twelvedata.com";
  std::string ws = "wss://ws.twelvedata.com";
};
TwelvedataHosts twelvedata_hosts();
void set_twelvedata_hosts(TwelvedataHosts hosts);

inline constexpr std::size_t kBodyExcerptBytes = 256;

struct TwelvedataConfig {
  std::string api_key;  // never trimmed
  std::chrono::milliseconds timeout{std::chrono::seconds(15)};
  bool broker_eligible = false;
  TwelvedataPlan plan = TwelvedataPlan::Grow;
};

// Key from TWELVEDATA_API_KEY; 15 s, not eligible, Grow.
TwelvedataConfig twelvedata_config_from_env();

using QueryParams = std::vector<std::pair<std::string, std::string>>;

struct TwelvedataClient {
  std::shared_ptr<const std::string> api_key;
  std::shared_ptr<net::HttpClient> relay_http;
  // With a key: its own client whose requests carry the Authorization header below.
  std::shared_ptr<net::HttpClient> vendor_http;
  std::shared_ptr<const std::vector<net::HttpHeader>> vendor_headers;
  std::shared_ptr<CreditLimiter> limiter;
  TwelvedataPlan plan = TwelvedataPlan::Grow;
  bool broker_eligible = false;
  TimeSource time;
};

std::expected<TwelvedataClient, TwelvedataError> build_twelvedata_client(TwelvedataConfig config,
                                                                         TimeSource time = real_time_source());

bool is_relay_rest_path(std::string_view path);

struct ApiErrorBody {
  std::optional<std::uint16_t> code;
  std::optional<std::string> message;
  std::optional<std::string> status;
};
std::optional<ApiErrorBody> parse_api_error_body(std::string_view body);

// "name|k=v|..." with the pairs sorted (stably) by key.
std::string catalog_cache_key(std::string_view name, std::vector<std::pair<std::string, std::string>> pairs);

// One routed request, as every attempt copies it.
struct RoutedRequest {
  std::string url;
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<const std::string> api_key;  // direct route only
  std::shared_ptr<const std::vector<net::HttpHeader>> headers;
  std::shared_ptr<feed::RelayToken> token;  // relay route only
};

std::expected<RoutedRequest, TwelvedataError> route_vendor_request(const TwelvedataClient& client,
                                                                   std::string_view path);

// One attempt: the accepted body text, or the classified error.
net::Task<AttemptResult> send_vendor_request(RoutedRequest request, QueryParams params);

// The generic GET up to the body: route, credits, attempts. Decoding is the caller's.
net::Task<AttemptResult> vendor_get_body(TwelvedataClient client, std::string path, QueryParams params,
                                         std::uint32_t cost);

// "{reader message}: body={excerpt}" as a Decode error.
TwelvedataError decode_failure(std::string_view reader_message, std::string_view body);

// Removes the API key and relay token from a text that may quote a URL or a library error.
std::string mask_secrets(std::string text, std::string_view api_key, std::string_view token = {});

template <class T>
using Decoder = std::function<std::expected<T, std::string>(std::string_view body)>;

namespace detail {
template <class T>
net::Task<std::expected<T, TwelvedataError>> vendor_get_impl(TwelvedataClient client, std::string path,
                                                             QueryParams params, std::uint32_t cost,
                                                             Decoder<T> decode) {
  auto op = vendor_get_body(std::move(client), std::move(path), std::move(params), cost);
  AttemptResult body = co_await std::move(op);
  if (!body) co_return std::unexpected(std::move(body.error()));
  auto rec = decode(*body);
  if (!rec) co_return std::unexpected(decode_failure(rec.error(), *body));
  co_return std::move(*rec);
}
}  // namespace detail

// The one generic vendor GET: the decoded record or a TwelvedataError.
template <class T>
net::Task<std::expected<T, TwelvedataError>> vendor_get(TwelvedataClient client, std::string path, QueryParams params,
                                                        std::uint32_t cost, Decoder<T> decode) {
  return detail::vendor_get_impl<T>(std::move(client), std::move(path), std::move(params), cost, std::move(decode));
}

// A Decoder over a record reader of answer text.
template <class T, class R>
Decoder<T> text_decoder(R read) {
  return [read](std::string_view body) -> std::expected<T, std::string> {
    auto r = read(body);
    if (!r) return std::unexpected(r.error().to_string());
    return T(std::move(*r));
  };
}

}  // namespace korvane::twelvedata
