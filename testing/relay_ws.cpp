/*
 * A plain websocket server on one io thread: each connection must authenticate with its first
 * message, after which pings are answered and the rest is just logged. A session coroutine reads
 * and queues answers, and a writer coroutine per session sends them in order. Sessions and their
 * queues belong to the io thread and need no lock, so methods that act on them run there through
 * on_io and block until done. Flags, counters and the message log are shared with the callers'
 * threads under `mu`.
 */
#include "testing/relay_ws.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <future>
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
// Failures come back as an error code in the tuple, so each coroutine decides for itself how to
// wind down.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// Matches raw text instead of parsing: {"op":"ping"} is a ping, but the same message with a space
// after the colon is not.
bool is_op(const std::string& msg, std::string_view op) {
  return msg.find("\"op\":\"" + std::string(op) + "\"") != std::string::npos;
}

// The auth message's token as written (tokens hold no quotes or escapes).
std::string token_of(const std::string& msg) {
  // In {"op":"auth","token":"abc"} the key is found at 13 and is 9 long, so the token runs from 22
  // to the quote at 25: 25 - 13 - 9 = 3 characters. A missing key or closing quote gives an empty
  // token.
  constexpr std::string_view key = "\"token\":\"";
  const auto at = msg.find(key);
  if (at == std::string::npos) return {};
  const auto end = msg.find('"', at + key.size());
  return end == std::string::npos ? std::string() : msg.substr(at + key.size(), end - at - key.size());
}
}  // namespace

struct FakeRelayWs::Impl {
  struct Out {
    // The writer looks at `close` first, then `control_ping`, and sends `text` only when neither
    // is set.
    std::string text;
    std::optional<std::uint16_t> close;
    bool pong = false;
    bool control_ping = false;  // a websocket ping, not a message
  };
  struct Session {
    explicit Session(tcp::socket s, asio::io_context& io)
        : ws(beast::tcp_stream(std::move(s))), wake(io), writer_gone(io) {
      // A new timer counts as already expired and a wait on it would end at once. Set to the far
      // maximum, both timers serve as signals that end a wait only when cancelled.
      wake.expires_at(asio::steady_timer::time_point::max());
      writer_gone.expires_at(asio::steady_timer::time_point::max());
    }
    websocket::stream<beast::tcp_stream> ws;
    asio::steady_timer wake;
    asio::steady_timer writer_gone;  // cancelled when the writer ends
    bool writer_ended = false;
    std::deque<Out> out;
    bool done = false;
    bool frozen = false;   // reads and writes nothing more
    bool stalled = false;  // keeps reading (control pings answered) but sends nothing more
    std::size_t index = 0;
  };

  // The hint of 1 says that a single thread runs this context; other threads may still post to it.
  asio::io_context io{1};
  std::optional<tcp::acceptor> acceptor_slot{std::in_place, io};
  tcp::acceptor& acceptor = *acceptor_slot;
  std::thread thread;

  mutable std::mutex mu;
  std::string token;
  // Sessions call this on the io thread with `mu` held, so it must not call back into this
  // object's methods: they would wait for that lock or for that thread.
  std::function<bool(const std::string&)> token_check;
  bool refusing = false;
  bool stalling = false;
  std::size_t auth_failures = 0;
  std::size_t pongs = 0;          // pong frames written to a socket
  std::size_t control_pongs = 0;  // websocket-level pongs received
  // One log per finished handshake, kept after the connection closes, so a session's index stays
  // valid and the size doubles as the connection count.
  std::vector<std::vector<std::string>> received;
  // Touched on the io thread only.
  std::vector<std::shared_ptr<Session>> open;
  // Sockets held open but unread, so their clients' handshakes hang; destroying one would close it
  // and end the hang.
  std::vector<std::shared_ptr<tcp::socket>> stalled;

  // For the io thread only. A cancel that finds the writer busy sending is not lost, as the writer
  // checks the queue again before it sleeps.
  void enqueue(const std::shared_ptr<Session>& s, Out o) {
    if (s->stalled) return;
    s->out.push_back(std::move(o));
    s->wake.cancel();
  }

  asio::awaitable<void> writer(std::shared_ptr<Session> s) {
    // A guard object, so every way out of the writer, early returns included, sets the flag and
    // wakes a session waiting on `writer_gone`.
    struct Ended {
      Session& s;
      ~Ended() {
        s.writer_ended = true;
        s.writer_gone.cancel();
      }
    } ended{*s};
    while (!s->done) {
      // Freezing leaves queued frames in place and lets the writer go to sleep; a frame already
      // being written still completes.
      while (!s->out.empty() && !s->done && !s->frozen) {
        Out o = std::move(s->out.front());
        s->out.pop_front();
        // The close takes its turn in the queue, so frames ahead of it are sent first and those
        // behind it are dropped.
        if (o.close) {
          const websocket::close_reason reason(static_cast<websocket::close_code>(*o.close));
          auto [ec] = co_await s->ws.async_close(reason, tuple_awaitable);
          (void)ec;
          s->done = true;
          co_return;
        }
        if (o.control_ping) {
          auto [ec] = co_await s->ws.async_ping({}, tuple_awaitable);
          if (ec) {
            s->done = true;
            co_return;
          }
          continue;
        }
        s->ws.text(true);
        auto [ec, n] = co_await s->ws.async_write(asio::buffer(o.text), tuple_awaitable);
        if (ec) {
          s->done = true;
          co_return;
        }
        // Counted after the write succeeds, so a pong queued on a frozen connection does not show
        // in pongs_sent().
        if (o.pong) {
          std::lock_guard lk(mu);
          ++pongs;
        }
      }
      auto [ec] = co_await s->wake.async_wait(tuple_awaitable);
      (void)ec;
      s->wake.expires_at(asio::steady_timer::time_point::max());
    }
  }

