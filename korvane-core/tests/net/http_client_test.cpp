#include "korvane-core/net/http_client.h"

#include "korvane-core/kit/shared_library.h"
#include "korvane-core/net/runtime.h"
#include "testing/gzip.h"
#include "testing/hostile_http.h"
#include "testing/http_server.h"
#include "testing/test_ca.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvane::net;
using korvane::testing::RecordedRequest;
using korvane::testing::Reply;
using korvane::testing::TestCa;
using korvane::testing::TestHttpServer;
using namespace std::chrono_literals;

namespace {

HttpResult fetch(Runtime& rt, HttpClient& client, std::string url, std::vector<HttpHeader> headers = {}) {
  auto r = block_on(rt, client.get(std::move(url), std::move(headers)));
  EXPECT_TRUE(r) << r.error();
  return std::move(*r);
}

}  // namespace

TEST(HttpClient, GetReturnsStatusHeadersBodyAndServerSeesQueryOrder) {
  Runtime rt(2);
  TestHttpServer server;
  server.get("/echo", [](const RecordedRequest& r) {
    Reply reply = Reply::json(R"({"ok":true})", 201);
    reply.headers.push_back({"X-Seen", r.header("x-token").value_or("none")});
    return reply;
  });
  HttpClient client;
  auto res = fetch(rt, client, server.base_url() + "/echo?b=2&a=1&b=3", {{"X-Token", "t1"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->body, R"({"ok":true})");
  EXPECT_EQ(res->header("x-seen"), "t1");
  auto log = server.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].query, "b=2&a=1&b=3");
  ASSERT_EQ(log[0].query_params.size(), 3u);
  EXPECT_EQ(log[0].query_params[1].first, "a");
  // A non-success status is a response, not a transport error.
  auto missing = fetch(rt, client, server.base_url() + "/nothing?startTime=1700000403000");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  auto err = missing->error_for_status();
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().status, 404);
  EXPECT_TRUE(text_mentions_status(err.error().text, 404));
  EXPECT_FALSE(text_mentions_status(err.error().text, 403));
}

// A capped request ends with a clear `body` error once the body passes the cap, counted as
// decoded: a small compressed body that unpacks past it is refused too.
TEST(HttpClient, ResponseBodyCapEndsTheTransferWithABodyError) {
  Runtime rt(2);
  TestHttpServer server;
  constexpr std::size_t kCap = 100'000;
  server.get("/plain", [](const RecordedRequest& r) {
    return Reply::json(std::string(std::stoul(r.param("n").value_or("0")), 'x'));
  });
  server.get("/packed", [](const RecordedRequest&) {
    Reply reply = Reply::json(korvane::testing::gzip(std::string(20 * kCap, ' ')));
    reply.headers.push_back({"Content-Encoding", "gzip"});
    return reply;
  });
  HttpClient client;
  const struct {
    std::string path;
    bool refused;
  } cases[] = {
      {"/plain?n=100000", false},  // exactly the cap
      {"/plain?n=100001", true},
      {"/plain?n=3000000", true},
      {"/packed", true},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.url = server.base_url() + c.path;
    req.max_response_bytes = kCap;
    auto r = block_on(rt, client.send(req));
    ASSERT_TRUE(r) << r.error();
    if (!c.refused) {
      ASSERT_TRUE(*r) << c.path << ": " << r->error().text;
      EXPECT_EQ((*r)->body.size(), kCap);
      continue;
    }
    ASSERT_FALSE(*r) << c.path;
    EXPECT_EQ(r->error().kind, HttpErrorKind::body) << c.path;
    EXPECT_NE(r->error().text.find("response larger than the 100000 bytes allowed"), std::string::npos)
        << r->error().text;
  }
  // Within the client's cap the same body comes whole.
  auto whole = fetch(rt, client, server.base_url() + "/plain?n=3000000");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body.size(), 3'000'000u);
}

