#include "korvane-core/net/http_client.h"

#include "korvane-core/kit/shared_library.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/net/curl_library.h"
#include "korvane-core/net/foreign_completion.h"

#include <fmt/format.h>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace asio = boost::asio;

namespace korvane::net {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool has_http_scheme(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  auto scheme = url.substr(0, colon);
  return kit::ascii_iequals(scheme, "http") || kit::ascii_iequals(scheme, "https");
}

HttpError make_error(HttpErrorKind kind, const std::string& url, std::string_view detail) {
  std::string_view prefix;
  switch (kind) {
    case HttpErrorKind::invalid_url:
      prefix = "invalid request URL";
      break;
    case HttpErrorKind::dns:
      prefix = "dns error";
      break;
    case HttpErrorKind::connect:
      prefix = "connection error";
      break;
    case HttpErrorKind::tls:
      prefix = "tls error";
      break;
    case HttpErrorKind::timeout:
      prefix = "operation timed out";
      break;
    case HttpErrorKind::body:
      prefix = "error reading response body";
      break;
    case HttpErrorKind::cancelled:
      prefix = "request cancelled";
      break;
    default:
      prefix = "error sending request";
      break;
  }
  return HttpError{kind, 0, fmt::format("{} for url ({}): {}", prefix, url, detail)};
}

HttpErrorKind classify(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpErrorKind::invalid_url;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpErrorKind::dns;
    case CURLE_COULDNT_CONNECT:
      return HttpErrorKind::connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
      return HttpErrorKind::tls;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return HttpErrorKind::body;
    case CURLE_SEND_ERROR:
      return HttpErrorKind::connect;
    default:
      return HttpErrorKind::other;
  }
}

struct Transfer {
  std::uint64_t id = 0;
  const CurlLibrary* curl = nullptr;  // set with `easy`
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  HttpRequest request;
  HttpResponse response;
  std::function<void(HttpResult)> done;
  char errbuf[CURL_ERROR_SIZE] = {};
  bool answered = false;  // a byte of the response came
  bool resent = false;
  std::size_t max_body = 0;    // decoded bytes the body may hold
  std::size_t max_held = 0;    // the default cap, for a body a sink does not take
  std::size_t body_bytes = 0;  // decoded bytes come so far, to the sink or to `response.body`
  bool too_large = false;      // the body passed that cap
  bool sink_refused = false;   // the request's body sink ended the transfer

  ~Transfer() {
    if (easy) curl->easy_cleanup(easy);
    if (header_list) curl->slist_free_all(header_list);
  }
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->answered = true;
  const std::size_t bytes = size * n;
  bool stream = false;
  if (t->request.body_sink) {
    // Only the final response's body comes here: libcurl drops the bodies of redirects it follows.
    long status = 0;
    t->curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    stream = status >= 200 && status < 300;
    // An error page is held for its text, so within the default cap: a cap raised for a
    // streamed answer is not for it.
    if (!stream) t->max_body = std::min(t->max_body, t->max_held);
  }
  // Called with decoded bytes, so a compressed bomb stops at the cap too, streamed or held; a
  // short count makes libcurl end the transfer, and nothing more is held.
  if (bytes > t->max_body - t->body_bytes) {
    t->too_large = true;
    return 0;
  }
  t->body_bytes += bytes;
  if (stream) {
    if (t->request.body_sink(std::string_view(data, bytes))) return bytes;
    t->sink_refused = true;
    return 0;
  }
  t->response.body.append(data, bytes);
  return bytes;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->answered = true;
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new status line (redirect, 100-continue): headers of the final response only.
    t->response.headers.clear();
    return size * n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    t->response.headers.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return size * n;
}

bool idempotent(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

// A server closes a pooled connection when it has been idle a while; a request that races the
// close dies with it, unanswered. Sent once more on a fresh connection when the server cannot
// have acted on it: the send itself failed (no whole request went out), or the request may be
// repeated. libcurl retries some of these cases itself, not all.
bool resend_on_fresh_connection(const Transfer& t, CURLcode code) {
  if (t.resent || t.answered) return false;
  if (code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR && code != CURLE_GOT_NOTHING) return false;
  long connects = 1;
  t.curl->easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &connects);
  if (connects != 0) return false;  // a fresh connection failing is the server's answer
  return code == CURLE_SEND_ERROR || idempotent(t.request.method);
}

// The CA bundle a user named: SSL_CERT_FILE, else CURL_CA_BUNDLE.
const char* ca_bundle_from_env() {
  for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"})
    if (const char* f = std::getenv(name); f && *f) return f;
  return nullptr;
}