  asio::awaitable<void> session(tcp::socket sock) {
    {
      std::lock_guard lk(mu);
      if (stalling) {
        // Turning the flag off later does not release this socket; drop_all or the destructor
        // closes it.
        stalled.push_back(std::make_shared<tcp::socket>(std::move(sock)));
        co_return;
      }
    }
    beast::tcp_stream stream(std::move(sock));
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    auto [rec, rn] = co_await http::async_read(stream, buf, req, tuple_awaitable);
    if (rec) co_return;
    bool refused;
    {
      std::lock_guard lk(mu);
      refused = refusing;
    }
    if (refused) {
      http::response<http::string_body> res{http::status::forbidden, req.version()};
      res.body() = "refused";
      res.prepare_payload();
      auto [wec, wn] = co_await http::async_write(stream, res, tuple_awaitable);
      (void)wec;
      co_return;
    }
    auto s = std::make_shared<Session>(stream.release_socket(), io);
    auto [aec] = co_await s->ws.async_accept(req, tuple_awaitable);
    if (aec) co_return;
    {
      std::lock_guard lk(mu);
      // Taken before the log is added, so the first connection has index 0, the number received()
      // expects.
      s->index = received.size();
      received.emplace_back();
    }
    // Listed before it has authenticated, so push can reach a client that has had no welcome yet,
    // and open_connections() counts it.
    open.push_back(s);
    // Runs while a read is in progress, so control pongs are counted only as long as the session
    // keeps reading. It captures `this` and not `s`: the session owns the stream that holds the
    // callback, and would then keep itself alive.
    s->ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
      std::lock_guard lk(mu);
      if (kind == websocket::frame_type::pong) ++control_pongs;
    });
    asio::co_spawn(io, writer(s), asio::detached);
    bool authed = false;
    for (;;) {
      beast::flat_buffer in;
      auto [ec, n] = co_await s->ws.async_read(in, tuple_awaitable);
      if (ec) break;
      std::string msg = beast::buffers_to_string(in.data());
      bool good_auth = false, pong = false;
      {
        std::lock_guard lk(mu);
        received[s->index].push_back(msg);
        if (!authed) {
          // The fixed token is looked for first, and the check is called only if that fails. Any
          // other first message, a ping included, counts as an auth failure.
          good_auth = is_op(msg, "auth") && (msg.find("\"token\":\"" + token + "\"") != std::string::npos ||
                                             (token_check && token_check(token_of(msg))));
          if (!good_auth) ++auth_failures;
        } else {
          pong = is_op(msg, "ping");
        }
      }
      if (!authed) {
        if (!good_auth) {
          enqueue(s, Out{R"({"ev":"error","code":"unauthorized","msg":"auth first"})", std::nullopt});
          enqueue(s, Out{{}, std::uint16_t{1008}});
          // No read from here on: the close reads the peer's close itself. A read left pending
          // beside it can take the peer's close in a window where each waits on the other, and
          // the connection then never closes.
          if (!s->writer_ended) {
            auto [wec] = co_await s->writer_gone.async_wait(tuple_awaitable);
            (void)wec;
          }
          break;
        }
        authed = true;
        enqueue(s, Out{R"({"ev":"welcome","user_id":"u1","tier":"pro","server_ts_ms":1700000000000,"protocol":1})",
                       std::nullopt});
      } else if (pong) {
        enqueue(s, Out{R"({"ev":"pong","server_ts_ms":1700000000000})", std::nullopt, true});
      }
      // A freeze cannot recall a read already pending, so one more message is read and logged
      // before reading stops. The session then stays parked and still counts as open.
      if (s->frozen) {
        // No read is pending from here on, so websocket pings pile up unanswered.
        asio::steady_timer never(io, asio::steady_timer::time_point::max());
        auto [pec] = co_await never.async_wait(tuple_awaitable);
        (void)pec;
        break;
      }
    }
    s->done = true;
    s->wake.cancel();
    std::erase(open, s);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, sock] = co_await acceptor.async_accept(tuple_awaitable);
      if (ec) co_return;
      // Small frames go out at once instead of being held back to be merged with later ones.
      sock.set_option(tcp::no_delay(true));
      asio::co_spawn(io, session(std::move(sock)), asio::detached);
    }
  }

  // Runs fn on the io thread and waits for it.
  void on_io(std::function<void()> fn) {
    // Capturing locals by reference works because the caller blocks until `fn` has run. For the
    // same reason this must not be called on the io thread, which would wait for itself, nor after
    // io has stopped.
    std::promise<void> done;
    auto fut = done.get_future();
    asio::post(io, [&] {
      fn();
      done.set_value();
    });
    fut.wait();
  }
};

