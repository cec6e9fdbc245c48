/*
 * Runs a scripted WebSocket server on the loopback interface, with one thread driving one
 * io_context. accept_loop starts a coroutine for each connection, which goes through tls_session
 * first when a certificate was given. session reads the upgrade request, picks and copies a
 * script, accepts the handshake, plays the actions in order and then keeps reading until the
 * client leaves. The test sets scripts and reads the records from its own threads, and Impl::mu
 * guards that shared state. A new script affects only connections whose request is read after the
 * change.
 */
#include "testing/ws_server.h"

#include "testing/test_ca.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace korvane::testing {

namespace {
// Makes each awaited operation return its error code as the first tuple element instead of
// throwing, so a client that leaves shows up as an ordinary value to test.
constexpr auto ws_awaitable = asio::as_tuple(asio::use_awaitable);

// One unmasked frame as a server sends it; 0x81 is a whole text message.
std::string server_frame(std::string_view payload, unsigned char first_byte = 0x81) {
  std::string f;
  f.push_back(static_cast<char>(first_byte));
  const std::uint64_t n = payload.size();
  // The length takes one of three forms: in the second byte itself below 126, as 126 plus two
  // bytes up to 65535, or as 127 plus eight bytes, high byte first. A text of 300 bytes starts
  // with 0x81, 126, 0x01, 0x2C and makes a frame of 304 bytes.
  if (n < 126) {
    f.push_back(static_cast<char>(n));
  } else if (n <= 0xFFFF) {
    f.push_back(static_cast<char>(126));
    for (int shift = 8; shift >= 0; shift -= 8) f.push_back(static_cast<char>((n >> shift) & 0xFF));
  } else {
    f.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) f.push_back(static_cast<char>((n >> shift) & 0xFF));
  }
  f.append(payload);
  return f;
}
}  // namespace

