#pragma once
// Relay websocket double on 127.0.0.1: checks that the first client message is the auth
// message with the expected token, greets with a welcome frame, answers {"op":"ping"} with a
// pong frame, records every client message per connection, and lets a test push frames,
// close, drop, freeze, refuse upgrades, stall handshakes or go silent at any moment.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/wait.h"

namespace korvane::testing {

class FakeRelayWs {
 public:
  explicit FakeRelayWs(std::string token = "tok");
  ~FakeRelayWs();
  FakeRelayWs(const FakeRelayWs&) = delete;
  FakeRelayWs& operator=(const FakeRelayWs&) = delete;

  std::string url() const;  // ws://127.0.0.1:{port}/ws
  int port() const;

  void set_token(std::string token);
  // Besides the fixed token, the auth message may carry a token this check accepts (a session
  // token of the backend double, as a real relay validates sessions).
  void set_token_check(std::function<bool(const std::string&)> check);
  // Whether the relay takes this token: its fixed one, or one the check accepts.
  bool accepts(const std::string& token) const;
  void refuse(bool on);           // 403 to upgrades
  void stall_handshake(bool on);  // accept TCP, never answer the upgrade

  // To every open connection, in order.
  void push(std::string frame);
  void close_all(std::uint16_t code = 1000);
  void drop_all();  // cut TCP, no close frame
  // A dead link that TCP does not notice: each open connection, once it has read the client's
  // next message, reads nothing more (so websocket pings go unanswered) and sends nothing.
  void freeze_all();
  // A stream that stops while its socket lives: each open connection keeps reading (so its
  // websocket library answers control pings) but sends nothing more, pong frames included;
  // frames pushed to it are lost. Later connections stream normally.
  void stall_all();
  // A websocket ping to each open connection, written after everything queued before it. Its
  // pong comes back only once the client has read every frame written before the ping, and
  // after every message the client wrote before answering, so a test can tell that the two
  // sides have caught up without sending the client a message.
  void ping_all();
  std::size_t control_pongs_received() const;  // websocket-level pongs, all connections
  std::size_t pongs_sent() const;              // pong frames written, all connections

  std::size_t connections() const;  // websocket connections accepted so far
  std::size_t open_connections() const;
  std::size_t auth_failures() const;
  std::vector<std::string> received(std::size_t connection) const;  // 0 = first connection
  std::vector<std::string> received_all() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::testing
