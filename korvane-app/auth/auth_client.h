#pragma once
// The backend client's configuration and its error type; light enough for the application
// object's headers (the operations are in backend_client.h).
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::net {
class HttpClient;
}

namespace korvane::auth {

enum class BackendErrorKind : std::uint8_t {
  Network,
  Server,
  InvalidCredentials,
  TokenExpired,
  NotSignedIn,
  NotConfigured
};

struct BackendError {
  BackendErrorKind kind = BackendErrorKind::Network;
  std::string message;  // Network and Server only

  static BackendError network(std::string m) { return {BackendErrorKind::Network, std::move(m)}; }
  static BackendError server(std::string m) { return {BackendErrorKind::Server, std::move(m)}; }
  static BackendError of(BackendErrorKind k) { return {k, {}}; }

  std::string display() const;
  friend bool operator==(const BackendError&, const BackendError&) = default;
};

template <class T>
using BackendResult = std::expected<T, BackendError>;

inline constexpr std::chrono::seconds kBackendRequestTimeout{15};

// The access token the backend refused outright: a 401 that is not "JWT expired" (an
// administrator ended the session, the user was removed). The session holding it has ended;
// the GUI thread checks its own token against it. Shared by every copy of one client.
class RefusedToken {
 public:
  void note(std::string token) {
    std::lock_guard lk(mu_);
    token_ = std::move(token);
  }
  bool is(std::string_view token) const {
    std::lock_guard lk(mu_);
    return !token.empty() && token_ == token;
  }

 private:
  mutable std::mutex mu_;
  std::string token_;
};

struct AuthClient {
  std::string base_url;  // https (or http to a loopback address), no trailing "/"
  std::string anon_key;
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<RefusedToken> refused = std::make_shared<RefusedToken>();

  // SUPABASE_URL and SUPABASE_ANON_KEY, else the defaults the build was configured with.
  // None (one warning) when the URL is neither https nor plain http to a loopback address.
  static std::optional<AuthClient> from_env();
  // The same from given texts; `timeout` is the whole-request limit (tests shorten it).
  static std::optional<AuthClient> make(std::string url, std::string anon_key,
                                        std::chrono::milliseconds timeout = kBackendRequestTimeout);
};

// The base URL's scheme is acceptable: "https://", or "http://" to 127.0.0.1, [::1] or
// localhost (test doubles).
bool backend_url_allowed(std::string_view url);

}  // namespace korvane::auth