struct TestWsServer::Impl {
  // Declared first so that it is destroyed last, after the acceptor that refers to it.
  asio::io_context io;
  // Held in an optional so that the destructor can destroy it ahead of the other members. The
  // reference below must not be used after that.
  std::optional<tcp::acceptor> acceptor_slot{std::in_place, io};
  tcp::acceptor& acceptor = *acceptor_slot;
  // Empty means plain connections. It is read by the server thread without a lock, so it has to be
  // set before start().
  std::optional<asio::ssl::context> tls;
  std::thread thread;
  // Guards all the fields declared below it. It is not held across a co_await, since other
  // sessions on the same thread need it too.
  mutable std::mutex mu;
  // Played when no route matches the request target.
  std::vector<WsAction> actions;
  std::vector<std::pair<std::string, std::vector<WsAction>>> routes;
  bool refusing = false;
  std::vector<std::string> received, pongs, targets;
  std::vector<std::uint16_t> close_codes;
  // Counts requests that were not refused, before the WebSocket handshake has finished.
  std::size_t connections = 0;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, sock] = co_await acceptor.async_accept(ws_awaitable);
      if (ec) co_return;
      sock.set_option(tcp::no_delay(true));
      if (tls) {
        // Spawned and not awaited, so the loop returns to accepting and several clients can be
        // connected at once.
        asio::co_spawn(io, tls_session(std::move(sock)), asio::detached);
      } else {
        asio::co_spawn(io, session(beast::tcp_stream(std::move(sock))), asio::detached);
      }
    }
  }

  asio::awaitable<void> tls_session(tcp::socket sock) {
    beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(sock)), *tls);
    auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::server, ws_awaitable);
    // A failed TLS handshake ends here and leaves no trace in targets or connections.
    if (hec) co_return;
    auto op = session(std::move(stream));
    co_await std::move(op);
  }

  template <class Stream>
  asio::awaitable<void> session(Stream stream) {
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    // The upgrade request is read as plain HTTP first, because its target selects the script and a
    // refusal needs an ordinary HTTP response. The same request is later passed to async_accept.
    auto [rec, rn] = co_await http::async_read(stream, buf, req, ws_awaitable);
    if (rec) co_return;
    std::vector<WsAction> script;
    bool refused = false;
    {
      std::lock_guard lk(mu);
      targets.emplace_back(req.target());
      refused = refusing;
      if (!refused) {
        ++connections;
        // A copy, so a later call to script cannot change the actions while this connection plays
        // them.
        script = actions;
        std::size_t best = 0;
        for (const auto& [path, acts] : routes) {
          // The longest matching prefix wins whatever the order of routes: with "/ws" and
          // "/ws/public", the target "/ws/public/x" takes the second. A route with an empty path
          // is never chosen, as its size does not exceed 0.
          if (std::string_view(req.target()).starts_with(path) && path.size() > best) {
            best = path.size();
            script = acts;
          }
        }
      }
    }
    if (refused) {
      http::response<http::string_body> res{http::status::forbidden, req.version()};
      res.set(http::field::content_type, "text/plain");
      res.body() = "refused";
      res.prepare_payload();
      auto [wec, wn] = co_await http::async_write(stream, res, ws_awaitable);
      (void)wec;
      co_return;
    }
    websocket::stream<Stream> ws(std::move(stream));
    // Beast calls this from within a read, so a pong is recorded only while a receive action or
    // the final loop is reading.
    ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      std::lock_guard lk(mu);
      if (kind == websocket::frame_type::pong) pongs.emplace_back(payload);
    });
    auto [aec] = co_await ws.async_accept(req, ws_awaitable);
    if (aec) co_return;
    for (const auto& a : script) {
      beast::error_code ec;
      switch (a.kind) {
        case WsAction::Kind::text:
        case WsAction::Kind::binary: {
          ws.binary(a.kind == WsAction::Kind::binary);
          std::tie(ec, std::ignore) = co_await ws.async_write(asio::buffer(a.data), ws_awaitable);
          break;
        }
        case WsAction::Kind::burst: {
          // Frames are built once and written in large chunks, so the double is not what
          // limits a client's receive rate.
          const std::string frame = server_frame(a.data);
          // A frame of 304 bytes fits 215 times into 64 KiB, so a count of 1000 takes four full
          // writes and one of 140 frames. A frame larger than that is sent one per write.
          const std::size_t per_chunk = std::max<std::size_t>(1, (64 * 1024) / frame.size());
          std::string chunk;
          chunk.reserve(frame.size() * std::min(per_chunk, a.count));
          for (std::size_t i = 0; i < std::min(per_chunk, a.count); ++i) chunk += frame;
          for (std::size_t left = a.count; left > 0 && !ec;) {
            const std::size_t n = std::min(left, per_chunk);
            std::tie(ec, std::ignore) =
                co_await asio::async_write(ws.next_layer(), asio::buffer(chunk.data(), n * frame.size()), ws_awaitable);
            left -= n;
          }
          break;
        }
        case WsAction::Kind::ping:
          std::tie(ec) = co_await ws.async_ping(websocket::ping_data(a.data.c_str()), ws_awaitable);
          break;
        case WsAction::Kind::close:
          // Sends the close frame and waits for the client's answer. The session then ends without
          // the final loop, so this path adds nothing to close_codes.
          std::tie(ec) = co_await ws.async_close(
              websocket::close_reason(static_cast<websocket::close_code>(a.code), a.data), ws_awaitable);
          co_return;
        case WsAction::Kind::silence: {
          // Nothing is read during the wait, so messages and pongs that arrive meanwhile are
          // recorded only by a later read.
          asio::steady_timer t(io, a.wait);
          co_await t.async_wait(ws_awaitable);
          break;
        }
        case WsAction::Kind::drop:
          // Closes the socket without a close frame, so the client sees the connection break off.
          beast::get_lowest_layer(ws).socket().close(ec);
          co_return;
        case WsAction::Kind::endless: {
          // A text frame without FIN, then FIN-less continuations for ever.
          const std::string first = server_frame(a.data, 0x01);
          const std::string more = server_frame(a.data, 0x00);
          std::tie(ec, std::ignore) = co_await asio::async_write(ws.next_layer(), asio::buffer(first), ws_awaitable);
          // Ends only when a write fails, so actions after this one are never played.
          while (!ec)
            std::tie(ec, std::ignore) = co_await asio::async_write(ws.next_layer(), asio::buffer(more), ws_awaitable);
          // The client has gone; a read of the stream this bypassed would wait for ever.
          beast::get_lowest_layer(ws).socket().close(ec);
          co_return;
        }
        case WsAction::Kind::receive: {
          beast::flat_buffer in;
          // Holds the script until one message arrives, so a reply can be made to follow a
          // subscription.
          std::tie(ec, std::ignore) = co_await ws.async_read(in, ws_awaitable);
          if (!ec) {
            std::lock_guard lk(mu);
            received.push_back(beast::buffers_to_string(in.data()));
          }
          break;
        }
      }
      if (ec) break;
    }
    // Keep reading (recording messages) until the client closes or leaves.
    for (;;) {
      beast::flat_buffer in;
      auto [ec, n] = co_await ws.async_read(in, ws_awaitable);
      if (ec) {
        // Only a completed close handshake leaves a code. A client that just drops the connection
        // adds no entry.
        if (ec == websocket::error::closed) {
          std::lock_guard lk(mu);
          close_codes.push_back(static_cast<std::uint16_t>(ws.reason().code));
        }
        co_return;
      }
      std::lock_guard lk(mu);
      received.push_back(beast::buffers_to_string(in.data()));
    }
  }

  // Port 0 lets the system choose a free port, which port() reads back. The socket is listening
  // before this returns, so a client can connect at once. accept_loop is queued before the thread
  // starts, as io.run() would return immediately with no work.
  void start() {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    asio::co_spawn(io, accept_loop(), asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  ~Impl() {
    // Sessions still suspended are destroyed with the io_context; the acceptor goes first.
    acceptor_slot.reset();
  }
};

TestWsServer::TestWsServer() : impl_(std::make_unique<Impl>()) { impl_->start(); }

// The context is filled before start(), because accept_loop checks tls for each connection.
TestWsServer::TestWsServer(const TestCa& ca) : impl_(std::make_unique<Impl>()) {
  impl_->tls.emplace(asio::ssl::context::tls_server);
  impl_->tls->use_certificate_chain_file(ca.cert_file());
  impl_->tls->use_private_key_file(ca.key_file(), asio::ssl::context::pem);
  impl_->start();
}

TestWsServer::~TestWsServer() {
  // Stopping and joining before impl_ is destroyed means no coroutine runs while the members go
  // away, and a std::thread destroyed while joinable would end the process.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void TestWsServer::script(std::vector<WsAction> actions) {
  std::lock_guard lk(impl_->mu);
  impl_->actions = std::move(actions);
}

// A path already present has its script replaced, so each path occurs once in routes.
void TestWsServer::script_route(std::string path, std::vector<WsAction> actions) {
  std::lock_guard lk(impl_->mu);
  for (auto& [p, acts] : impl_->routes) {
    if (p == path) {
      acts = std::move(actions);
      return;
    }
  }
  impl_->routes.emplace_back(std::move(path), std::move(actions));
}

void TestWsServer::refuse(bool on) {
  std::lock_guard lk(impl_->mu);
  impl_->refusing = on;
}

int TestWsServer::port() const { return impl_->acceptor.local_endpoint().port(); }

// The target is appended as given, so it should begin with "/".
std::string TestWsServer::url(const std::string& target) const {
  return (impl_->tls ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(port()) + target;
}

// Like the getters below, returns a copy made under the lock, so the caller's list does not change
// while sessions go on recording.
std::vector<std::string> TestWsServer::received() const {
  std::lock_guard lk(impl_->mu);
  return impl_->received;
}
std::vector<std::string> TestWsServer::pongs() const {
  std::lock_guard lk(impl_->mu);
  return impl_->pongs;
}
std::vector<std::string> TestWsServer::targets() const {
  std::lock_guard lk(impl_->mu);
  return impl_->targets;
}
std::vector<std::uint16_t> TestWsServer::close_codes() const {
  std::lock_guard lk(impl_->mu);
  return impl_->close_codes;
}
std::size_t TestWsServer::connections() const {
  std::lock_guard lk(impl_->mu);
  return impl_->connections;
}

}  // namespace korvane::testing