// CR, LF or another control character in a header would end it and start a new one. The
// problem in words, none when every header is sound.
std::optional<std::string> unsafe_header(const std::vector<HttpHeader>& headers) {
  auto bad = [](std::string_view text, bool is_value) {
    for (unsigned char c : text)
      if ((c < 0x20 && !(is_value && c == '\t')) || c == 0x7f) return true;
    return false;
  };
  for (const auto& h : headers) {
    if (h.name.empty() || bad(h.name, false) || h.name.find(':') != std::string::npos)
      return std::string("invalid HTTP header name");
    if (bad(h.value, true)) return "invalid HTTP header value for " + h.name;
  }
  return std::nullopt;
}

}  // namespace

bool text_mentions_status(std::string_view text, int code) {
  const std::string needle = std::to_string(code);
  size_t i = 0;
  while (i < text.size()) {
    // Skip URLs whole: their digits are ids, times and ports, never a status.
    if (text.compare(i, 7, "http://") == 0 || text.compare(i, 8, "https://") == 0 || text.compare(i, 5, "ws://") == 0 ||
        text.compare(i, 6, "wss://") == 0) {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ')') ++i;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      size_t j = i;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      if (text.substr(i, j - i) == needle) return true;
      i = j;
      continue;
    }
    ++i;
  }
  return false;
}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (kit::ascii_iequals(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

std::expected<void, HttpError> HttpResponse::error_for_status() const {
  if (is_success()) return {};
  return std::unexpected(
      HttpError{HttpErrorKind::status, status, fmt::format("HTTP status {} for url ({})", status, url)});
}

namespace {

std::mutex limits_mu;
HttpLimits limits_now;

}  // namespace

HttpLimits default_http_limits() {
  std::lock_guard lk(limits_mu);
  return limits_now;
}

void set_default_http_limits(const HttpLimits& limits) {
  std::lock_guard lk(limits_mu);
  limits_now = limits;
}

namespace {

// Owned by the client and by its own thread: a client whose last reference goes on that
// thread (inside a completion) lets the loop end on its own rather than join itself.
struct ClientCore : std::enable_shared_from_this<ClientCore> {
  HttpClientOptions options;
  // Set by the client's own thread, under `mu`: loading libcurl is its first job, so making a
  // client costs the caller nothing.
  const CurlLibrary* curl = nullptr;
  CURLM* multi = nullptr;
  // Started for the first request, once background library opens are allowed (see
  // kit::defer_library_opens): a client nobody uses has no thread, and none runs before the
  // first frame. Set under `mu`.
  std::thread thread;
  bool launch_asked = false;
  std::mutex mu;
  std::condition_variable queued;  // wakes a loop that has no libcurl to poll
  std::deque<std::unique_ptr<Transfer>> pending;
  std::vector<std::uint64_t> cancels;
  bool stopping = false;
  std::atomic<std::uint64_t> next_id{1};
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;

  explicit ClientCore(HttpClientOptions o) : options(std::move(o)) {}

  // With `mu` held.
  void wake() {
    if (multi)
      curl->multi_wakeup(multi);
    else
      queued.notify_one();
  }

  void launch() {
    std::lock_guard lk(mu);
    if (stopping || thread.joinable()) return;
    thread = std::thread([self = shared_from_this()] { self->loop(); });
  }

  void stop() {
    {
      std::lock_guard lk(mu);
      stopping = true;
      wake();
    }
    // No launch follows `stopping`; one before it is seen here.
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }

  ~ClientCore() {
    for (auto& [easy, t] : active) {
      curl->multi_remove_handle(multi, easy);
      finish(*t, std::unexpected(make_error(HttpErrorKind::cancelled, t->request.url, "client shut down")));
    }
    active.clear();
    for (auto& t : pending)
      finish(*t, std::unexpected(make_error(HttpErrorKind::cancelled, t->request.url, "client shut down")));
    if (multi) curl->multi_cleanup(multi);
  }

  static void finish(Transfer& t, HttpResult r) {
    auto done = std::move(t.done);
    t.done = nullptr;
    if (done) done(std::move(r));
  }

  bool configure(Transfer& t) {
    t.easy = curl->easy_init();
    if (!t.easy) return false;
    t.curl = curl;
    CURL* e = t.easy;
    curl->easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves TLS: the headers and body would go on in clear.
    const bool secure =
        t.request.url.size() >= 8 && kit::ascii_iequals(std::string_view(t.request.url).substr(0, 8), "https://");
    curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    curl->easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl->easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl->easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl->easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) {
      curl->easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str());
      curl->easy_setopt(e, CURLOPT_CAPATH, nullptr);
    } else {
      // libcurl reads none of these itself: OpenSSL's two, then the curl tool's bundle.
      if (const char* f = ca_bundle_from_env()) curl->easy_setopt(e, CURLOPT_CAINFO, f);
      if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) curl->easy_setopt(e, CURLOPT_CAPATH, d);
    }
    const HttpLimits limits = default_http_limits();
    if (options.timeout) curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));
    curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                      static_cast<long>(options.connect_timeout.value_or(limits.connect_timeout).count()));
    curl->easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.low_speed_bytes));
    curl->easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                      static_cast<long>(options.low_speed_window.value_or(limits.low_speed_window).count()));
    t.max_body = t.request.max_response_bytes.value_or(options.max_response_bytes.value_or(limits.max_response_bytes));
    t.max_held = limits.max_response_bytes;
    for (const auto& h : t.request.headers)
      t.header_list = curl->slist_append(t.header_list, (h.name + ": " + h.value).c_str());
    if (t.header_list) curl->easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);
    if (t.request.method == "GET") {
      curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (t.request.method == "HEAD") {
      curl->easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      if (t.request.method == "POST")
        curl->easy_setopt(e, CURLOPT_POST, 1L);
      else
        curl->easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.request.method.c_str());
    }
    if (!t.request.body.empty() || t.request.method == "POST" || t.request.method == "PUT" ||
        t.request.method == "PATCH") {
      curl->easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
      curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    }
    return true;
  }

  void complete(CURL* easy, CURLcode code) {
    auto it = active.find(easy);
    if (it == active.end()) return;
    curl->multi_remove_handle(multi, easy);
    if (code != CURLE_OK && resend_on_fresh_connection(*it->second, code)) {
      Transfer& again = *it->second;
      again.resent = true;
      again.response = HttpResponse{};
      again.body_bytes = 0;
      again.errbuf[0] = '\0';
      curl->easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
      curl->multi_add_handle(multi, easy);
      return;
    }
    auto t = std::move(it->second);
    active.erase(it);
    if (t->too_large) {
      finish(*t, std::unexpected(make_error(HttpErrorKind::body, t->request.url,
                                            fmt::format("response larger than the {} bytes allowed", t->max_body))));
      return;
    }
    if (t->sink_refused) {
      finish(*t, std::unexpected(make_error(HttpErrorKind::body, t->request.url, "the body's reader stopped it")));
      return;
    }
    if (code != CURLE_OK) {
      std::string detail = t->errbuf[0] ? t->errbuf : curl->easy_strerror(code);
      finish(*t, std::unexpected(make_error(classify(code), t->request.url, detail)));
      return;
    }
    long status = 0;
    curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* eff = nullptr;
    curl->easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &eff);
    t->response.status = static_cast<int>(status);
    t->response.url = eff ? eff : t->request.url;
    finish(*t, std::move(t->response));
  }

  std::uint64_t start(HttpRequest request, std::function<void(HttpResult)> done) {
    const auto id = next_id.fetch_add(1);
    if (!has_http_scheme(request.url)) {
      auto url = request.url;
      done(std::unexpected(make_error(HttpErrorKind::invalid_url, url, "only http and https are supported")));
      return id;
    }
    if (auto why = unsafe_header(request.headers)) {
      auto url = request.url;
      done(std::unexpected(make_error(HttpErrorKind::other, url, *why)));
      return id;
    }
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->request = std::move(request);
    t->done = std::move(done);
    bool first = false;
    {
      std::lock_guard lk(mu);
      pending.push_back(std::move(t));
      wake();
      first = !std::exchange(launch_asked, true);
    }
    // At once when opens are allowed, else on the thread that allows them.
    if (first)
      kit::when_library_opens_allowed([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->launch();
      });
    return id;
  }

  void cancel(std::uint64_t id) {
    std::unique_ptr<Transfer> waiting;
    {
      std::lock_guard lk(mu);
      auto it = std::find_if(pending.begin(), pending.end(), [id](const auto& t) { return t->id == id; });
      if (it != pending.end()) {
        waiting = std::move(*it);
        pending.erase(it);
      } else {
        cancels.push_back(id);
        wake();
      }
    }
    // Completed outside the lock: the callback may call back into the client.
    if (waiting)
      finish(*waiting, std::unexpected(make_error(HttpErrorKind::cancelled, waiting->request.url, "cancelled")));
  }

  // Without libcurl every request fails with the reason, until the client stops.
  void refuse_all(const std::string& why) {
    std::unique_lock lk(mu);
    for (;;) {
      queued.wait(lk, [this] { return stopping || !pending.empty(); });
      if (stopping) return;
      auto refused = std::move(pending);
      pending.clear();
      cancels.clear();
      lk.unlock();
      for (auto& t : refused) finish(*t, std::unexpected(make_error(HttpErrorKind::other, t->request.url, why)));
      lk.lock();
    }
  }

  void loop() {
    {
      std::lock_guard lk(mu);
      if (stopping) return;
    }
    auto lib = curl_library();
    {
      std::lock_guard lk(mu);
      if (lib) {
        curl = *lib;
        multi = curl->multi_init();
        if (multi) curl->multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
      }
    }
    if (!multi) return refuse_all(lib ? std::string("cannot create a transfer pool") : lib.error());
    int still = 0;
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> add;
      std::vector<std::uint64_t> cancel;
      {
        std::lock_guard lk(mu);
        if (stopping) return;
        add.swap(pending);
        cancel.swap(cancels);
      }
      for (auto& t : add) {
        if (!configure(*t)) {
          finish(*t, std::unexpected(make_error(HttpErrorKind::other, t->request.url, "cannot create transfer")));
          continue;
        }
        CURL* e = t->easy;
        active.emplace(e, std::move(t));
        curl->multi_add_handle(multi, e);
      }
      for (auto id : cancel) {
        for (auto it = active.begin(); it != active.end(); ++it) {
          if (it->second->id != id) continue;
          auto t = std::move(it->second);
          active.erase(it);
          curl->multi_remove_handle(multi, t->easy);
          finish(*t, std::unexpected(make_error(HttpErrorKind::cancelled, t->request.url, "cancelled")));
          break;
        }
      }
      curl->multi_perform(multi, &still);
      int left = 0;
      while (CURLMsg* msg = curl->multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) complete(msg->easy_handle, msg->data.result);
      }
      curl->multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

}  // namespace

