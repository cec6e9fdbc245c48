/*
 * Opens WebSocket client connections over plain TCP or TLS, then reads, writes and closes them,
 * returning network failures as WsError values. Set-up runs in a fixed order: parse the URL,
 * resolve, connect, add TLS for wss, then upgrade. The finished stream lives in a heap-held
 * Connection, and WebSocket forwards its calls there through the virtual Impl. Time limits pass
 * from the TCP stream's timer to the websocket stream's own when the upgrade starts. Incoming
 * messages gather in one reused buffer, so a read must end before the next begins.
 */
#include "korvane-core/net/websocket.h"

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <charconv>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace korvane::net {

namespace {

// Operations awaited with this hand back their error code in a tuple instead of throwing, so each
// caller can turn it into a WsError.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// The parts the connection needs. After a successful parse the host is non-empty and without IPv6
// brackets, the port is filled in and the target begins with a slash.
struct WsUrl {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

std::optional<WsUrl> parse_ws_url(std::string_view url) {
  WsUrl u;
  if (url.starts_with("wss://")) {
    u.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  auto slash = url.find_first_of("/?");
  auto authority = url.substr(0, slash);
  u.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  // A query may follow the host directly, but an HTTP request target has to start with a path.
  if (u.target.front() == '?') u.target.insert(0, "/");
  std::string_view host = authority, port;
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  u.host = std::string(host);
  u.port = port.empty() ? (u.tls ? "443" : "80") : std::string(port);
  return u;
}

// A Beast timeout overrides the kind the caller passes, so a caller sees `timeout` whichever step
// ran out of time.
WsError error_from(const beast::error_code& ec, WsErrorKind kind, std::string_view what) {
  if (ec == beast::error::timeout) kind = WsErrorKind::timeout;
  return WsError{kind, fmt::format("{}: {}", what, ec.message()), 0, {}};
}

// Read buffers past this size are mapped from the system and given back whole when freed. From
// the heap, a message near the cap (16 MiB, grown by doubling) would leave each worker thread's
// arena holding that much for good, and raise the allocator's own mapping threshold so that
// every later large block stays in the arenas too: a peer sending endless fragments across
// reconnections grew the process by hundreds of megabytes.
constexpr std::size_t kMappedReadBlock = std::size_t{256} << 10;

// Holds no state: the block size alone tells where a block came from. Both methods must therefore
// use the same threshold test, or a mapped block would be handed to the heap or the reverse. For
// char, 262143 bytes come from the heap and 262144 are mapped.
template <class T>
struct ReadBufferAllocator {
  using value_type = T;
  ReadBufferAllocator() = default;
  template <class U>
  ReadBufferAllocator(const ReadBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedReadBlock) return std::allocator<T>{}.allocate(n);
#ifdef _WIN32
    void* p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!p) throw std::bad_alloc();
#else
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not as null.
    if (p == MAP_FAILED) throw std::bad_alloc();
#endif
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedReadBlock) return std::allocator<T>{}.deallocate(p, n);
#ifdef _WIN32
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(p, 0, MEM_RELEASE);
#else
    munmap(p, bytes);
#endif
  }
  template <class U>
  bool operator==(const ReadBufferAllocator<U>&) const noexcept {
    // Any instance can free what another allocated, so buffers may pass blocks between them.
    return true;
  }
};

using ReadBuffer = beast::basic_flat_buffer<ReadBufferAllocator<char>>;

}  // namespace

// Hides the stream type, so WebSocket works the same over plain TCP and TLS.
struct WebSocket::Impl {
  virtual ~Impl() = default;
  virtual Task<std::expected<WsMessage, WsError>> read() = 0;
  virtual Task<std::expected<void, WsError>> write(std::string data, bool binary) = 0;
  virtual Task<std::expected<void, WsError>> close(std::uint16_t code, std::string reason) = 0;
  virtual void set_read_timeout(std::optional<std::chrono::milliseconds> t) = 0;
  virtual void on_control(std::function<void(bool, std::string_view)> fn) = 0;
};

namespace {

// One open connection over either stream type. The control callback keeps `this`, so the object
// must stay at its address; moving a WebSocket moves only the pointer to it.
template <class Stream>
struct Connection final : WebSocket::Impl {
  websocket::stream<Stream> ws;
  ReadBuffer buffer;
  std::function<void(bool, std::string_view)> control;

  template <class... Args>
  explicit Connection(Args&&... args) : ws(std::forward<Args>(args)...) {}

