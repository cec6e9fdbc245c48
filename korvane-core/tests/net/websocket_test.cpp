// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-core/net/websocket.h"
#include "testing/test_ca.h"
#include "testing/wait.h"
#include "testing/ws_server.h"

#include <gtest/gtest.h>

#include <thread>

using namespace korvane::net;
using korvane::testing::TestCa;
using korvane::testing::TestWsServer;
using korvane::testing::WsAction;
using namespace std::chrono_literals;

namespace {

using korvane::testing::wait_until;

}  // namespace

// Checks the read side of a connection against a script whose steps mix data, a ping and a close.
// Text and binary frames come back from read(), the ping reaches the control callback instead, and
// the close surfaces as a failed read that ends the loop. All three append to one list, so the
// final comparison checks their order as well as their content.
TEST(WebSocket, ReadsTextBinaryAnswersPingAndSeesCloseCode) {
  Runtime rt(2);
  // The explicit length 3 is needed because the payload holds a zero byte; built from the literal
  // alone, the string would stop after the first byte.
  TestWsServer server;
  server.script({WsAction::send_text("hello"), WsAction::send_binary(std::string("\x01\x00\x02", 3)),
                 WsAction::ping("p1"), WsAction::send_text("after-ping"), WsAction::receive(),
                 WsAction::close(4001, "bye")});
  auto out = block_on(rt, [](std::string url) -> Task<std::vector<std::string>> {
    std::vector<std::string> seen;
    auto connecting = WebSocket::connect(url);
    auto ws = co_await std::move(connecting);
    if (!ws) co_return std::vector<std::string>{ws.error().text};
    // Registered before the first read so that the scripted ping finds it in place. The callback
    // holds a reference to seen, which is declared before ws and so outlives it.
    ws->on_control(
        [&](bool is_ping, std::string_view p) { seen.push_back((is_ping ? "ping:" : "pong:") + std::string(p)); });
    for (;;) {
      auto m = co_await ws->read();
      if (!m) {
        seen.push_back(m.error().kind == WsErrorKind::closed
                           ? "closed:" + std::to_string(m.error().close_code) + ":" + m.error().close_reason
                           : "error:" + m.error().text);
        break;
      }
      // The size goes in front of the data so that a truncated payload shows up: "hello" becomes
      // "text:5:hello".
      seen.push_back((m->binary ? "bin:" : "text:") + std::to_string(m->data.size()) + ":" + m->data);
      // The script has a receive step between this message and the close, and the ack is what
      // satisfies it.
      if (m->data == "after-ping") {
        auto op = ws->send_text("ack");
        co_await std::move(op);
      }
    }
    co_return seen;
  }(server.url("/stream?streams=a")));
  ASSERT_TRUE(out);
  // Length 9 is the six characters of "bin:3:" plus the three payload bytes, zero byte included.
  std::vector<std::string> expected{"text:5:hello", std::string("bin:3:\x01\x00\x02", 9), "ping:p1",
                                    "text:10:after-ping", "closed:4001:bye"};
  EXPECT_EQ(*out, expected);
  // The test body never sends a pong itself, so this one must come from the client's own handling
  // of the ping.
  EXPECT_EQ(server.pongs(), std::vector<std::string>{"p1"});
  EXPECT_EQ(server.received(), std::vector<std::string>{"ack"});
  EXPECT_EQ(server.targets().at(0), "/stream?streams=a");
}

TEST(WebSocket, SendsMessagesAndClosesWithCode) {
  Runtime rt(2);
  TestWsServer server;
  server.script({WsAction::receive()});
  auto r = block_on(rt, [](std::string url) -> Task<std::string> {
    auto connecting = WebSocket::connect(url);
    auto ws = co_await std::move(connecting);
    if (!ws) co_return ws.error().text;
    auto op1 = ws->send_text(R"({"method":"SUBSCRIBE"})");
    auto s1 = co_await std::move(op1);
    if (!s1) co_return s1.error().text;
    auto op2 = ws->send_text("second");
    auto s2 = co_await std::move(op2);
    if (!s2) co_return s2.error().text;
    auto op3 = ws->close(1000, "done");
    auto c = co_await std::move(op3);
    if (!c) co_return c.error().text;
    co_return "ok";
  }(server.url()));
  EXPECT_EQ(*r, "ok");
  // Polled, so the test does not rely on the server having recorded the code by the time the
  // client's close completes. The messages were sent before the close, so they are checked after
  // it.
  EXPECT_TRUE(wait_until([&] { return server.close_codes() == std::vector<std::uint16_t>{1000}; }));
  EXPECT_EQ(server.received(), (std::vector<std::string>{R"({"method":"SUBSCRIBE"})", "second"}));
}

