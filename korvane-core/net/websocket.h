#pragma once
// Websocket client (ws and wss). TLS uses the system store (SSL_CERT_FILE / SSL_CERT_DIR
// honoured) with SNI and host-name verification.
#include "korvane-core/net/runtime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::net {

struct WsMessage {
  bool binary = false;
  std::string data;
};

enum class WsErrorKind { invalid_url, connect, tls, handshake, closed, timeout, transport };

struct WsError {
  WsErrorKind kind = WsErrorKind::transport;
  std::string text;
  // For `closed`: the peer's close code and reason (code 0 when it sent none).
  std::uint16_t close_code = 0;
  std::string close_reason;

  const std::string& display() const { return text; }
};

struct WsOptions {
  std::vector<std::pair<std::string, std::string>> headers;  // extra handshake headers
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // A message (all its frames) past this fails the read and the connection, so a peer cannot
  // fill the memory; stream messages stay far below it.
  std::size_t max_message_bytes = std::size_t{16} << 20;
  std::string ca_file;  // tests only: trust this CA instead of the system store
};

class WebSocket {
 public:
  static Task<std::expected<WebSocket, WsError>> connect(std::string url, WsOptions options);
  static Task<std::expected<WebSocket, WsError>> connect(std::string url);

  WebSocket(WebSocket&&) noexcept;
  WebSocket& operator=(WebSocket&&) noexcept;
  ~WebSocket();

  // One whole message; pings are answered by the client itself.
  Task<std::expected<WsMessage, WsError>> read();
  Task<std::expected<void, WsError>> send_text(std::string text);
  Task<std::expected<void, WsError>> close(std::uint16_t code, std::string reason);
  Task<std::expected<void, WsError>> close();  // 1000, no reason

  // A read that sees no message within this time fails with `timeout`; the connection is
  // unusable afterwards. Nothing: reads wait for ever.
  void set_read_timeout(std::optional<std::chrono::milliseconds> timeout);
  // Called on the reading task for every ping (true) or pong (false) received.
  void on_control(std::function<void(bool is_ping, std::string_view payload)> fn);

  struct Impl;

 private:
  explicit WebSocket(std::unique_ptr<Impl> impl);
  static Task<std::expected<WebSocket, WsError>> connect_coro(std::string url, WsOptions options);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::net
