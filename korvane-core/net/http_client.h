#pragma once
// HTTP/1.1 and HTTP/2 client over libcurl. One client = one connection pool, driven by its
// own thread; completions resume on the calling task's executor.
#include "korvane-core/net/http_error.h"
#include "korvane-core/net/task.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::net {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  // The most body bytes (as decoded) the response may bring; past it the transfer stops with
  // a `body` error. None: no cap.
  std::optional<std::size_t> max_response_bytes;
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;  // of the final response, in received order
  std::string body;                 // raw bytes
  std::string url;                  // after redirects

  // First header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
  bool is_success() const { return status >= 200 && status < 300; }
  // A `status` error for a non-2xx response, naming the code and the URL.
  std::expected<void, HttpError> error_for_status() const;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

struct HttpClientOptions {
  std::optional<std::chrono::milliseconds> timeout;          // whole request
  std::optional<std::chrono::milliseconds> connect_timeout;  // connection set-up
  // Extra CA bundle for tests; production trusts the system store
  // (SSL_CERT_FILE, CURL_CA_BUNDLE and SSL_CERT_DIR honoured).
  std::string ca_file;
  // Redirects are followed (never from https to http) unless this is off; then a 3xx reply
  // is the response.
  bool follow_redirects = true;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request; cancelling the awaiting task aborts the transfer. A header whose name
  // or value holds a control character is refused (kind `other`) before anything is sent.
  Task<HttpResult> send(HttpRequest request);
  Task<HttpResult> get(std::string url, std::vector<HttpHeader> headers);
  Task<HttpResult> get(std::string url);

  // Callback form: `done` runs on the client's thread. Returns an id for cancel().
  std::uint64_t start(HttpRequest request, std::function<void(HttpResult)> done);
  void cancel(std::uint64_t id);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::net