// A body sink takes a 2xx body piece by piece, held to the same cap counted as decoded; an error
// page stays in the response for its text, within the default cap even where the request allows
// more; a sink that says stop ends the transfer.
TEST(HttpClient, BodySinkTakesTheAnswerAsItComesWithinTheCap) {
  Runtime rt(2);
  TestHttpServer server;
  constexpr std::size_t kCap = 100'000;
  constexpr std::size_t kDefaultCap = 1500;
  const auto n_of = [](const RecordedRequest& r) { return std::stoul(r.param("n").value_or("0")); };
  server.get("/plain", [&](const RecordedRequest& r) { return Reply::json(std::string(n_of(r), 'x')); });
  server.get("/missing", [&](const RecordedRequest& r) { return Reply::text(std::string(n_of(r), 'e'), 404); });
  server.get("/packed", [](const RecordedRequest&) {
    Reply reply = Reply::json(korvane::testing::gzip(std::string(20 * kCap, ' ')));
    reply.headers.push_back({"Content-Encoding", "gzip"});
    return reply;
  });
  const HttpLimits old_limits = default_http_limits();
  HttpLimits limits = old_limits;
  limits.max_response_bytes = kDefaultCap;
  set_default_http_limits(limits);
  HttpClient client;
  const struct {
    std::string path;
    bool stop;
    std::size_t streamed;  // none past it
    std::size_t held;
    const char* error;  // none: the response
  } cases[] = {
      {"/plain?n=100000", false, kCap, 0, nullptr},
      {"/plain?n=100001", false, kCap, 0, "response larger than the 100000 bytes allowed"},
      {"/packed", false, kCap, 0, "response larger than the 100000 bytes allowed"},
      {"/plain?n=5000", true, 5000, 0, "the body's reader stopped it"},
      {"/missing?n=1500", false, 0, kDefaultCap, nullptr},
      {"/missing?n=1501", false, 0, 0, "response larger than the 1500 bytes allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::size_t streamed = 0;
    HttpRequest req;
    req.url = server.base_url() + c.path;
    req.max_response_bytes = kCap;
    req.body_sink = [&](std::string_view piece) {
      streamed += piece.size();
      return !c.stop;
    };
    auto r = block_on(rt, client.send(req));
    ASSERT_TRUE(r) << r.error();
    EXPECT_LE(streamed, c.streamed);
    if (c.error) {
      ASSERT_FALSE(*r);
      EXPECT_EQ(r->error().kind, HttpErrorKind::body);
      EXPECT_NE(r->error().text.find(c.error), std::string::npos) << r->error().text;
      continue;
    }
    ASSERT_TRUE(*r) << r->error().text;
    EXPECT_EQ(streamed, c.streamed);
    EXPECT_EQ((*r)->body.size(), c.held);
  }
  set_default_http_limits(old_limits);
}

// Without a word from the caller a transfer is held to the defaults: a decoded-size cap, checked
// as the bytes come (a bomb stops there, not after), and a low-speed window.
TEST(HttpClient, HostileAnswersEndAtTheDefaults) {
  Runtime rt(2);
  TestHttpServer server;
  HttpClient client;
  for (const auto& c : korvane::testing::kHostileAnswers) {
    korvane::testing::ShortLowSpeedWindow window(c.flood);
    SCOPED_TRACE(c.name);
    server.get("/flood", Reply::flooding(c.flood));
    auto r = block_on(rt, client.get(server.base_url() + "/flood"));
    ASSERT_TRUE(r) << r.error();
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().kind, c.flood == Reply::Flood::trickle ? HttpErrorKind::timeout : HttpErrorKind::body);
    EXPECT_NE(r->error().text.find(c.error), std::string::npos) << r->error().text;
  }
  // A client whose real answers are larger raises its cap; a request's own cap comes first.
  server.get("/big", Reply::json(std::string(40u << 20, 'x')));
  HttpClient large({.max_response_bytes = std::size_t{64} << 20});
  auto big = block_on(rt, large.get(server.base_url() + "/big"));
  ASSERT_TRUE(big && *big) << (big ? big->error().text : big.error());
  EXPECT_EQ((*big)->body.size(), std::size_t{40} << 20);
  HttpRequest small;
  small.url = server.base_url() + "/big";
  small.max_response_bytes = 1000;
  auto refused = block_on(rt, large.send(small));
  ASSERT_TRUE(refused && !*refused);
  EXPECT_NE(refused->error().text.find("larger than the 1000 bytes"), std::string::npos);
}