FakeRelayWs::FakeRelayWs(std::string token) : impl_(std::make_unique<Impl>()) {
  impl_->token = std::move(token);
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // Gives io its first work before the thread starts; without it run() would return immediately.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// After the join no other thread touches `open` or `stalled`, so they can be cleared here without
// on_io. The sockets and the acceptor go while `io`, which they depend on, still exists.
FakeRelayWs::~FakeRelayWs() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->open.clear();
  impl_->stalled.clear();
  impl_->acceptor_slot.reset();
}

int FakeRelayWs::port() const { return impl_->acceptor.local_endpoint().port(); }
std::string FakeRelayWs::url() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/ws"; }

void FakeRelayWs::set_token(std::string token) {
  std::lock_guard lk(impl_->mu);
  impl_->token = std::move(token);
}
void FakeRelayWs::set_token_check(std::function<bool(const std::string&)> check) {
  std::lock_guard lk(impl_->mu);
  impl_->token_check = std::move(check);
}
// An empty token does not match the fixed one, even if that is empty too. The check is copied out
// and called without the lock, so a slow one does not hold up the sessions here.
bool FakeRelayWs::accepts(const std::string& token) const {
  std::function<bool(const std::string&)> check;
  {
    std::lock_guard lk(impl_->mu);
    if (!token.empty() && token == impl_->token) return true;
    check = impl_->token_check;
  }
  return check && check(token);
}
void FakeRelayWs::refuse(bool on) {
  std::lock_guard lk(impl_->mu);
  impl_->refusing = on;
}
void FakeRelayWs::stall_handshake(bool on) {
  std::lock_guard lk(impl_->mu);
  impl_->stalling = on;
}

void FakeRelayWs::push(std::string frame) {
  impl_->on_io([&] {
    for (auto& s : impl_->open) impl_->enqueue(s, Impl::Out{frame, std::nullopt});
  });
}

// Returns once the closes are queued, not once the peers have answered.
void FakeRelayWs::close_all(std::uint16_t code) {
  impl_->on_io([&] {
    for (auto& s : impl_->open) impl_->enqueue(s, Impl::Out{{}, code});
  });
}

// Cuts the connection with no close frame, as a network failure would. Each session removes itself
// from `open` when its failed read resumes, which is after this loop, so the iteration stays valid
// but open_connections() may lag behind.
void FakeRelayWs::drop_all() {
  impl_->on_io([&] {
    for (auto& s : impl_->open) {
      beast::error_code ec;
      s->done = true;
      beast::get_lowest_layer(s->ws).socket().shutdown(tcp::socket::shutdown_both, ec);
      beast::get_lowest_layer(s->ws).socket().close(ec);
      s->wake.cancel();
    }
    impl_->stalled.clear();
  });
}

// Affects present connections only. Queued frames are discarded and enqueue ignores new ones,
// while reading goes on, so messages are still logged.
void FakeRelayWs::stall_all() {
  impl_->on_io([&] {
    for (auto& s : impl_->open) {
      s->stalled = true;
      s->out.clear();
    }
  });
}

void FakeRelayWs::freeze_all() {
  impl_->on_io([&] {
    for (auto& s : impl_->open) s->frozen = true;
  });
}

void FakeRelayWs::ping_all() {
  impl_->on_io([&] {
    for (auto& s : impl_->open) impl_->enqueue(s, Impl::Out{.control_ping = true});
  });
}

std::size_t FakeRelayWs::control_pongs_received() const {
  std::lock_guard lk(impl_->mu);
  return impl_->control_pongs;
}

std::size_t FakeRelayWs::connections() const {
  std::lock_guard lk(impl_->mu);
  return impl_->received.size();
}

std::size_t FakeRelayWs::open_connections() const {
  std::size_t n = 0;
  impl_->on_io([&] { n = impl_->open.size(); });
  return n;
}

std::size_t FakeRelayWs::pongs_sent() const {
  std::lock_guard lk(impl_->mu);
  return impl_->pongs;
}

std::size_t FakeRelayWs::auth_failures() const {
  std::lock_guard lk(impl_->mu);
  return impl_->auth_failures;
}

std::vector<std::string> FakeRelayWs::received(std::size_t connection) const {
  std::lock_guard lk(impl_->mu);
  if (connection >= impl_->received.size()) return {};
  return impl_->received[connection];
}

// Grouped by connection, not by time: everything from connection 0 comes before anything from
// connection 1, even if it arrived later.
std::vector<std::string> FakeRelayWs::received_all() const {
  std::lock_guard lk(impl_->mu);
  std::vector<std::string> all;
  for (const auto& c : impl_->received) all.insert(all.end(), c.begin(), c.end());
  return all;
}

}  // namespace korvane::testing
