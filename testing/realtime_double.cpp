/*
 * One io thread runs the accept loop, a reading session per TLS connection and a writer beside it,
 * while test threads steer them through flags and queues guarded by `mu`. A session logs the
 * upgrade target, finishes the handshake and passes each message to on_message, which records it
 * and queues a reply in the connection's outbox. push_change queues row changes in the same
 * outboxes, so replies and changes leave through one writer in queue order. The wake-up timers are
 * touched on the io thread alone, so other threads post to it to wake a writer.
 */
#include "testing/realtime_double.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "testing/test_ca.h"
#include "testing/wait.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace korvane::testing {

namespace {
// Errors arrive as the first element of the awaited tuple instead of as exceptions, so a dropped
// connection ends a coroutine by a plain check.
constexpr auto rt_double_awaitable = asio::as_tuple(asio::use_awaitable);

// An absent field, a null and a non-string all read as "": a message with a numeric "ref" is
// answered with an empty one.
std::string rt_double_text(const kit::JsonValue* v) { return v && v->is_string() ? v->as_string() : std::string(); }

// Walks nested object keys and yields null at the first missing key or non-object. The pointer
// leads into `v`, so it lasts no longer than that tree.
const kit::JsonValue* rt_double_path(const kit::JsonValue& v, std::initializer_list<std::string_view> keys) {
  const kit::JsonValue* cur = &v;
  for (auto k : keys) {
    if (!cur->is_object()) return nullptr;
    cur = cur->find(k);
    if (!cur) return nullptr;
  }
  return cur;
}

// An accepted reply carries status "ok" and an empty response object; a refused one carries
// "error" with the reason inside the response. `ref` echoes the client's own, which is how it
// pairs the reply with its request.
std::string rt_double_reply(const std::string& topic, const std::string& ref, bool ok, const std::string& reason) {
  auto response = kit::JsonValue::object();
  if (!ok) response.set("reason", reason);
  auto payload = kit::JsonValue::object();
  payload.set("response", std::move(response));
  payload.set("status", ok ? "ok" : "error");
  auto f = kit::JsonValue::object();
  f.set("event", "phx_reply");
  f.set("payload", std::move(payload));
  f.set("ref", ref);
  f.set("topic", topic);
  return kit::to_json_text(f);
}
}  // namespace

// State shared by a connection's session, its writer and the test threads. Everything but `bell`
// is read and changed under Impl's `mu` once the connection is listed in `conns`.
struct RtDoubleConn {
  std::size_t index = 0;
  std::deque<std::string> outbox;
  bool close_requested = false;
  bool open = true;
  std::vector<std::pair<std::string, std::string>> joined;  // table, filter
  std::vector<std::string> changes;
  std::optional<asio::steady_timer> bell;
};

struct RealtimeDouble::Impl {
  asio::io_context io;
  std::optional<tcp::acceptor> acceptor_slot{std::in_place, io};
  tcp::acceptor& acceptor = *acceptor_slot;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::thread thread;
  mutable std::mutex mu;
  std::vector<std::string> refused_tokens;
  bool refusing_joins = false, refusing_connections = false;
  std::vector<RealtimeJoin> joins;
  std::vector<std::string> heartbeats, targets;
  std::size_t connections = 0;
  std::vector<std::shared_ptr<RtDoubleConn>> conns;