TEST(HttpClient, StatusMentionIgnoresDigitsInsideOtherText) {
  struct Case {
    const char* text;
    int code;
    bool expected;
  };
  const Case cases[] = {
      {"HTTP status 429 for url (https://h/x?endTime=1700000403000)", 429, true},
      {"HTTP status 200 for url (https://h/x?endTime=1700000403000)", 403, false},
      {"error for url (https://h/klines?startTime=1700000500123): connection reset", 500, false},
      {"upstream answered 4290 rows", 429, false},
      {"429 Too Many Requests", 429, true},
      {"code=403,msg=forbidden", 403, true},
  };
  for (const auto& c : cases) EXPECT_EQ(text_mentions_status(c.text, c.code), c.expected) << c.text;
}

TEST(HttpClient, TransportFailuresAreClassified) {
  Runtime rt(2);
  TestHttpServer server;
  server.get("/cut", [] {
    Reply r = Reply::json(std::string(10000, 'x'));
    r.cut_after = 100;
    return r;
  }());
  server.get("/slow", [] {
    Reply r = Reply::json("{}");
    r.delay = 1500ms;
    return r;
  }());
  HttpClient client(HttpClientOptions{std::chrono::milliseconds(300), std::nullopt, {}});

  auto cut = block_on(rt, client.get(server.base_url() + "/cut"));
  ASSERT_FALSE(cut->has_value());
  EXPECT_EQ(cut->error().kind, HttpErrorKind::body);

  auto slow = block_on(rt, client.get(server.base_url() + "/slow"));
  ASSERT_FALSE(slow->has_value());
  EXPECT_EQ(slow->error().kind, HttpErrorKind::timeout);
  EXPECT_NE(slow->error().text.find("timed out"), std::string::npos);

  int dead_port = 0;
  {
    TestHttpServer gone;
    dead_port = gone.port();
  }
  auto refused = block_on(rt, client.get("http://127.0.0.1:" + std::to_string(dead_port) + "/"));
  ASSERT_FALSE(refused->has_value());
  EXPECT_EQ(refused->error().kind, HttpErrorKind::connect);
  EXPECT_NE(refused->error().text.find("connection"), std::string::npos);

  auto ftp = block_on(rt, client.get("ftp://127.0.0.1/file"));
  ASSERT_FALSE(ftp->has_value());
  EXPECT_EQ(ftp->error().kind, HttpErrorKind::invalid_url);
}

TEST(HttpClient, TlsTrustsTheTestCaOnlyAndHonoursSslCertFile) {
  Runtime rt(2);
  TestCa ca;
  TestCa other("Some Other CA");
  TestHttpServer server(ca);
  server.get("/hello", Reply::json(R"("hi")"));

  HttpClient trusting(HttpClientOptions{std::nullopt, std::nullopt, ca.ca_file()});
  auto ok = fetch(rt, trusting, server.base_url() + "/hello");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, R"("hi")");

  HttpClient wrong(HttpClientOptions{std::nullopt, std::nullopt, other.ca_file()});
  auto refused = block_on(rt, wrong.get(server.base_url() + "/hello"));
  ASSERT_FALSE(refused->has_value());
  EXPECT_EQ(refused->error().kind, HttpErrorKind::tls);

  const char* old = std::getenv("SSL_CERT_FILE");
  std::string saved = old ? old : "";
  ::setenv("SSL_CERT_FILE", ca.ca_file().c_str(), 1);
  HttpClient system_store;
  auto via_env = block_on(rt, system_store.get(server.base_url() + "/hello"));
  if (old)
    ::setenv("SSL_CERT_FILE", saved.c_str(), 1);
  else
    ::unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(via_env->has_value()) << via_env->error().text;
}

