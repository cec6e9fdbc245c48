#pragma once
// A running market on 127.0.0.1 for the terminal as a whole: the exchange's REST, the relay's
// REST (answered from the exchange double) and the relay's websocket, with a steady synthetic
// stream of trades (an occasional sweep among them) and order-book depth for every symbol a
// client subscribes. Plays on its own thread until destroyed.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::testing {

class MarketDouble {
 public:
  MarketDouble();
  ~MarketDouble();
  MarketDouble(const MarketDouble&) = delete;
  MarketDouble& operator=(const MarketDouble&) = delete;

  // Lets the relay take, besides its fixed token, every token `valid` accepts: the session
  // tokens of a backend double, as a real relay takes a signed-in user's session.
  void accept_sessions(std::function<bool(const std::string&)> valid);
  // The check of a backend at `base_url` (HTTPS, its CA in `ca_file`): a token is a session when
  // the backend names its user ("/auth/v1/user").
  static std::function<bool(const std::string&)> backend_sessions(std::string base_url, std::string anon_key,
                                                                  std::string ca_file);
  // Client messages the relay refused as authentication.
  std::size_t relay_auth_failures() const;
  // REST requests the relay refused for want of a bearer token it takes.
  std::size_t relay_rest_refusals() const;
  // The relay's REST refuses candle history (503) while on.
  void refuse_history(bool on);
  // The relay hangs: its open connections read and send nothing more, new ones never finish
  // the handshake.
  void freeze_relay();

  // The environment that points the terminal at this double, as NAME, value pairs.
  std::vector<std::pair<std::string, std::string>> environment() const;
  // What the terminal asked of the relay: REST targets (path and query) and websocket
  // messages, oldest first (the REST log is cleared every minute).
  std::vector<std::string> relay_rest_targets() const;
  std::vector<std::string> relay_messages() const;
  // The paths the stock-data vendor double was asked for, oldest first.
  std::vector<std::string> vendor_paths() const;
  // The instrument the double prices for a text, as its relay REST and websocket price it.
  static double instrument_price(const std::string& instrument);

  struct Impl;

 private:
  void play();

  std::unique_ptr<Impl> impl_;
  std::atomic<bool> stop_{false};
  std::thread player_;
};

}  // namespace korvane::testing
