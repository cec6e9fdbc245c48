#pragma once
// The one road to the hosted backend: its auth service, the REST interface to the user's
// tables with remote procedures, and its functions. Every operation gives its result or one
// BackendError; this layer never retries and never logs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/auth/auth_client.h"
#include "korvane-app/auth/session.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/net/http_client.h"

namespace korvane::auth {

// The most one backend reply may bring unless its request says otherwise: far above any real
// read (a page of scripts without their sources), so one stored value cannot make every
// reader download without end.
inline constexpr std::size_t kMaxBackendResponseBytes = 32u << 20;

// Method and URL with "apikey", "Content-Type" and "Accept", capped at kMaxBackendResponseBytes.
net::HttpRequest backend_request(const AuthClient& client, std::string method, std::string url);
// The same with "Authorization: Bearer <token>".
net::HttpRequest authorized_request(const AuthClient& client, std::string_view access_token, std::string method,
                                    std::string url);

// A sent request's reply, or Network carrying the HTTP client's description.
net::Task<BackendResult<net::HttpResponse>> send_backend(const AuthClient& client, net::HttpRequest request);

net::Task<BackendResult<std::string>> rest_select(AuthClient client, std::string access_token, std::string table,
                                                  std::string query,
                                                  std::size_t max_response_bytes = kMaxBackendResponseBytes);
net::Task<BackendResult<void>> rest_insert(AuthClient client, std::string access_token, std::string table,
                                           kit::JsonValue body);
// A body whose text passes `max_body_bytes` is not sent: Network, naming both sizes.
net::Task<BackendResult<void>> rest_upsert(AuthClient client, std::string access_token, std::string table,
                                           kit::JsonValue body, std::size_t max_body_bytes = SIZE_MAX);
net::Task<BackendResult<void>> rest_patch(AuthClient client, std::string access_token, std::string path,
                                          kit::JsonValue body);
net::Task<BackendResult<void>> rest_delete(AuthClient client, std::string access_token, std::string path);
net::Task<BackendResult<std::string>> rpc_call(AuthClient client, std::string access_token, std::string function,
                                               kit::JsonValue args);

// Reply readers.
BackendError backend_error_from_body(int status, std::string_view body);
// The message of an error body: "error_description", "message", "error", else
// "Unknown server error"; none when the body is not such an object.
std::optional<std::string> backend_error_message(std::string_view body);
// A token grant's reply: 2xx a session, 400/401 InvalidCredentials, else the server error.
BackendResult<AuthSession> read_session_response(const net::HttpResponse& reply, std::int64_t now_unix_s);
// The longest token lifetime taken from a grant; a longer one is cut to it.
inline constexpr std::chrono::seconds kMaxSessionLifetime{7 * 24 * 3600};
// Clock readings beyond this (year 9999) count as this, so expiry sums cannot overflow.
inline constexpr std::int64_t kLatestClockSecond = 253'402'300'799;
// Decodes the session and stamps "expires_at" = now + "expires_in"; "expires_in" must be
// positive and is cut to kMaxSessionLifetime.
BackendResult<AuthSession> parse_auth_session(std::string_view body, std::int64_t now_unix_s);

}  // namespace korvane::auth