  void install_control() {
    ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      // Close frames are left out because read() reports the close as its error. The handler gets
      // true for a ping and false for a pong, and it runs only while a read is in progress, since
      // that is when Beast processes control frames.
      if (!control || kind == websocket::frame_type::close) return;
      control(kind == websocket::frame_type::ping, std::string_view(payload.data(), payload.size()));
    });
  }

  Task<std::expected<WsMessage, WsError>> read() override {
    // Drops whatever a failed read left behind, which would otherwise become the start of this
    // message.
    buffer.clear();
    auto [ec, n] = co_await ws.async_read(buffer, tuple_awaitable);
    // The peer's close is told apart from a broken transport, and its code and reason go into the
    // error as well as the text.
    if (ec == websocket::error::closed) {
      const auto& r = ws.reason();
      co_return std::unexpected(
          WsError{WsErrorKind::closed,
                  fmt::format("websocket closed by peer: code {} reason \"{}\"", static_cast<int>(r.code),
                              std::string(r.reason.data(), r.reason.size())),
                  static_cast<std::uint16_t>(r.code), std::string(r.reason.data(), r.reason.size())});
    }
    if (ec) co_return std::unexpected(error_from(ec, WsErrorKind::transport, "websocket read failed"));
    WsMessage m;
    m.binary = ws.got_binary();
    auto data = buffer.data();
    // Copied out, since the buffer's memory is reused by the next read.
    m.data.assign(static_cast<const char*>(data.data()), data.size());
    // A large message's block is not kept for the rest of the connection.
    buffer.clear();
    // Works only after the clear, because shrinking keeps room for bytes still held. Smaller
    // blocks stay, so ordinary messages need no new allocation.
    if (buffer.capacity() >= kMappedReadBlock) buffer.shrink_to_fit();
    co_return m;
  }

  // `data` is taken by value so that it lives in the coroutine frame until the write ends. The
  // text or binary flag belongs to the stream and Beast allows one write at a time, so await each
  // write before starting another.
  Task<std::expected<void, WsError>> write(std::string data, bool binary) override {
    ws.binary(binary);
    auto [ec, n] = co_await ws.async_write(asio::buffer(data), tuple_awaitable);
    if (ec) co_return std::unexpected(error_from(ec, WsErrorKind::transport, "websocket write failed"));
    co_return std::expected<void, WsError>{};
  }

  Task<std::expected<void, WsError>> close(std::uint16_t code, std::string reason) override {
    // A control frame carries at most 125 bytes, two of them the close code: a 200-byte reason is
    // cut to 123.
    if (reason.size() > 123) reason.resize(123);
    auto [ec] = co_await ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                                        tuple_awaitable);
    if (ec) co_return std::unexpected(error_from(ec, WsErrorKind::transport, "websocket close failed"));
    co_return std::expected<void, WsError>{};
  }

  // Setting the option replaces all three values, so the 30-second handshake limit is stated
  // again. Without `t` a silent peer is waited for without bound; with it, a read that hears
  // nothing for that long fails as `timeout`. No keep-alive pings are sent to draw an answer
  // first.
  void set_read_timeout(std::optional<std::chrono::milliseconds> t) override {
    websocket::stream_base::timeout opt{};
    opt.handshake_timeout = std::chrono::seconds(30);
    opt.idle_timeout = t ? beast::websocket::stream_base::duration(*t) : websocket::stream_base::none();
    opt.keep_alive_pings = false;
    ws.set_option(opt);
  }

  // Takes effect from the next control frame; an empty function stops the reports.
  void on_control(std::function<void(bool, std::string_view)> fn) override { control = std::move(fn); }
};

// Performs the HTTP upgrade on a connected stream. The decorator refers to the caller's `options`,
// which must live until the upgrade ends; connect_coro keeps them in its frame.
template <class Conn>
Task<std::expected<void, WsError>> handshake(Conn& c, const WsUrl& u, const WsOptions& options) {
  c.ws.set_option(websocket::stream_base::decorator([&options](websocket::request_type& req) {
    // `set` replaces a field of the same name, so the last of two equal names wins.
    for (const auto& [k, v] : options.headers) req.set(k, v);
  }));
  c.ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  // A message past this size fails the read instead of growing the buffer further.
  c.ws.read_message_max(options.max_message_bytes);
  // The Host header names the port only when it differs from the scheme's own: wss on 443 sends
  // "host", on 9443 "host:9443".
  const bool default_port = u.port == (u.tls ? "443" : "80");
  const std::string host = default_port ? u.host : u.host + ":" + u.port;
  auto [ec] = co_await c.ws.async_handshake(host, u.target, tuple_awaitable);
  if (ec) co_return std::unexpected(error_from(ec, WsErrorKind::handshake, "websocket handshake failed"));
  c.install_control();
  co_return std::expected<void, WsError>{};
}

}  // namespace

WebSocket::WebSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket& WebSocket::operator=(WebSocket&&) noexcept = default;
// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
WebSocket::~WebSocket() = default;

