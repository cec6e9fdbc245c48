#pragma once
// Scriptable websocket server (ws or wss) on 127.0.0.1 with an ephemeral port. Every
// accepted connection plays the script, then echoes nothing and answers the close.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane::testing {

class TestCa;

struct WsAction {
  enum class Kind { text, binary, burst, ping, close, silence, drop, receive, endless };
  Kind kind = Kind::text;
  std::string data;
  std::uint16_t code = 1000;
  std::chrono::milliseconds wait{0};
  std::size_t count = 1;

  static WsAction make(Kind k, std::string d = {}, std::uint16_t code = 1000, std::chrono::milliseconds wait = {},
                       std::size_t count = 1) {
    WsAction a;
    a.kind = k;
    a.data = std::move(d);
    a.code = code;
    a.wait = wait;
    a.count = count;
    return a;
  }
  static WsAction send_text(std::string s) { return make(Kind::text, std::move(s)); }
  static WsAction send_binary(std::string s) { return make(Kind::binary, std::move(s)); }
  // The same text message `count` times, as fast as the socket takes them.
  static WsAction burst(std::string s, std::size_t count) { return make(Kind::burst, std::move(s), 1000, {}, count); }
  static WsAction ping(std::string payload = {}) { return make(Kind::ping, std::move(payload)); }
  static WsAction close(std::uint16_t code, std::string reason = {}) {
    return make(Kind::close, std::move(reason), code);
  }
  static WsAction silence(std::chrono::milliseconds d) { return make(Kind::silence, {}, 1000, d); }
  // Cut the TCP connection without a close frame.
  static WsAction drop() { return make(Kind::drop); }
  // Wait for one message from the client (recorded in received()).
  static WsAction receive() { return make(Kind::receive); }
  // One text message that never ends: its first fragment, then continuation frames of
  // `fragment` bytes until the client goes away (it never answers a close), then the socket closes.
  static WsAction endless(std::size_t fragment = 64 * 1024) { return make(Kind::endless, std::string(fragment, 'x')); }
};

class TestWsServer {
 public:
  TestWsServer();
  explicit TestWsServer(const TestCa& ca);
  ~TestWsServer();
  TestWsServer(const TestWsServer&) = delete;
  TestWsServer& operator=(const TestWsServer&) = delete;

  void script(std::vector<WsAction> actions);  // for connections accepted from now on
  // For connections whose request target starts with `path` (the longest such prefix wins);
  // other connections play script().
  void script_route(std::string path, std::vector<WsAction> actions);
  // Answer upgrades with 403 instead of accepting them.
  void refuse(bool on);

  int port() const;
  std::string url(const std::string& target = "/") const;  // ws:// or wss://127.0.0.1:{port}{target}

  std::vector<std::string> received() const;       // client messages, in order
  std::vector<std::string> pongs() const;          // pong payloads from the client
  std::vector<std::string> targets() const;        // request targets of the upgrades
  std::vector<std::uint16_t> close_codes() const;  // close codes the client sent
  std::size_t connections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::testing
