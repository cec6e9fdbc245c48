/*
 * Builds requests to the hosted backend, sends them and turns each reply into a value or a
 * BackendError. The table and procedure calls build a request first, then hand it to read_impl or
 * write_impl, which both go through send_impl; there a transport failure becomes Network and a
 * refused token is noted for every copy of the client. AuthClient::make checks the address before
 * a client exists. Replies to token grants take their own path, through read_session_response to
 * parse_auth_session, where the expiry time is stamped.
 */
#include "korvane-app/auth/backend_client.h"

#include "korvane-core/net/runtime.h"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

#ifndef KORVANE_DEFAULT_SUPABASE_URL
#define KORVANE_DEFAULT_SUPABASE_URL ""
#endif
#ifndef KORVANE_DEFAULT_SUPABASE_ANON_KEY
#define KORVANE_DEFAULT_SUPABASE_ANON_KEY ""
#endif

namespace korvane::auth {
namespace {

constexpr const char* kClientTarget = "korvane_app::auth::client::native";

// The variable's value; the default when unset or not valid UTF-8. An empty value counts.
std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  if (!v || !kit::is_valid_utf8(v)) return fallback;
  return v;
}

bool is_success(int status) { return status >= 200 && status < 300; }

// The rest is appended as given, so callers pass names and filters already encoded for a URL. The
// slash comes from here because make strips it from the base.
std::string rest_url(const AuthClient& c, std::string_view rest) {
  return c.base_url + "/rest/v1/" + std::string(rest);
}

// The bearer token a request carries; empty without one.
std::string bearer_token(const net::HttpRequest& request) {
  // Matches the exact spelling authorized_request writes; 7 is the length of "Bearer ".
  for (const auto& [name, value] : request.headers)
    if (name == "Authorization" && value.starts_with("Bearer ")) return value.substr(7);
  return {};
}

// Client and request are taken by value because the coroutine outlives the call that started it.
// Any HTTP status comes back as a reply, a 401 included; callers judge it. A 401 saying "JWT
// expired" leaves the token alone, while one whose body has no readable message counts as a
// refusal.
net::Task<BackendResult<net::HttpResponse>> send_impl(AuthClient client, net::HttpRequest request) {
  // Copied out before the request is moved into the send.
  const std::string token = bearer_token(request);
  auto op = client.http->send(std::move(request));
  net::HttpResult r = co_await std::move(op);
  if (!r) co_return std::unexpected(BackendError::network(r.error().text));
  // An expired token is refreshed; any other refusal of the token ends its session.
  if (r->status == 401 && !token.empty() && client.refused &&
      !kit::ascii_lower(backend_error_message(r->body).value_or("")).contains("jwt expired"))
    client.refused->note(token);
  co_return std::move(*r);
}

net::Task<BackendResult<void>> write_impl(AuthClient client, net::HttpRequest request) {
  auto op = send_impl(client, std::move(request));
  auto r = co_await std::move(op);
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (is_success(r->status)) co_return BackendResult<void>{};
  co_return std::unexpected(backend_error_from_body(r->status, r->body));
}

net::Task<BackendResult<std::string>> read_impl(AuthClient client, net::HttpRequest request) {
  auto op = send_impl(client, std::move(request));
  auto r = co_await std::move(op);
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (is_success(r->status)) co_return std::move(r->body);
  co_return std::unexpected(backend_error_from_body(r->status, r->body));
}

// The body is turned into text at once, so the pointer need not outlive the call. A null prefer or
// body leaves that part out.
net::HttpRequest write_request(const AuthClient& c, std::string_view token, std::string method, std::string url,
                               const char* prefer, const kit::JsonValue* body) {
  net::HttpRequest req = authorized_request(c, token, std::move(method), std::move(url));
  if (prefer) req.headers.push_back({"Prefer", prefer});
  if (body) req.body = kit::to_json_text(*body);
  return req;
}

}  // namespace

std::string BackendError::display() const {
  switch (kind) {
    case BackendErrorKind::Network:
      return "network error: " + message;
    case BackendErrorKind::Server:
      return "server returned an error: " + message;
    case BackendErrorKind::InvalidCredentials:
      return "invalid credentials";
    case BackendErrorKind::TokenExpired:
      return "token expired";
    case BackendErrorKind::NotSignedIn:
      return "not signed in";
    case BackendErrorKind::NotConfigured:
      return "Supabase backend not configured (missing SUPABASE_URL or SUPABASE_ANON_KEY)";
  }
  // Reached only by a kind outside the enumerators, since every case returns.
  return message;
}