  // Cancelling by way of a post keeps the timer on the io thread. It also closes a gap: the writer
  // does not suspend between finding its outbox empty and starting to wait, so a cancel posted in
  // between runs once the wait is pending and ends it.
  void ring(const std::shared_ptr<RtDoubleConn>& c) {
    asio::post(io, [c] {
      if (c->bell) c->bell->cancel();
    });
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, sock] = co_await acceptor.async_accept(rt_double_awaitable);
      if (ec) co_return;
      asio::co_spawn(io, session(std::move(sock)), asio::detached);
    }
  }

  // The caller holds `mu`; it is not recursive, so this must not lock it again.
  void enqueue(const std::shared_ptr<RtDoubleConn>& c, std::string text) {
    c->outbox.push_back(std::move(text));
    ring(c);
  }

  // Sole sender of data frames on a connection, since a websocket stream takes one write at a
  // time. It holds the stream and the connection by shared pointer, so both outlive the session
  // for as long as a write is under way.
  template <class Ws>
  asio::awaitable<void> writer(std::shared_ptr<Ws> ws, std::shared_ptr<RtDoubleConn> c) {
    for (;;) {
      std::optional<std::string> next;
      bool close = false;
      {
        // The lock covers just the choice of the next step. Held across a co_await it would block
        // on_message, which runs on this same thread.
        std::lock_guard lk(mu);
        if (!c->open) co_return;
        if (!c->outbox.empty()) {
          next = std::move(c->outbox.front());
          c->outbox.pop_front();
        } else if (c->close_requested) {
          // Reached with an empty outbox only, so frames queued ahead of close_all still go out
          // before the close frame.
          close = true;
        }
      }
      if (next) {
        auto [ec, n] = co_await ws->async_write(asio::buffer(*next), rt_double_awaitable);
        if (ec) co_return;
        continue;
      }
      if (close) {
        auto [ec] = co_await ws->async_close(websocket::close_code::going_away, rt_double_awaitable);
        co_return;
      }
      // Expiry and cancellation mean the same here, look at the queue again, so the result is
      // ignored and the 30 seconds merely bound one sleep.
      c->bell->expires_after(std::chrono::seconds(30));
      auto [ec] = co_await c->bell->async_wait(rt_double_awaitable);
    }
  }

  void on_message(const std::shared_ptr<RtDoubleConn>& c, const std::string& text) {
    auto parsed = kit::parse_json(text);
    if (!parsed) return;
    kit::JsonValue f = std::move(*parsed).to_tree();
    const std::string event = rt_double_text(rt_double_path(f, {"event"}));
    const std::string topic = rt_double_text(rt_double_path(f, {"topic"}));
    const std::string ref = rt_double_text(rt_double_path(f, {"ref"}));
    // One lock spans recording and replying, so a test that sees a join in joins() knows its reply
    // is already queued.
    std::lock_guard lk(mu);
    if (event == "heartbeat") {
      heartbeats.push_back(ref);
      enqueue(c, rt_double_reply("phoenix", ref, true, {}));
    } else if (event == "phx_join") {
      RealtimeJoin j;
      j.connection = c->index;
      j.topic = topic;
      j.ref = ref;
      j.access_token = rt_double_text(rt_double_path(f, {"payload", "access_token"}));
      // With any number of entries but one, table and filter stay empty. Such a join can still be
      // accepted, but it matches no push_change, whose filter starts with "user_id=eq.".
      if (const auto* pc = rt_double_path(f, {"payload", "config", "postgres_changes"});
          pc && pc->is_array() && pc->size() == 1) {
        j.filter = rt_double_text(rt_double_path(pc->items()[0], {"filter"}));
        j.table = rt_double_text(rt_double_path(pc->items()[0], {"table"}));
      }
      const bool refused = refusing_joins || std::find(refused_tokens.begin(), refused_tokens.end(), j.access_token) !=
                                                 refused_tokens.end();
      // Subscribed before the reply is queued, yet under the same lock, so no change can slip into
      // the outbox ahead of the join's reply.
      if (!refused) c->joined.emplace_back(j.table, j.filter);
      enqueue(c, rt_double_reply(topic, ref, !refused, refused ? "Invalid token" : ""));
      // Refused joins are recorded too. The move comes last because the lines above still read
      // `j`.
      joins.push_back(std::move(j));
    }
  }

  asio::awaitable<void> session(tcp::socket sock) {
    beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(sock)), tls);
    auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::server, rt_double_awaitable);
    if (hec) co_return;
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    auto [rec, rn] = co_await http::async_read(stream, buf, req, rt_double_awaitable);
    if (rec) co_return;
    bool refused = false;
    {
      std::lock_guard lk(mu);
      // Logged before the refusal check, so targets() includes upgrades answered with 403 while
      // connections() does not.
      targets.emplace_back(req.target());
      refused = refusing_connections;
    }
    if (refused) {
      http::response<http::string_body> res{http::status::forbidden, req.version()};
      res.body() = "refused";
      res.prepare_payload();
      auto [wec, wn] = co_await http::async_write(stream, res, rt_double_awaitable);
      co_return;
    }
    using RtWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    auto ws = std::make_shared<RtWs>(std::move(stream));
    // The request has already been read off the stream to log and judge it, so the accept is given
    // the parsed copy.
    auto [aec] = co_await ws->async_accept(req, rt_double_awaitable);
    if (aec) co_return;
    auto c = std::make_shared<RtDoubleConn>();
    // Must precede both the listing in `conns` and the writer's start, as the writer uses the
    // timer without checking that it exists.
    c->bell.emplace(io);
    {
      std::lock_guard lk(mu);
      // Counts finished websocket handshakes from 1; a number is not reused after its connection
      // closes.
      c->index = ++connections;
      conns.push_back(c);
    }
    asio::co_spawn(io, writer(ws, c), asio::detached);
    for (;;) {
      beast::flat_buffer in;
      auto [ec, n] = co_await ws->async_read(in, rt_double_awaitable);
      if (ec) break;
      on_message(c, beast::buffers_to_string(in.data()));
    }
    {
      std::lock_guard lk(mu);
      // `open` is cleared before the bell is cancelled below, so the woken writer finds it false
      // and ends instead of sleeping again.
      c->open = false;
      conns.erase(std::remove(conns.begin(), conns.end(), c), conns.end());
    }
    c->bell->cancel();
  }

  void start(const TestCa& ca) {
    tls.use_certificate_chain_file(ca.cert_file());
    tls.use_private_key_file(ca.key_file(), asio::ssl::context::pem);
    // Port 0 lets the system pick a free port, which port() reads back, so several doubles can run
    // side by side.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    // Spawned before the thread starts, because io.run() returns at once when it has no work. The
    // socket is listening by then, so a client may connect as soon as the constructor returns.
    asio::co_spawn(io, accept_loop(), asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  // Runs after the io thread is joined, so closing the acceptor here races with no accept.
  ~Impl() { acceptor_slot.reset(); }
};

RealtimeDouble::RealtimeDouble(const TestCa& ca) : impl_(std::make_unique<Impl>()) { impl_->start(ca); }

// Stops without close frames: suspended coroutines are not resumed but destroyed along with `io`.
// The join comes first because the thread still uses Impl until it returns.
RealtimeDouble::~RealtimeDouble() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string RealtimeDouble::base_url() const { return "https://127.0.0.1:" + std::to_string(port()); }
int RealtimeDouble::port() const { return impl_->acceptor.local_endpoint().port(); }

void RealtimeDouble::refuse_token(std::string token) {
  std::lock_guard lk(impl_->mu);
  impl_->refused_tokens.push_back(std::move(token));
}
void RealtimeDouble::refuse_joins(bool on) {
  std::lock_guard lk(impl_->mu);
  impl_->refusing_joins = on;
}
void RealtimeDouble::refuse_connections(bool on) {
  std::lock_guard lk(impl_->mu);
  impl_->refusing_connections = on;
}

// The filter is compared as whole text: for user "u1" it is "user_id=eq.u1", so a join filtered on
// "user_id=eq.u10" gets nothing. `record` and `old_record` are spliced in unquoted and must be
// valid JSON, whereas table and type are escaped.
void RealtimeDouble::push_change(const std::string& table, const std::string& type, const std::string& user_id,
                                 const std::string& record, const std::string& old_record) {
  const std::string filter = "user_id=eq." + user_id;
  std::string frame = R"({"event":"postgres_changes","payload":{"data":{"commit_timestamp":"2026-01-01T00:00:00Z",)";
  frame += R"("old_record":)" + old_record + R"(,"record":)" + record + R"(,"schema":"public","table":)";
  kit::append_json_string(frame, table);
  frame += R"(,"type":)";
  kit::append_json_string(frame, type);
  frame += R"(},"ids":[1]},"ref":null,"topic":)";
  kit::append_json_string(frame, "realtime:public:" + table);
  frame += "}";
  std::lock_guard lk(impl_->mu);
  for (const auto& c : impl_->conns) {
    for (const auto& [t, f] : c->joined) {
      if (t == table && f == filter) {
        impl_->enqueue(c, frame);
        c->changes.push_back(frame);
        // One frame per connection, even if it joined the same table and filter twice.
        break;
      }
    }
  }
}

// Only flags and wakes the writers, so connections are still open on return; open_connections()
// falls as each session's read ends.
void RealtimeDouble::close_all() {
  std::lock_guard lk(impl_->mu);
  for (const auto& c : impl_->conns) {
    c->close_requested = true;
    impl_->ring(c);
  }
}

std::vector<RealtimeJoin> RealtimeDouble::joins() const {
  std::lock_guard lk(impl_->mu);
  return impl_->joins;
}
std::vector<std::string> RealtimeDouble::heartbeats() const {
  std::lock_guard lk(impl_->mu);
  return impl_->heartbeats;
}
std::vector<std::string> RealtimeDouble::targets() const {
  std::lock_guard lk(impl_->mu);
  return impl_->targets;
}
std::size_t RealtimeDouble::connections() const {
  std::lock_guard lk(impl_->mu);
  return impl_->connections;
}
std::size_t RealtimeDouble::open_connections() const {
  std::lock_guard lk(impl_->mu);
  return impl_->conns.size();
}
// Looks among open connections only, so the list is gone once the connection closes. A frame
// counts from when it is queued, perhaps before it is written.
std::vector<std::string> RealtimeDouble::changes_pushed(std::size_t connection) const {
  std::lock_guard lk(impl_->mu);
  for (const auto& c : impl_->conns)
    if (c->index == connection) return c->changes;
  return {};
}

// Takes no lock, so `pred` may call the accessors that do. The `testing::` qualifier matters: the
// bare name would find this member and recurse.
bool RealtimeDouble::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) const {
  return testing::wait_until(pred, limit);
}

}  // namespace korvane::testing