TEST(HttpClient, CurlCaBundleIsHonouredWhenSslCertFileIsUnset) {
  Runtime rt(2);
  TestCa ca;
  TestHttpServer server(ca);
  server.get("/hello", Reply::json(R"("hi")"));
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"SSL_CERT_FILE", {}}, {"CURL_CA_BUNDLE", {}}};
  for (auto& v : saved)
    if (const char* old = std::getenv(v.name)) v.value = old;
  ::unsetenv("SSL_CERT_FILE");
  ::setenv("CURL_CA_BUNDLE", ca.ca_file().c_str(), 1);
  HttpClient system_store;
  auto via_env = block_on(rt, system_store.get(server.base_url() + "/hello"));
  for (const auto& v : saved) {
    if (v.value)
      ::setenv(v.name, v.value->c_str(), 1);
    else
      ::unsetenv(v.name);
  }
  ASSERT_TRUE(via_env->has_value()) << via_env->error().text;
}

TEST(HttpClient, HttpsRedirectsNeverGoOnInClear) {
  Runtime rt(2);
  TestCa ca;
  TestHttpServer secure(ca);
  TestHttpServer plain;
  Reply moved = Reply::json("", 307);
  moved.headers.push_back({"Location", plain.base_url() + "/steal"});
  secure.route("POST", "/login", [moved](const RecordedRequest&) { return moved; });
  HttpClient client(HttpClientOptions{std::nullopt, std::nullopt, ca.ca_file()});
  HttpRequest req;
  req.method = "POST";
  req.url = secure.base_url() + "/login";
  req.headers = {{"Authorization", "Bearer secret"}};
  req.body = "password=secret";
  auto r = block_on(rt, client.send(req));
  ASSERT_TRUE(r);
  EXPECT_TRUE(!r->has_value() || (*r)->status == 307);
  EXPECT_EQ(plain.requests().size(), 0u);

  // Plain http may still redirect within plain http.
  plain.get("/old", [&] {
    Reply m = Reply::json("", 302);
    m.headers.push_back({"Location", plain.base_url() + "/new"});
    return m;
  }());
  plain.get("/new", Reply::json(R"("here")"));
  HttpClient open;
  auto followed = fetch(rt, open, plain.base_url() + "/old");
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->body, R"("here")");
}

TEST(HttpClient, HeadersWithControlCharactersAreRefusedUnsent) {
  Runtime rt(2);
  TestHttpServer server;
  server.get("/x", Reply::json("{}"));
  HttpClient client;
  for (HttpHeader h : {HttpHeader{"Authorization", "Bearer a\r\nX-Evil: 1"}, HttpHeader{"X-A\nB", "v"},
                       HttpHeader{"X-Nul", std::string("a\0b", 3)}}) {
    auto r = block_on(rt, client.get(server.base_url() + "/x", {h}));
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->has_value()) << h.name;
    EXPECT_NE(r->error().text.find("invalid HTTP header"), std::string::npos) << r->error().text;
  }
  EXPECT_EQ(server.requests().size(), 0u);
  auto tab = fetch(rt, client, server.base_url() + "/x", {{"X-Tab", "a\tb"}});  // a tab is allowed in a value
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->status, 200);
}

TEST(HttpClient, CancellingTheTaskAbortsTheTransfer) {
  Runtime rt(2);
  TestHttpServer server;
  server.get("/slow", [] {
    Reply r = Reply::json("{}");
    r.delay = 800ms;
    return r;
  }());
  HttpClient client;
  std::atomic<bool> resumed{false};
  auto handle = rt.spawn_cancellable([](HttpClient& c, std::string url, std::atomic<bool>& flag) -> Task<void> {
    auto op = c.get(url);
    co_await std::move(op);
    flag = true;
  }(client, server.base_url() + "/slow", resumed));
  ASSERT_TRUE(korvane::testing::wait_until([&] { return server.count("/slow") == 1; }));
  handle.cancel();
  // The task ends without its reply: had the transfer gone on, it would end resumed.
  ASSERT_TRUE(korvane::testing::wait_until([&] { return handle.finished(); }));
  EXPECT_FALSE(resumed);
}