// An early return destroys the stream made so far, which closes its socket.
Task<std::expected<WebSocket, WsError>> WebSocket::connect_coro(std::string url, WsOptions options) {
  auto parsed = parse_ws_url(url);
  if (!parsed)
    co_return std::unexpected(WsError{WsErrorKind::invalid_url, fmt::format("invalid websocket URL: {}", url), 0, {}});
  const WsUrl& u = *parsed;
  auto ex = co_await asio::this_coro::executor;

  tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(u.host, u.port, tuple_awaitable);
  if (rec)
    co_return std::unexpected(error_from(rec, WsErrorKind::connect, fmt::format("dns lookup of {} failed", u.host)));

  beast::tcp_stream tcp_stream(ex);
  // One deadline for all the addresses tried and, for wss, the TLS handshake too: with 10 seconds,
  // a connect that takes 4 leaves 6 for TLS. The lookup has already ended and is not counted.
  tcp_stream.expires_after(options.connect_timeout);
  auto [cec, ep] = co_await tcp_stream.async_connect(endpoints, tuple_awaitable);
  if (cec)
    co_return std::unexpected(
        error_from(cec, WsErrorKind::connect, fmt::format("connection to {}:{} failed", u.host, u.port)));
  // Small messages go out at once instead of waiting to be joined with later ones.
  tcp_stream.socket().set_option(tcp::no_delay(true));

  if (!u.tls) {
    // The websocket stream has its own timeouts; left running, the connect deadline would cut off
    // a later read or write.
    tcp_stream.expires_never();
    auto conn = std::make_unique<Connection<beast::tcp_stream>>(std::move(tcp_stream));
    auto h = co_await handshake(*conn, u, options);
    if (!h) co_return std::unexpected(h.error());
    co_return WebSocket(std::move(conn));
  }

  // The context ends with this coroutine while the connection lives on; OpenSSL's connection
  // object holds its own reference to it.
  ssl::context ctx(ssl::context::tls_client);
  beast::error_code ignored;
  if (!options.ca_file.empty()) {
    // A given file is used in place of the system store. A load error is not reported here: a peer
    // whose chain cannot be verified fails the handshake below.
    ctx.load_verify_file(options.ca_file, ignored);
  } else {
    ctx.set_default_verify_paths(ignored);  // honours SSL_CERT_FILE / SSL_CERT_DIR
  }
  ctx.set_verify_mode(ssl::verify_peer);
  using Tls = beast::ssl_stream<beast::tcp_stream>;
  auto conn = std::make_unique<Connection<Tls>>(std::move(tcp_stream), ctx);
  auto& tls = conn->ws.next_layer();
  // The server name travels in the first handshake message, so it has to be set before the
  // handshake starts.
  if (!SSL_set_tlsext_host_name(tls.native_handle(), u.host.c_str()))
    co_return std::unexpected(WsError{WsErrorKind::tls, "cannot set TLS server name", 0, {}});
  // verify_peer checks only the certificate chain; this also requires the certificate to match the
  // host asked for.
  tls.set_verify_callback(ssl::host_name_verification(u.host));
  auto [sec] = co_await tls.async_handshake(ssl::stream_base::client, tuple_awaitable);
  if (sec)
    co_return std::unexpected(error_from(sec, WsErrorKind::tls, fmt::format("tls handshake with {} failed", u.host)));
  beast::get_lowest_layer(conn->ws).expires_never();
  auto h = co_await handshake(*conn, u, options);
  if (!h) co_return std::unexpected(h.error());
  co_return WebSocket(std::move(conn));
}

Task<std::expected<WebSocket, WsError>> WebSocket::connect(std::string url, WsOptions options) {
  return connect_coro(std::move(url), std::move(options));
}

Task<std::expected<WebSocket, WsError>> WebSocket::connect(std::string url) {
  WsOptions options;
  return connect_coro(std::move(url), std::move(options));
}

// This and the methods below need a live connection: a moved-from WebSocket has no Impl to forward
// to.
Task<std::expected<WsMessage, WsError>> WebSocket::read() { return impl_->read(); }
Task<std::expected<void, WsError>> WebSocket::send_text(std::string text) {
  return impl_->write(std::move(text), false);
}
Task<std::expected<void, WsError>> WebSocket::close(std::uint16_t code, std::string reason) {
  return impl_->close(code, std::move(reason));
}
// 1000 is the protocol's code for a normal closure.
Task<std::expected<void, WsError>> WebSocket::close() { return impl_->close(1000, {}); }
void WebSocket::set_read_timeout(std::optional<std::chrono::milliseconds> t) { impl_->set_read_timeout(t); }
void WebSocket::on_control(std::function<void(bool, std::string_view)> fn) { impl_->on_control(std::move(fn)); }

}  // namespace korvane::net