struct HttpClient::Impl {
  std::shared_ptr<ClientCore> core;
};

HttpClient::HttpClient(HttpClientOptions options)
    : impl_(std::make_unique<Impl>(std::make_shared<ClientCore>(std::move(options)))) {}

HttpClient::~HttpClient() { impl_->core->stop(); }

std::uint64_t HttpClient::start(HttpRequest request, std::function<void(HttpResult)> done) {
  return impl_->core->start(std::move(request), std::move(done));
}

void HttpClient::cancel(std::uint64_t id) { impl_->core->cancel(id); }

namespace {

Task<HttpResult> send_coro(std::weak_ptr<ClientCore> client, HttpRequest request) {
  auto result = co_await asio::async_initiate<decltype(asio::use_awaitable), void(HttpResult)>(
      [&client, &request](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        // The result comes on the client's thread; the handler stays with the runtime, which
        // may be gone by then.
        detail::ForeignCompletion<decltype(handler)> resume(std::move(handler));
        auto core = client.lock();
        if (!core) {
          auto url = request.url;
          resume.complete(HttpResult(std::unexpected(make_error(HttpErrorKind::cancelled, url, "client shut down"))));
          return;
        }
        const auto id = core->start(std::move(request), [resume](HttpResult r) { resume.complete(std::move(r)); });
        if (slot.is_connected())
          slot.assign([client, id](asio::cancellation_type) {
            if (auto c = client.lock()) c->cancel(id);
          });
      },
      asio::use_awaitable);
  // A cancelled transfer unwinds the task like any other cancelled operation.
  if (!result && result.error().kind == HttpErrorKind::cancelled)
    throw boost::system::system_error(asio::error::operation_aborted);
  co_return result;
}

Task<HttpResult> send_on(const std::shared_ptr<ClientCore>& core, HttpRequest request) {
  std::weak_ptr<ClientCore> weak = core;
  return send_coro(std::move(weak), std::move(request));
}

}  // namespace

Task<HttpResult> HttpClient::send(HttpRequest request) { return send_on(impl_->core, std::move(request)); }

Task<HttpResult> HttpClient::get(std::string url, std::vector<HttpHeader> headers) {
  HttpRequest r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  return send_on(impl_->core, std::move(r));
}

Task<HttpResult> HttpClient::get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return send_on(impl_->core, std::move(r));
}

}  // namespace korvane::net