namespace {

// The views point into the text given to split_backend_url, which must outlive this.
struct BackendUrlParts {
  bool https = false;
  bool has_userinfo = false;  // a "name:password@" before the host
  std::string_view host;      // brackets kept for IPv6
  std::string_view port;      // digits after ':', possibly empty
};

// Scheme and authority of a backend address; none when they cannot be read: no "https://" or
// "http://", blanks, control characters or backslashes anywhere, no host, or a port that is
// not digits.
std::optional<BackendUrlParts> split_backend_url(std::string_view url) {
  // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and be refused as
  // blanks.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  BackendUrlParts p;
  std::string_view rest;
  if (url.starts_with("https://")) {
    p.https = true;
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  // Example: "u@h:80/x" has the authority "u@h:80"; the part after '@' is "h:80", so the host is
  // "h" and the port "80".
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The host is what follows the last '@', as every URL reader takes it.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    p.has_userinfo = true;
    authority = authority.substr(at + 1);
  }
  std::string_view port_part;
  // An IPv6 host holds colons itself, so it is cut at ']' before a port is looked for: "[::1]:80"
  // gives "[::1]" and ":80".
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    p.host = authority.substr(0, close + 1);
    port_part = authority.substr(close + 1);
  } else {
    const auto colon = authority.find(':');
    p.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port_part = authority.substr(colon);
  }
  if (p.host.empty()) return std::nullopt;
  if (!port_part.empty()) {
    // Can fail only after a bracketed host, as in "[::1]x"; the other branch cuts at the colon.
    if (port_part.front() != ':') return std::nullopt;
    p.port = port_part.substr(1);
    for (char c : p.port)
      if (c < '0' || c > '9') return std::nullopt;
  }
  return p;
}

}  // namespace

bool backend_url_allowed(std::string_view url) {
  const auto parts = split_backend_url(url);
  // A user name or password in the address would be sent to the host, and hides which host
  // that is from a quick look.
  if (!parts || parts->has_userinfo) return false;
  if (parts->https) return true;
  // Plain http only to this machine, where the test doubles listen.
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"})
    if (parts->host == host) return true;
  return false;
}

std::optional<AuthClient> AuthClient::from_env() {
  // Each variable falls back on its own, so an address from the environment can be paired with the
  // built-in key.
  return make(env_or("SUPABASE_URL", KORVANE_DEFAULT_SUPABASE_URL),
              env_or("SUPABASE_ANON_KEY", KORVANE_DEFAULT_SUPABASE_ANON_KEY));
}

