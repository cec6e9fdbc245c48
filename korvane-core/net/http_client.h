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
  // a `body` error. None: the client's cap.
  std::optional<std::size_t> max_response_bytes;
  // When set, a 2xx response's body is handed here piece by piece as it arrives (decoded, on
  // the client's thread) and is not kept in `HttpResponse::body`; the cap counts it all the
  // same. Any other status keeps its body in the response, for its error text, within the
  // default cap. False ends the transfer with a `body` error. The client's other transfers
  // wait while it runs.
  std::function<bool(std::string_view)> body_sink;
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;  // of the final response, in received order
  std::string body;                 // raw bytes (none when the request's sink took them)
  std::string url;                  // after redirects

  // First header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
  bool is_success() const { return status >= 200 && status < 300; }
  // A `status` error for a non-2xx response, naming the code and the URL.
  std::expected<void, HttpError> error_for_status() const;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

// What every transfer is held to unless its client or its request says otherwise, so no caller
// can forget them: a peer can neither fill the memory nor hold a request open for ever.
struct HttpLimits {
  // Body bytes as decoded, checked as they arrive: a 1 MB gzip answer inflates to gigabytes.
  // Real answers (a page of candles, a ticker list) stay within a few megabytes.
  std::size_t max_response_bytes = std::size_t{32} << 20;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // Fewer than `low_speed_bytes` a second over a whole window ends the transfer as timed out:
  // an answer trickled a byte a second would never end otherwise. Whole seconds.
  std::size_t low_speed_bytes = 16;
  std::chrono::seconds low_speed_window{30};
};
// The limits transfers start with now; a replacement applies to transfers started from then on
// (tests shorten the window).
HttpLimits default_http_limits();
void set_default_http_limits(const HttpLimits& limits);

struct HttpClientOptions {
  std::optional<std::chrono::milliseconds> timeout;          // whole request; none: no bound
  std::optional<std::chrono::milliseconds> connect_timeout;  // connection set-up; none: the default
  // Extra CA bundle for tests; production trusts the system store
  // (SSL_CERT_FILE, CURL_CA_BUNDLE and SSL_CERT_DIR honoured).
  std::string ca_file;
  // Redirects are followed (never from https to http) unless this is off; then a 3xx reply
  // is the response.
  bool follow_redirects = true;
  // A client whose real answers are larger raises the cap; none: the default.
  std::optional<std::size_t> max_response_bytes;
  std::optional<std::chrono::seconds> low_speed_window;  // none: the default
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