TEST(WebSocket, SilenceDropAndRefusalAreErrors) {
  Runtime rt(2);
  TestWsServer server;
  // Opens a new connection on each call, so the script or refusal must be set up beforehand. A
  // failed connect and a failed read both come back as the returned error.
  auto read_once = [&](std::optional<std::chrono::milliseconds> timeout) {
    return *block_on(rt, [](std::string url, std::optional<std::chrono::milliseconds> t) -> Task<WsError> {
      auto connecting = WebSocket::connect(url);
      auto ws = co_await std::move(connecting);
      if (!ws) co_return ws.error();
      ws->set_read_timeout(t);
      auto m = co_await ws->read();
      co_return m ? WsError{WsErrorKind::transport, "unexpected message", 0, {}} : m.error();
    }(server.url(), timeout));
  };
  // The silence far outlasts the 200ms read timeout, so the timeout ends the read first.
  server.script({WsAction::silence(3s)});
  EXPECT_EQ(read_once(200ms).kind, WsErrorKind::timeout);

  server.script({WsAction::drop()});
  auto dropped = read_once(std::nullopt);
  EXPECT_EQ(dropped.kind, WsErrorKind::transport) << dropped.text;

  // Here connect itself fails, so the read is never reached.
  server.refuse(true);
  EXPECT_EQ(read_once(std::nullopt).kind, WsErrorKind::handshake);
}

TEST(WebSocket, TlsVerifiesAgainstTheTrustedCa) {
  Runtime rt(2);
  TestCa ca;
  TestCa other("Some Other CA");
  TestWsServer server(ca);
  server.script({WsAction::send_text("secure")});
  auto connect_read = [&](const std::string& ca_file) {
    return *block_on(rt, [](std::string url, std::string ca_file) -> Task<std::string> {
      WsOptions o;
      o.ca_file = ca_file;
      auto connecting = WebSocket::connect(url, o);
      auto ws = co_await std::move(connecting);
      // Only a failed connect gets the "error:" prefix; a failed read returns its bare text. The
      // last expectation therefore also shows that the wrong CA is rejected before any message is
      // read.
      if (!ws) co_return "error:" + std::to_string(static_cast<int>(ws.error().kind));
      auto m = co_await ws->read();
      co_return m ? m->data : m.error().text;
    }(server.url(), ca_file));
  };
  EXPECT_EQ(connect_read(ca.ca_file()), "secure");
  EXPECT_EQ(connect_read(other.ca_file()), "error:" + std::to_string(static_cast<int>(WsErrorKind::tls)));
}

// A message past the cap fails the read, as any broken connection does; one at the cap comes.
TEST(WebSocket, MessagesPastTheCapFailTheRead) {
  Runtime rt(2);
  TestWsServer server;
  // One message exactly at the cap of 1000 bytes and one a single byte over it, to pin the
  // boundary.
  server.script({WsAction::send_text(std::string(1000, 'a')), WsAction::send_text(std::string(1001, 'b'))});
  auto out = block_on(rt, [](std::string url) -> Task<std::vector<std::string>> {
    WsOptions options;
    options.max_message_bytes = 1000;
    auto connecting = WebSocket::connect(url, options);
    auto ws = co_await std::move(connecting);
    if (!ws) co_return std::vector<std::string>{ws.error().text};
    std::vector<std::string> seen;
    for (;;) {
      auto m = co_await ws->read();
      if (!m) {
        seen.push_back(m.error().text);
        break;
      }
      seen.push_back(std::to_string(m->data.size()));
    }
    co_return seen;
  }(server.url()));
  ASSERT_TRUE(out);
  // Must hold before the indexing below: one entry for the accepted message, one for the error
  // that ended the loop.
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0], "1000");
  EXPECT_NE((*out)[1].find("exceeded the locally configured limit"), std::string::npos) << (*out)[1];
  // The default cap is 16 * 1,048,576 = 16,777,216 bytes.
  EXPECT_EQ(WsOptions{}.max_message_bytes, std::size_t{16} << 20);
}
