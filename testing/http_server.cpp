/*
 * Serves scripted replies on a loopback port, over plain HTTP or TLS, and records each request
 * that reaches a handler. The constructors start a listening thread; worker threads run
 * Impl::handle(), which logs the request, picks a handler by method and path, waits as the reply
 * asks and then sends the body whole, cut short, padded or as a flood. Routes, fallback and log
 * are shared with the test's thread under one mutex. Bodies produced piece by piece run after
 * handle() has returned, so they own their data and watch `stopping`, which stop() sets before it
 * ends the connections and joins.
 */
#include "testing/http_server.h"

#include "testing/gzip.h"

#include "testing/test_ca.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace korvane::testing {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower() is undefined for negative values, which a plain char can hold.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Splits before decoding, so an encoded %26 or %3D stays inside its name or value. "a=1&&b&c=x=y"
// gives a: "1", b: "" and c: "x=y"; the empty part between the two ampersands is dropped.
std::vector<NameValue> split_query(std::string_view q) {
  std::vector<NameValue> out;
  while (!q.empty()) {
    auto amp = q.find('&');
    auto part = q.substr(0, amp);
    if (!part.empty()) {
      auto eq = part.find('=');
      std::string k(part.substr(0, eq));
      std::string v = eq == std::string_view::npos ? "" : std::string(part.substr(eq + 1));
      out.emplace_back(httplib::detail::decode_url(k, true), httplib::detail::decode_url(v, true));
    }
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return out;
}

// A gzip stream deflated as it is asked for: nothing of the decoded size is held.
class BlankBomb {
 public:
  // 16 + MAX_WBITS asks zlib for a gzip header and trailer.
  BlankBomb() { deflateInit2(&zs_, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY); }
  ~BlankBomb() { deflateEnd(&zs_); }
  BlankBomb(const BlankBomb&) = delete;
  BlankBomb& operator=(const BlankBomb&) = delete;

  // The next piece of the gzip stream for `in`; `last` ends it.
  std::string deflate_more(std::string_view in, bool last) { return deflate_more(in, last ? Z_FINISH : Z_NO_FLUSH); }
  // After Z_FULL_FLUSH the piece refers to nothing before it: sent again, it decodes again.
  std::string deflate_more(std::string_view in, int flush) {
    std::string out;
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs_.avail_in = static_cast<uInt>(in.size());
    std::array<char, 1 << 16> chunk;
    // A chunk filled to the brim may leave output waiting inside zlib, so it goes on until one
    // comes back with room to spare. The result can be empty: without a flush zlib may keep small
    // input to itself.
    do {
      zs_.next_out = reinterpret_cast<Bytef*>(chunk.data());
      zs_.avail_out = static_cast<uInt>(chunk.size());
      deflate(&zs_, flush);
      out.append(chunk.data(), chunk.size() - zs_.avail_out);
    } while (zs_.avail_out == 0);
    return out;
  }

 private:
  z_stream zs_{};
};

// One client connection, read through a small buffer: the request parser takes its lines a
// byte at a time.
class ConnectionStream final : public httplib::Stream {
 public:
  explicit ConnectionStream(int sock) : sock_(sock) {}
  using httplib::Stream::write;

  // Whether a request (or the client's close) arrives within `wait`.
  bool wait_for_request(std::chrono::milliseconds wait) const { return buffered() || ready(POLLIN, wait); }

  bool is_readable() const override { return buffered() || ready(POLLIN, kIoWait); }
  // Writable alone is not enough: a socket whose client has closed can still take bytes, so the
  // read side is checked too.
  bool is_writable() const override { return ready(POLLOUT, kIoWait) && alive(); }
  // Returns what is at hand, which may be less than `size`; 0 means the client closed, and -1 an
  // error or nothing within kIoWait.
  ssize_t read(char* ptr, size_t size) override {
    if (!buffered()) {
      if (!ready(POLLIN, kIoWait)) return -1;
      // A read at least as large as the buffer goes straight to the caller's memory. The buffer is
      // empty here, so no bytes are overtaken.
      if (size >= sizeof(buf_)) return receive(ptr, size);
      const ssize_t n = receive(buf_, sizeof(buf_));
      if (n <= 0) return n;
      next_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, end_ - next_);
    std::memcpy(ptr, buf_ + next_, n);
    next_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE would
    // end the test program.
    do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { name_of(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { name_of(::getsockname, ip, port); }
  int socket() const override { return sock_; }

 private:
  // A real host gives a slow client about a minute; a test that needs longer has hung anyway.
  static constexpr std::chrono::milliseconds kIoWait{60'000};

  bool buffered() const { return next_ < end_; }
  // A hang-up or socket error also counts as ready, since poll() reports those unasked; the read
  // or send that follows then tells. A signal starts the full wait again.
  bool ready(short events, std::chrono::milliseconds wait) const {
    pollfd p{sock_, events, 0};
    int r;
    do r = ::poll(&p, 1, static_cast<int>(wait.count()));
    while (r < 0 && errno == EINTR);
    return r > 0;
  }
  // Not closed by the client (a pending request is fine).
  bool alive() const {
    if (!ready(POLLIN, std::chrono::milliseconds(0))) return true;
    char c;
    // Peeking leaves the byte for the next read. A result of 0 is the client's close.
    return ::recv(sock_, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }
  ssize_t receive(char* ptr, size_t size) {
    ssize_t n;
    do n = ::recv(sock_, ptr, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
  }
  template <class Name>
  void name_of(Name name, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    // Anything but IPv4 leaves `ip` and `port` as the caller set them.
    if (name(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return;
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof(text));
    ip = text;
    port = ntohs(in.sin_port);
  }

  int sock_;
  char buf_[4096];
  size_t next_ = 0, end_ = 0;
};

// The plain server waits for a connection's first request as a real host does (its client may
// send it late on a loaded machine), lets a kept-alive connection that idles go after a second
// (so pooled connections hold no worker for long), and ends every open connection at once when
// the server stops, instead of waiting out their keep-alive.
class HostLikeServer final : public httplib::Server {
 public:
  // Shutting a socket down wakes the worker that polls or reads it, while the worker stays the one
  // that closes it. Setting `ending_` under the same lock makes track() refuse connections that
  // arrive later, which this loop would miss.
  void end_connections() {
    std::lock_guard lk(mu_);
    ending_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  static constexpr std::chrono::milliseconds kFirstRequestWait{60'000};
  static constexpr std::chrono::milliseconds kIdleWait{1'000};

  bool process_and_close_socket(int sock) override {
    bool ret = false;
    if (track(sock)) {
      ConnectionStream stream(sock);
      // The long wait holds for the first request only; after each answered one the loop step
      // switches to the idle wait. A client's close also ends the wait, and process_request() then
      // fails and leaves the loop.
      for (auto wait = kFirstRequestWait; stream.wait_for_request(wait); wait = kIdleWait) {
        bool closed = false;
        ret = process_request(stream, false, closed, [](httplib::Request&) {});
        if (!ret || closed) break;
      }
      // Taken off the list before it is closed: the system may give the number to a new
      // connection, which end_connections() would then shut down by mistake.
      std::lock_guard lk(mu_);
      open_.erase(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
  }
  bool track(int sock) {
    std::lock_guard lk(mu_);
    if (ending_) return false;
    open_.insert(sock);
    return true;
  }

  std::mutex mu_;
  std::set<int> open_;
  bool ending_ = false;
};

}  // namespace

// Names match in any case, as HTTP header names do; the first match wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

// Parameter names are compared as decoded and with their case; a repeated one gives its first
// value.
std::optional<std::string> RecordedRequest::param(std::string_view name) const {
  for (const auto& [k, v] : query_params)
    if (k == name) return v;
  return std::nullopt;
}

struct TestHttpServer::Impl {
  std::unique_ptr<httplib::Server> server;
  // Points into `server`, which owns it; null for TLS.
  HostLikeServer* plain = nullptr;  // the server when it speaks plain HTTP
  std::thread thread;
  int port = 0;
  bool tls = false;
  mutable std::mutex mu;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  Handler fallback = [](const RecordedRequest&) { return Reply::json("{}", 404); };
  std::vector<RecordedRequest> log;
  // Read by the flood providers on worker threads, so that stop() need not wait for a gigabyte to
  // go out.
  std::atomic<bool> stopping{false};

  void flood(Reply& reply, httplib::Response& res) {
    static const std::string kBlanks(1 << 20, ' ');
    // The first byte goes out ahead of the filling and the rest after it where blanks are used, so
    // "[]" arrives as "[", blanks, "]" and is still valid JSON. The fallback text also ensures
    // there is a first byte. Shared ownership keeps the body alive for the provider, which runs
    // later.
    auto body = std::make_shared<std::string>(reply.body.empty() ? std::string("[]") : std::move(reply.body));
    // Octet-stream: the server library would compress a JSON type itself.
    const char* type = "application/octet-stream";
    switch (reply.flood) {
      case Reply::Flood::gzip_bomb: {
        res.set_header("Content-Encoding", "gzip");
        auto bomb = std::make_shared<BlankBomb>();
        res.set_chunked_content_provider(
            type, [this, body, bomb, sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
              // `sent` counts decoded bytes here: 16 blanks pieces of 1 MiB a call reach the 1 GiB
              // in 64 calls, while little goes over the wire.
              constexpr std::size_t kDecoded = std::size_t{1} << 30;
              std::string piece = sent == 0 ? bomb->deflate_more(std::string_view(*body).substr(0, 1), false) : "";
              for (int i = 0; i < 16 && sent < kDecoded; ++i, sent += kBlanks.size())
                piece += bomb->deflate_more(kBlanks, false);
              const bool last = sent >= kDecoded || stopping;
              if (last) piece += bomb->deflate_more(std::string_view(*body).substr(1), true);
              // An empty piece is skipped, not sent: zlib may have held everything back so far.
              if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
              if (last) sink.done();
              return true;
            });
        return;
      }
      case Reply::Flood::gzip_file: {
        BlankBomb gz;
        // The full flush ends the head on a byte boundary and clears the history, so the copies
        // that follow decode without it.
        auto head = std::make_shared<std::string>(gz.deflate_more(*body, Z_FULL_FLUSH));
        // Compressed once and sent many times, which costs no further deflating; each copy decodes
        // to `repeat` again.
        const std::string once = gz.deflate_more(reply.repeat, Z_FULL_FLUSH);
        // Copies enough for a few writes a megabyte rather than one write each.
        auto again = std::make_shared<std::string>();
        while (!once.empty() && again->size() < (std::size_t{1} << 18)) *again += once;
        res.set_chunked_content_provider(
            type, [this, head, again, sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
              if (sent == 0) {
                sent = head->size();
                return sink.write(head->data(), head->size());
              }
              // `sent` counts compressed bytes in this case, so the decoded size can go far beyond
              // the 1 GiB. With nothing to repeat the body ends after the head.
              if (sent >= (std::size_t{1} << 30) || stopping || again->empty()) {
                sink.done();
                return true;
              }
              sent += again->size();
              return sink.write(again->data(), again->size());
            });
        return;
      }
      case Reply::Flood::gzip_members: {
        res.set_chunked_content_provider(type, [this, body, member = std::move(reply.member), next = std::size_t{0},
                                                sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
          // The body is the first member; after it come member(0), member(1) and so on, each a
          // gzip stream of its own. An empty text from `member`, or no `member` at all, ends the
          // body.
          std::string piece = next == 0 && sent == 0 ? gzip(*body) : std::string();
          if (piece.empty()) {
            const std::string text = member && sent < (std::size_t{1} << 30) && !stopping ? member(next++) : "";
            if (text.empty()) {
              sink.done();
              return true;
            }
            piece = gzip(text);
          }
          sent += piece.size();
          return sink.write(piece.data(), piece.size());
        });
        return;
      }
      case Reply::Flood::endless:
      case Reply::Flood::trickle: {
        const bool trickle = reply.flood == Reply::Flood::trickle;
        res.set_chunked_content_provider(
            type, [this, body, trickle, sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
              // Bounds that end a test whose client never gives up, rather than the machine.
              const std::size_t bound = trickle ? 1200 : std::size_t{1} << 30;
              // Written in the same call as the first filling, which makes `sent` non-zero and
              // keeps this byte from going out twice.
              if (sent == 0 && !sink.write(body->data(), 1)) return false;
              if (sent < bound && !stopping) {
                // One blank each 100 ms: the bound of 1200 lasts about two minutes. The endless
                // kind sends 1 MiB a call without a pause.
                if (trickle) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::size_t n = trickle ? 1 : kBlanks.size();
                sent += n;
                return sink.write(kBlanks.data(), n);
              }
              if (!sink.write(body->data() + 1, body->size() - 1)) return false;
              sink.done();
              return true;
            });
        return;
      }
      case Reply::Flood::none:
        return;
    }
  }

  // Runs on several worker threads at once, so handlers that share state must guard it themselves.
  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    auto qpos = req.target.find('?');
    // The path stays as sent, percent signs and all, and routes match it exactly, without the
    // query.
    r.path = req.target.substr(0, qpos);
    if (qpos != std::string::npos) r.query = req.target.substr(qpos + 1);
    r.query_params = split_query(r.query);
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    r.body = req.body;
    Handler h;
    {
      std::lock_guard lk(mu);
      // Logged before the handler runs and before any delay, so a test can see a request whose
      // reply is still held back.
      log.push_back(r);
      auto it = routes.find({r.method, r.path});
      // The handler is copied and called outside the lock: it may take its time, or call route()
      // or requests() on this server, without a deadlock.
      h = it != routes.end() ? it->second : fallback;
    }
    Reply reply = h(r);
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    // A held reply keeps its worker, and stop() waits for the workers, so a test must release it
    // before the server goes.
    if (reply.held_until.valid()) reply.held_until.wait();
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    if (reply.flood != Reply::Flood::none) {
      flood(reply, res);
    } else if (reply.cut_after) {
      auto body = std::make_shared<std::string>(std::move(reply.body));
      // A cut at or past the end is held to the body's size, and then the whole body is delivered.
      // Otherwise the length announced is the full one, so the client can tell that bytes are
      // missing.
      const std::size_t cut = std::min(*reply.cut_after, body->size());
      res.set_content_provider(body->size(), reply.content_type,
                               [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset < cut) {
                                   sink.write(body->data() + offset, cut - offset);
                                   return true;
                                 }
                                 return false;  // drops the connection mid-body
                               });
    } else if (reply.padding > 0 && !reply.body.empty()) {
      auto body = std::make_shared<std::string>(std::move(reply.body));
      const std::size_t pad = reply.padding, total = body->size() + pad;
      res.set_content_provider(total, reply.content_type, [body, pad](size_t offset, size_t, httplib::DataSink& sink) {
        static const std::string kBlanks(64 * 1024, ' ');
        // The blanks go between the first byte and the rest. For "[]" with a padding of 3 the
        // total is 5: offset 0 sends "[", offset 1 sends 3 + 1 - 1 = 3 blanks, and offset 4 sends
        // the body from 4 - 3 = 1, the "]".
        if (offset == 0) return sink.write(body->data(), 1);
        if (offset <= pad) return sink.write(kBlanks.data(), std::min(kBlanks.size(), pad + 1 - offset));
        const std::size_t from = offset - pad;
        return sink.write(body->data() + from, body->size() - from);
      });
    } else {
      res.set_content(reply.body, reply.content_type);
    }
  }

  void start() {
    // Each open client connection holds a worker: a terminal's start-up opens a couple of dozen
    // at once, and with fewer workers the rest would wait out the keep-alive of the others.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    server->set_keep_alive_max_count(100000);
    // The TLS server's keep-alive: a pooled client connection keeps a worker busy until this runs
    // out, and it bounds teardown. (The plain server keeps its own; see HostLikeServer.)
    server->set_keep_alive_timeout(1);
    // Replies go out as two writes (head, body): with Nagle on, the body waits for the
    // client's delayed ACK, about 40 ms per request on a reused connection.
    server->set_tcp_nodelay(true);
    // One handler takes every path; the choice of route is made in handle(), so routes can be
    // added while the server runs.
    auto any = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server->Get(".*", any);
    server->Post(".*", any);
    server->Put(".*", any);
    server->Delete(".*", any);
    server->Patch(".*", any);
    // The system picks a free port, so test programs can run side by side.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test HTTP server cannot bind");
    // The wait below lets the constructor return only once the server runs; a stop() before that
    // would find nothing to stop, and its join would hang.
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TestHttpServer::TestHttpServer() : impl_(std::make_unique<Impl>()) {
  auto plain = std::make_unique<HostLikeServer>();
  // Taken before the move, since `server` knows only the base class, which has no
  // end_connections().
  impl_->plain = plain.get();
  impl_->server = std::move(plain);
  impl_->start();
}

TestHttpServer::TestHttpServer(const TestCa& ca) : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::SSLServer>(ca.cert_file().c_str(), ca.key_file().c_str());
  // Checked before start(), so a bad certificate shows here and not as failed handshakes in a
  // test.
  if (!impl_->server->is_valid()) throw std::runtime_error("test HTTPS server: bad certificate");
  impl_->tls = true;
  impl_->start();
}

TestHttpServer::~TestHttpServer() { stop(); }

void TestHttpServer::stop() {
  // Makes a second call harmless, such as the destructor's after a test has stopped the server
  // itself.
  if (!impl_->thread.joinable()) return;
  // The order matters: running floods are told to end, then no new connections are accepted, then
  // idle ones are cut, and only then is the thread joined. Over TLS there is no cutting, and idle
  // connections run out their one second.
  impl_->stopping = true;
  impl_->server->stop();
  if (impl_->plain) impl_->plain->end_connections();
  impl_->thread.join();
}

void TestHttpServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lk(impl_->mu);
  // A second route for the same method and path replaces the first; requests already being
  // answered keep their copy.
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void TestHttpServer::get(std::string path, Reply fixed) {
  get(std::move(path), [fixed](const RecordedRequest&) { return fixed; });
}

void TestHttpServer::fallback(Handler handler) {
  std::lock_guard lk(impl_->mu);
  impl_->fallback = std::move(handler);
}

int TestHttpServer::port() const { return impl_->port; }

std::string TestHttpServer::base_url() const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}

// Returns a copy, so the caller can go through it while requests still arrive.
std::vector<RecordedRequest> TestHttpServer::requests() const {
  std::lock_guard lk(impl_->mu);
  return impl_->log;
}

// Counts any method, and compares the path without its query.
std::size_t TestHttpServer::count(std::string_view path) const {
  std::lock_guard lk(impl_->mu);
  return static_cast<std::size_t>(
      std::count_if(impl_->log.begin(), impl_->log.end(), [&](const auto& r) { return r.path == path; }));
}

// Routes stay; only later requests are seen by requests() and count().
void TestHttpServer::clear_log() {
  std::lock_guard lk(impl_->mu);
  impl_->log.clear();
}

}  // namespace korvane::testing