std::optional<AuthClient> AuthClient::make(std::string url, std::string anon_key, std::chrono::milliseconds timeout) {
  if (!backend_url_allowed(url)) {
    // Split again only to choose the warning; the address is already refused.
    const auto parts = split_backend_url(url);
    if (parts && parts->has_userinfo)
      kit::logger(kClientTarget)
          ->warn("SUPABASE_URL must not hold a user name or password, refusing to initialise client");
    else
      kit::logger(kClientTarget)->warn("SUPABASE_URL must start with https://, refusing to initialise client");
    return std::nullopt;
  }
  std::shared_ptr<net::HttpClient> http;
  try {
    net::HttpClientOptions options;
    options.timeout = timeout;
    // The password and the tokens go to the configured host only.
    options.follow_redirects = false;
    http = std::make_shared<net::HttpClient>(std::move(options));
  } catch (...) {
    // A client that cannot be constructed gives the same empty result as a refused address.
    return std::nullopt;
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  // The refused member is left to its initializer, so each make creates a new RefusedToken, which
  // copies of this client then share.
  return AuthClient{std::move(url), std::move(anon_key), std::move(http)};
}

net::HttpRequest backend_request(const AuthClient& client, std::string method, std::string url) {
  net::HttpRequest req;
  req.method = std::move(method);
  req.url = std::move(url);
  // This assignment replaces the whole header list, so further headers are added after it.
  req.headers = {{"apikey", client.anon_key}, {"Content-Type", "application/json"}, {"Accept", "application/json"}};
  req.max_response_bytes = kMaxBackendResponseBytes;
  return req;
}

net::HttpRequest authorized_request(const AuthClient& client, std::string_view access_token, std::string method,
                                    std::string url) {
  net::HttpRequest req = backend_request(client, std::move(method), std::move(url));
  // bearer_token looks for this very name and prefix; if they differ, refused tokens are no longer
  // noted.
  req.headers.push_back({"Authorization", "Bearer " + std::string(access_token)});
  return req;
}

net::Task<BackendResult<net::HttpResponse>> send_backend(const AuthClient& client, net::HttpRequest request) {
  return send_impl(client, std::move(request));
}

net::Task<BackendResult<std::string>> rest_select(AuthClient client, std::string access_token, std::string table,
                                                  std::string query, std::size_t max_response_bytes) {
  // Built before the client is moved into read_impl; the same order holds in the calls below. The
  // size cap replaces the one backend_request set.
  auto req = authorized_request(client, access_token, "GET", rest_url(client, table + "?" + query));
  req.max_response_bytes = max_response_bytes;
  return read_impl(std::move(client), std::move(req));
}

net::Task<BackendResult<void>> rest_insert(AuthClient client, std::string access_token, std::string table,
                                           kit::JsonValue body) {
  // "return=minimal" asks the server not to send the written row back, as write_impl drops a
  // successful body anyway.
  auto req = write_request(client, access_token, "POST", rest_url(client, table), "return=minimal", &body);
  return write_impl(std::move(client), std::move(req));
}

net::Task<BackendResult<void>> rest_upsert(AuthClient client, std::string access_token, std::string table,
                                           kit::JsonValue body, std::size_t max_body_bytes) {
  // "merge-duplicates" makes the server update a row whose key already exists instead of reporting
  // a conflict.
  auto req = write_request(client, access_token, "POST", rest_url(client, table),
                           "resolution=merge-duplicates,return=minimal", &body);
  // Measured on the finished JSON text, before anything is sent. With a limit of 100, a body of
  // 100 bytes goes out and one of 101 does not.
  if (req.body.size() > max_body_bytes)
    co_return std::unexpected(BackendError::network(
        fmt::format("request body of {} bytes is larger than the {} bytes allowed", req.body.size(), max_body_bytes)));
  auto op = write_impl(std::move(client), std::move(req));
  co_return co_await std::move(op);
}

net::Task<BackendResult<void>> rest_patch(AuthClient client, std::string access_token, std::string path,
                                          kit::JsonValue body) {
  // The path carries the row filter, after a "?"; it decides which rows change. The same holds for
  // rest_delete.
  auto req = write_request(client, access_token, "PATCH", rest_url(client, path), "return=minimal", &body);
  return write_impl(std::move(client), std::move(req));
}

net::Task<BackendResult<void>> rest_delete(AuthClient client, std::string access_token, std::string path) {
  auto req = write_request(client, access_token, "DELETE", rest_url(client, path), "return=minimal", nullptr);
  return write_impl(std::move(client), std::move(req));
}

net::Task<BackendResult<std::string>> rpc_call(AuthClient client, std::string access_token, std::string function,
                                               kit::JsonValue args) {
  // No Prefer header here: the procedure's result is the reply body, returned as unparsed text.
  auto req = write_request(client, access_token, "POST", rest_url(client, "rpc/" + function), nullptr, &args);
  return read_impl(std::move(client), std::move(req));
}

std::optional<std::string> backend_error_message(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  std::optional<std::string> error, description, message;
  // Holds views of the strings in keys, which must stay unchanged during the loop.
  std::unordered_set<std::string_view> seen;
  const auto keys = parsed->keys();
  const auto values = parsed->items();
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    const kit::JsonValue& v = values[i];
    // Points at the variable this key fills; "status" is checked but fills none.
    std::optional<std::string>* slot = key == "error"               ? &error
                                       : key == "error_description" ? &description
                                       : key == "message"           ? &message
                                                                    : nullptr;
    const bool known = slot || key == "status";
    // Other keys are ignored, even when repeated.
    if (!known) continue;
    // Checked before the null test, so a key given first as null and then as text is still a
    // repeat.
    if (!seen.insert(key).second) return std::nullopt;  // a repeated key makes the body unreadable
    if (v.is_null()) continue;
    if (slot) {
      if (!v.is_string()) return std::nullopt;
      *slot = v.as_string();
    } else if (!kit::decode_signed(v, kit::JsonSource::Tree, INT32_MIN, INT32_MAX, "i32")) {
      return std::nullopt;
    }
  }
  // The most specific text wins: {"error":"denied","error_description":"Bad login"} gives "Bad
  // login", and {} falls through to the last line.
  if (description) return description;
  if (message) return message;
  if (error) return error;
  return std::string("Unknown server error");
}

BackendError backend_error_from_body(int status, std::string_view body) {
  if (auto m = backend_error_message(body)) return BackendError::server(std::move(*m));
  // For bodies backend_error_message cannot read: status 502 with the body "oops" gives "HTTP 502
  // — oops".
  return BackendError::server("HTTP " + std::to_string(status) + " \u2014 " + std::string(body));
}

BackendResult<AuthSession> parse_auth_session(std::string_view body, std::int64_t now_unix_s) {
  auto s = session_from_json(body);
  if (!s) return std::unexpected(BackendError::server("session parse: " + s.error().to_string()));
  if (s->expires_in <= 0)
    return std::unexpected(
        BackendError::server("session parse: expires_in must be positive, got " + std::to_string(s->expires_in)));
  // Cut before the sum, so both terms are bounded and expires_at cannot overflow. At clock 1000, a
  // lifetime of 3600 gives 4600, while one of 1000000 is cut to 604800 and gives 605800. A
  // negative clock counts as 0.
  s->expires_in = std::min<std::int64_t>(s->expires_in, kMaxSessionLifetime.count());
  s->expires_at = std::clamp<std::int64_t>(now_unix_s, 0, kLatestClockSecond) + s->expires_in;
  return std::move(*s);
}

BackendResult<AuthSession> read_session_response(const net::HttpResponse& reply, std::int64_t now_unix_s) {
  if (is_success(reply.status)) return parse_auth_session(reply.body, now_unix_s);
  // The body is not read here, so the server's own wording for these two statuses is dropped.
  if (reply.status == 400 || reply.status == 401)
    return std::unexpected(BackendError::of(BackendErrorKind::InvalidCredentials));
  return std::unexpected(backend_error_from_body(reply.status, reply.body));
}

}  // namespace korvane::auth