namespace {

Task<void> await_get(std::shared_ptr<HttpClient> client, std::string url, std::atomic<bool>& resumed) {
  auto op = client->get(std::move(url));
  co_await std::move(op);
  resumed = true;
}

Reply delayed_json(std::chrono::milliseconds delay) {
  Reply r = Reply::json("{}");
  r.delay = delay;
  return r;
}

}  // namespace

// The client outlives the runtime: a reply landing after the runtime is gone is dropped, the
// waiting task was unwound with the runtime, and the client serves the next runtime.
TEST(HttpClient, RuntimeDestroyedWhileARequestIsInFlight) {
  TestHttpServer server;
  // The slow answers are held until every runtime that asked is gone.
  std::promise<void> release;
  Reply held = Reply::json("{}");
  held.held_until = release.get_future().share();
  server.get("/slow", held);
  server.get("/fast", Reply::json("{}"));
  auto client = std::make_shared<HttpClient>();
  std::atomic<bool> resumed{false};
  for (int round = 0; round < 3; ++round) {
    {
      Runtime rt(2);
      const auto seen = server.count("/slow");
      std::shared_ptr<HttpClient> copy = client;
      rt.spawn(await_get(copy, server.base_url() + "/slow", resumed));
      copy.reset();
      ASSERT_TRUE(korvane::testing::wait_until([&] { return server.count("/slow") > seen; }));
    }
    EXPECT_EQ(client.use_count(), 1);  // the task's frame went with its runtime
  }
  release.set_value();  // the answers land on no runtime
  Runtime rt(1);
  auto r = block_on(rt, client->get(server.base_url() + "/fast"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->status, 200);
  EXPECT_FALSE(resumed);
}

// A completion holding the last reference to its client drops it on the client's own thread.
TEST(HttpClient, LastReferenceDroppedByItsOwnCompletion) {
  TestHttpServer server;
  server.get("/x", delayed_json(100ms));
  std::weak_ptr<HttpClient> weak;
  std::atomic<int> status{0};
  {
    auto client = std::make_shared<HttpClient>();
    weak = client;
    HttpRequest request;
    request.url = server.base_url() + "/x";
    client->start(std::move(request), [client, &status](HttpResult r) { status = r ? r->status : -1; });
  }
  EXPECT_TRUE(korvane::testing::wait_until([&] { return weak.expired(); }));
  EXPECT_EQ(status.load(), 200);
}

// While start-up defers library opens, requests wait for libcurl rather than fail, and a
// client made and dropped meanwhile ends without ever loading it.
TEST(HttpClient, RequestsWaitWhileLibraryOpensAreDeferred) {
  TestHttpServer server;
  server.get("/x", Reply::json("{}"));
  korvane::kit::defer_library_opens();
  { HttpClient dropped; }
  HttpClient client;
  std::atomic<int> status{0};
  HttpRequest request;
  request.url = server.base_url() + "/x";
  client.start(std::move(request), [&status](HttpResult r) { status = r ? r->status : -1; });
  EXPECT_EQ(server.count("/x"), 0u);
  korvane::kit::allow_library_opens();
  EXPECT_TRUE(korvane::testing::wait_until([&] { return status.load() != 0; }));
  EXPECT_EQ(status.load(), 200);
}

// A client starts its thread for its first request, and not before start-up allows
// background work: until then no client adds a thread, and one never asked adds none.
TEST(HttpClient, AThreadStartsForTheFirstRequestOnceAllowed) {
  using korvane::testing::process_thread_count;
  TestHttpServer server;
  server.get("/x", Reply::json("{}"));
  // Its answer shows the server's threads are all up.
  HttpClient first;
  std::atomic<int> status{0};
  auto get = [&server, &status](HttpClient& client) {
    HttpRequest request;
    request.url = server.base_url() + "/x";
    client.start(std::move(request), [&status](HttpResult r) { status = r ? r->status : -1; });
  };
  get(first);
  ASSERT_TRUE(korvane::testing::wait_until([&] { return status.load() != 0; }));
  status = 0;
  const std::size_t threads = process_thread_count();
  korvane::kit::defer_library_opens();
  HttpClient idle;
  HttpClient client;
  get(client);
  EXPECT_EQ(process_thread_count(), threads);
  korvane::kit::allow_library_opens();
  EXPECT_TRUE(korvane::testing::wait_until([&] { return status.load() != 0; }));
  EXPECT_EQ(status.load(), 200);
  EXPECT_EQ(process_thread_count(), threads + 1);
}

namespace {

// A server that answers the first request on a connection with keep-alive, then resets the
// connection on the second once its head has arrived, as a server closing an idle pooled
// connection does to a request racing the close. Later connections are answered.
class ResettingServer {
 public:
  ResettingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ResettingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
  int connections() const { return connections_; }
  int answered() const { return answered_; }

 private:
  // Reads one request's head and its body; false when the peer went away first.
  static bool read_request(int fd, std::string& buffer, bool with_body) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
      if (!read_more(fd, buffer)) return false;
    std::size_t length = 0;
    if (auto at = buffer.find("Content-Length: "); at != std::string::npos && at < end)
      length = std::stoul(buffer.substr(at + 16));
    if (!with_body) return true;
    while (buffer.size() < end + 4 + length)
      if (!read_more(fd, buffer)) return false;
    buffer.erase(0, end + 4 + length);
    return true;
  }
  static bool read_more(int fd, std::string& buffer) {
    char chunk[65536];
    const auto n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  void answer(int fd) {
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
    ++answered_;  // before the reply: the client may look as soon as it has it
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  void serve() {
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      const bool first = connections_++ == 0;
      std::string buffer;
      if (read_request(fd, buffer, true)) answer(fd);
      if (first && read_request(fd, buffer, false)) {
        linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      } else {
        while (read_request(fd, buffer, true)) answer(fd);
      }
      ::close(fd);
    }
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> connections_{0};
  std::atomic<int> answered_{0};
};

}  // namespace

// A request cut off mid-body on a reused connection never reached the server whole: it goes
// again on a fresh connection. (A body this large is still being written when the reset lands.)
TEST(HttpClient, ARequestCutOffOnAReusedConnectionIsSentAgainOnAFreshOne) {
  Runtime rt(2);
  ResettingServer server;
  HttpClient client;
  auto post = [&] {
    HttpRequest r;
    r.method = "POST";
    r.url = server.url();
    r.headers = {{"Expect", ""}};  // the body follows the head at once
    r.body = std::string(32 << 20, 'b');
    return block_on(rt, client.send(std::move(r)));
  };
  auto first = post();
  ASSERT_TRUE(first && *first);
  auto second = post();
  ASSERT_TRUE(second && *second) << (second && !*second ? second->error().text : "");
  EXPECT_EQ((*second)->body, "ok");
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(server.answered(), 2);
}

// The double waits for a connection's first request as a real host does: a client that a loaded
// machine holds back past the keep-alive of an idle connection is still answered.
TEST(HttpClient, TheDoubleAnswersARequestSentLateOnAFreshConnection) {
  TestHttpServer server;
  server.get("/late", Reply::json("{\"ok\":true}"));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server.port()));
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  std::this_thread::sleep_for(1500ms);  // the late client itself, not a wait for the server
  const std::string request = "GET /late HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof(buf), 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_NE(answer.find("{\"ok\":true}"), std::string::npos) << answer;
}
