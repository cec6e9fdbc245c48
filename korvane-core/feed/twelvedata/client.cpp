/*
 * Sends requests to the vendor's REST service, either directly with an API key or through a broker
 * relay with a bearer token. build_twelvedata_client makes the shared parts, and copies of a
 * client share its HTTP clients, key and credit limiter. vendor_get_body chooses the route, waits
 * for credits, then sends with retries. Each attempt ends in a body as valid UTF-8 or in a typed
 * error, with secrets masked in transport errors. The host settings are process-wide and guarded
 * by a mutex.
 */
#include "korvane-core/feed/twelvedata/client.h"

#include "korvane-core/net/runtime.h"

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/utf8.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

namespace korvane::twelvedata {

namespace {

std::mutex g_hosts_mu;
TwelvedataHosts g_hosts;

// An unset variable and one that is not valid UTF-8 both give an empty string, which later counts
// as no key.
std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return {};
  std::string s(v);
  return kit::is_valid_utf8(s) ? s : std::string{};
}

// Paths are compared whole, with the leading slash: /quote matches, /quote/ does not.
constexpr std::array<std::string_view, 4> kRelayRestPaths = {"/news", "/quote", "/statistics", "/time_series"};

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string lossy_utf8(std::string_view s) {
  if (kit::is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xE2 >> 4 is 14, so three bytes. Zero marks a byte
    // that cannot start a character, such as a continuation byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len && i + len <= s.size() && kit::is_valid_utf8(s.substr(i, len))) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      // Only one byte is skipped, so that a valid character right after a bad byte is kept. A text
      // ending in the cut sequence E2 82 gets two replacement characters.
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

std::string excerpt(std::string_view body) {
  if (body.size() <= kBodyExcerptBytes) return std::string(body);
  // body[cut] is the first byte left out and exists because the body is longer than the limit. If
  // it is a continuation byte, its character began earlier and is dropped whole.
  size_t cut = kBodyExcerptBytes;
  // Never split a character: back up over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return std::string(body.substr(0, cut)) + "\u2026";
}

// Parameters keep their order and repeated names stay. The base must not hold a query of its own,
// since a question mark is always added before the first parameter.
std::string build_url(const std::string& base, const QueryParams& params) {
  if (params.empty()) return base;
  std::string url = base;
  url += '?';
  bool first = true;
  for (const auto& [k, v] : params) {
    if (!first) url += '&';
    first = false;
    url += kit::form_urlencode(k);
    url += '=';
    url += kit::form_urlencode(v);
  }
  return url;
}

}  // namespace

// Returns a copy made under the lock, so a later set_twelvedata_hosts does not change what the
// caller holds.
TwelvedataHosts twelvedata_hosts() {
  std::lock_guard lk(g_hosts_mu);
  return g_hosts;
}

void set_twelvedata_hosts(TwelvedataHosts hosts) {
  std::lock_guard lk(g_hosts_mu);
  g_hosts = std::move(hosts);
}

TwelvedataConfig twelvedata_config_from_env() {
  TwelvedataConfig c;
  c.api_key = env_text("TWELVEDATA_API_KEY");
  return c;
}

std::expected<TwelvedataClient, TwelvedataError> build_twelvedata_client(TwelvedataConfig config, TimeSource time) {
  // A client without a key is allowed only for broker-eligible use; route_vendor_request still
  // refuses it for whatever the relay does not take.
  if (config.api_key.empty() && !config.broker_eligible) return std::unexpected(TwelvedataError::missing_api_key());
  net::HttpClientOptions opts;
  opts.timeout = config.timeout;
  TwelvedataClient c;
  try {
    c.relay_http = std::make_shared<net::HttpClient>(opts);
  } catch (const std::exception& e) {
    return std::unexpected(TwelvedataError::http(e.what()));
  }
  auto headers = std::make_shared<std::vector<net::HttpHeader>>();
  if (config.api_key.empty()) {
    c.vendor_http = c.relay_http;
  } else {
    std::string value = "apikey " + config.api_key;
    for (unsigned char b : value) {
      // Control bytes other than tab cannot stand in a header value. A key pasted with a trailing
      // newline fails here, before anything is sent.
      if ((b < 32 && b != 9) || b == 127) return std::unexpected(TwelvedataError::http("failed to parse header value"));
    }
    headers->push_back({"Authorization", std::move(value)});
    try {
      c.vendor_http = std::make_shared<net::HttpClient>(opts);
    } catch (const std::exception& e) {
      return std::unexpected(TwelvedataError::http(e.what()));
    }
  }
  c.vendor_headers = std::move(headers);
  // This must come before the limiter is made, which takes its clock from the same time source as
  // the later waits and retries.
  if (!time.clock) time = real_time_source();
  c.limiter = std::make_shared<CreditLimiter>(plan_credits_per_minute(config.plan), time.clock);
  c.api_key = std::make_shared<const std::string>(std::move(config.api_key));
  c.plan = config.plan;
  c.broker_eligible = config.broker_eligible;
  c.time = std::move(time);
  return c;
}

bool is_relay_rest_path(std::string_view path) {
  return std::find(kRelayRestPaths.begin(), kRelayRestPaths.end(), path) != kRelayRestPaths.end();
}

// Accepts an object or a three-element array. Any object without a repeated or ill-typed field
// gives a result, even {"data":[]} with all fields empty, so callers must check the fields and not
// just the optional.
std::optional<ApiErrorBody> parse_api_error_body(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::nullopt;
  const kit::JsonValue& v = *parsed;
  ApiErrorBody out;
  auto read_code = [&](const kit::JsonValue& x) -> bool {
    if (x.is_null()) return true;
    // The code must fit 16 bits: 429 is taken, while 70000 or a quoted "429" means the body is not
    // read as an error at all.
    if (x.kind() == kit::JsonKind::UInt && x.as_u64() <= 65535) {
      out.code = static_cast<std::uint16_t>(x.as_u64());
      return true;
    }
    return false;
  };
  auto read_text = [](const kit::JsonValue& x, std::optional<std::string>& slot) -> bool {
    if (x.is_null()) return true;
    if (!x.is_string()) return false;
    slot = x.as_string();
    return true;
  };
  if (v.is_object()) {
    bool seen[3] = {false, false, false};
    const auto keys = v.keys();
    const auto items = v.items();
    for (size_t i = 0; i < keys.size(); ++i) {
      int slot = keys[i] == "code" ? 0 : keys[i] == "message" ? 1 : keys[i] == "status" ? 2 : -1;
      if (slot < 0) continue;
      // A repeated field voids the whole body, even if its first value was null.
      if (seen[slot]) return std::nullopt;
      seen[slot] = true;
      const bool ok = slot == 0 ? read_code(items[i]) : read_text(items[i], slot == 1 ? out.message : out.status);
      if (!ok) return std::nullopt;
    }
    return out;
  }
  if (v.is_array()) {
    if (v.size() != 3) return std::nullopt;
    const auto items = v.items();
    if (!read_code(items[0]) || !read_text(items[1], out.message) || !read_text(items[2], out.status))
      return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::string catalog_cache_key(std::string_view name, std::vector<std::pair<std::string, std::string>> pairs) {
  // Sorting by name makes the key independent of argument order: stocks with symbol=A and
  // country=US gives stocks|country=US|symbol=A. The stable sort leaves equal names in the order
  // given.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string key(name);
  for (const auto& [k, v] : pairs) {
    key += '|';
    key += k;
    key += '=';
    key += v;
  }
  return key;
}

std::string mask_secrets(std::string text, std::string_view api_key, std::string_view token) {
  auto replace_all = [&](std::string_view secret) {
    if (secret.empty()) return;
    // The search resumes after the three asterisks just written, so a secret that itself contains
    // an asterisk cannot match them again and loop.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  };
  replace_all(api_key);
  // The URL carries the key form-encoded; mask whatever follows the parameter name too.
  if (!api_key.empty()) replace_all(kit::form_urlencode(api_key));
  for (size_t at = text.find("apikey="); at != std::string::npos; at = text.find("apikey=", at + 1)) {
    size_t start = at + 7;
    // The value ends at the next separator, quote, space or closing parenthesis:
    // apikey=abc&symbol=X becomes apikey=***&symbol=X. This pass runs even when no key was given.
    size_t end = text.find_first_of("&) \"'", start);
    if (end == std::string::npos) end = text.size();
    text.replace(start, end - start, "***");
  }
  replace_all(token);
  return text;
}

TwelvedataError decode_failure(std::string_view reader_message, std::string_view body) {
  return TwelvedataError::decode(fmt::format("{}: body={}", reader_message, excerpt(body)));
}

std::expected<RoutedRequest, TwelvedataError> route_vendor_request(const TwelvedataClient& client,
                                                                   std::string_view path) {
  // The relay is used only if the client is eligible, the path is listed and a broker
  // configuration exists; otherwise the request goes to the vendor. A relay request carries a
  // token and no API key, and send_impl tells the routes apart by that token.
  if (client.broker_eligible && is_relay_rest_path(path)) {
    if (auto cfg = feed::broker_rest_config()) {
      RoutedRequest r;
      r.url = cfg->url(fmt::format("/v1{}", path));
      r.http = client.relay_http;
      r.token = cfg->token;
      return r;
    }
  }
  if (!client.api_key || client.api_key->empty()) return std::unexpected(TwelvedataError::missing_api_key());
  RoutedRequest r;
  r.url = twelvedata_hosts().rest + std::string(path);
  r.http = client.vendor_http;
  r.api_key = client.api_key;
  r.headers = client.vendor_headers;
  return r;
}

namespace {

net::Task<AttemptResult> send_impl(RoutedRequest request, QueryParams params) {
  std::vector<net::HttpHeader> headers;
  QueryParams query;
  std::string token;
  if (request.token) {
    // The token text is copied under its lock, which is released before the request is awaited. It
    // is read on each send, so a retry picks up a token replaced meanwhile, and the same copy is
    // used for masking.
    token = [&] {
      std::lock_guard lk(request.token->mu);
      return request.token->text;
    }();
    if (!token.empty()) headers.push_back({"Authorization", "Bearer " + token});
  } else {
    if (request.headers) headers = *request.headers;
    if (request.api_key && !request.api_key->empty()) query.emplace_back("apikey", *request.api_key);
  }
  for (auto& p : params) query.push_back(std::move(p));
  const std::string key = request.api_key ? *request.api_key : std::string{};
  net::HttpRequest req;
  req.url = build_url(request.url, query);
  req.headers = std::move(headers);
  auto op = request.http->send(std::move(req));
  net::HttpResult res = co_await std::move(op);
  if (!res) {
    // Transport error text may quote the URL, and on the direct route that holds the key. A
    // failure while reading the body counts as a decode error, any other as an HTTP error.
    std::string text = mask_secrets(res.error().text, key, token);
    if (res.error().kind == net::HttpErrorKind::body)
      co_return std::unexpected(TwelvedataError::decode(std::move(text)));
    co_return std::unexpected(TwelvedataError::http(std::move(text)));
  }
  std::string body = lossy_utf8(res->body);
  auto err = parse_api_error_body(body);
  if (!res->is_success()) {
    // The HTTP status and the whole body are the fallback. A 404 with {"code":400,"message":"bad
    // symbol"} is reported as 400 with that message; with a null code it stays 404.
    std::uint16_t code = static_cast<std::uint16_t>(res->status);
    std::string message = body;
    if (err) {
      if (err->code) code = *err->code;
      if (err->message) message = *err->message;
    }
    co_return std::unexpected(TwelvedataError::api(code, std::move(message)));
  }
  // A successful status can still carry an error: 200 with code 429 and a message becomes an API
  // error 429. If either field is absent or the code is 399 or less, the body is returned as data.
  if (err && err->message && err->code && *err->code > 399)
    co_return std::unexpected(TwelvedataError::api(*err->code, *err->message));
  co_return body;
}

net::Task<AttemptResult> get_body_impl(TwelvedataClient client, std::string path, QueryParams params,
                                       std::uint32_t cost) {
  // Routing comes first so that a missing key fails before credits are spent. Credits are taken
  // once for the call, on either route, and not again for each retry.
  auto routed = route_vendor_request(client, path);
  if (!routed) co_return std::unexpected(std::move(routed.error()));
  auto take = acquire_credits(client.limiter, cost, client.time);
  co_await std::move(take);
  RoutedRequest request = std::move(*routed);
  // The lambda keeps its own request and parameters and passes copies, because send_impl moves
  // from what it gets and a further attempt needs them intact.
  AttemptFn attempt = [request, params]() { return send_vendor_request(request, params); };
  auto op = retry_with_backoff(std::move(attempt), is_final_vendor_error, client.time);
  co_return co_await std::move(op);
}

}  // namespace

net::Task<AttemptResult> send_vendor_request(RoutedRequest request, QueryParams params) {
  return send_impl(std::move(request), std::move(params));
}

net::Task<AttemptResult> vendor_get_body(TwelvedataClient client, std::string path, QueryParams params,
                                         std::uint32_t cost) {
  return get_body_impl(std::move(client), std::move(path), std::move(params), cost);
}

}  // namespace korvane::twelvedata
