#pragma once
// The relay client: one long-lived websocket task with authentication, a reference-counted
// subscription table, pings, silence detection and reconnection with back-off. The program
// reaches it through a bounded command channel and hears from it through one event sink.
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/relay/broker_frames.h"
#include "korvane-core/feed/relay/broker_messages.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/channel.h"
#include "korvane-core/net/http_client.h"
#include "korvane-core/net/task.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvane::relay {

namespace broker_event {
struct Connected {
  std::string user_id;
  std::string tier;
  friend bool operator==(const Connected&, const Connected&) = default;
};
struct Disconnected {
  std::string reason;
  friend bool operator==(const Disconnected&, const Disconnected&) = default;
};
struct Trade {
  std::string symbol;
  double price = 0;
  double size = 0;
  std::int64_t ts = 0;
  std::optional<bool> is_buy;
  std::optional<std::string> venue;
  // An item of a snapshot frame: the relay's recent trades, which may repeat trades already
  // delivered.
  bool from_snapshot = false;
  friend bool operator==(const Trade&, const Trade&) = default;
};
// A snapshot frame's run of recent trades, in frame order: one event, so they are routed and
// stored together.
struct Trades {
  std::string symbol;
  std::vector<Trade> trades;  // each from_snapshot, with the batch's symbol
  friend bool operator==(const Trades&, const Trades&) = default;
};
struct Candle {
  std::string symbol;
  std::string timeframe;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  std::int64_t ts = 0;
  bool closed = false;
  friend bool operator==(const Candle&, const Candle&) = default;
};
struct Quote {
  std::string symbol;
  std::optional<double> bid, ask, last;
  std::int64_t ts = 0;
  friend bool operator==(const Quote&, const Quote&) = default;
};
struct DepthSnapshot {
  std::string symbol;
  std::vector<BookLevel> bids, asks;
  std::uint64_t last_id = 0;
  std::int64_t ts = 0;
  friend bool operator==(const DepthSnapshot&, const DepthSnapshot&) = default;
};
struct DepthDelta {
  std::string symbol;
  std::vector<BookLevel> bids, asks;
  std::uint64_t first_id = 0;
  std::uint64_t last_id = 0;
  std::int64_t ts = 0;
  friend bool operator==(const DepthDelta&, const DepthDelta&) = default;
};
struct DepthUnavailable {
  std::string symbol;
  std::string reason;
  std::string msg;
  std::int64_t retry_at_ms = 0;
  friend bool operator==(const DepthUnavailable&, const DepthUnavailable&) = default;
};
struct Error {
  std::string code;
  std::string msg;
  friend bool operator==(const Error&, const Error&) = default;
};
}  // namespace broker_event

using BrokerEvent =
    std::variant<broker_event::Connected, broker_event::Disconnected, broker_event::Trade, broker_event::Candle,
                 broker_event::Quote, broker_event::DepthSnapshot, broker_event::DepthDelta,
                 broker_event::DepthUnavailable, broker_event::Error, broker_event::Trades>;

// Called on the client task's thread, one event after another in frame order.
using BrokerEventSink = std::function<void(BrokerEvent)>;

// One decoded frame to events, in order (snapshot items become one event each, but a run of trade
// items becomes one Trades event).
void dispatch_server_frame(ServerFrame frame, const BrokerEventSink& sink);

struct BrokerClientConfig {
  std::string ws_url;
  std::string rest_url;  // without trailing "/"
  std::string token;
  std::optional<std::string> client_label;
};

inline constexpr const char* kBrokerUrlEnv = "KORVANE_BROKER_URL";
inline constexpr const char* kBrokerRestEnv = "KORVANE_BROKER_REST";
inline constexpr const char* kBrokerTokenEnv = "KORVANE_BROKER_TOKEN";
inline constexpr const char* kBrokerClientLabel = "korvane-app/native-0.1.0";
inline constexpr const char* kDefaultBrokerWsUrl = "wss://relay.korvane.app/ws";
inline constexpr const char* kDefaultBrokerRestUrl = "https://relay.korvane.app";

// The start-up configuration from the environment; none when the websocket URL is blank
// (the program then runs without the relay). A non-empty session token wins over the
// environment's token.
std::optional<BrokerClientConfig> broker_client_config_from_env(std::string_view session_token);

// How the task waits and tells time. Tests shorten the real waits and move a manual clock.
struct BrokerTiming {
  std::shared_ptr<const kit::Clock> clock;                          // monotonic side: silence detection
  std::function<net::Task<void>(std::chrono::milliseconds)> sleep;  // back-off, ping and watch intervals
  std::chrono::milliseconds ping_interval{30000};
  // How often the link's silence is looked at.
  std::chrono::milliseconds watch_interval{1000};
  // A link silent this long is sent a ping message (at most once per this period).
  std::chrono::milliseconds probe_after{5000};
  // A connection that delivers no message (data or pong frame) for this long is dead or stalled:
  // it is dropped. Websocket control frames do not count.
  std::chrono::milliseconds silence_limit{15000};

  static BrokerTiming standard();
};

namespace broker_command {
struct Subscribe {
  BrokerStreamKey key;
};
struct Refresh {
  BrokerStreamKey key;
};
struct Unsubscribe {
  BrokerStreamKey key;
};
struct RotateToken {
  std::string token;
};
}  // namespace broker_command

using BrokerCommand = std::variant<broker_command::Subscribe, broker_command::Refresh, broker_command::Unsubscribe,
                                   broker_command::RotateToken>;

inline constexpr std::size_t kBrokerCommandCapacity = 64;
inline constexpr std::uint64_t kBrokerBackoffStartMs = 500;
inline constexpr std::uint64_t kBrokerBackoffMaxMs = 30000;
// The error code with which the relay refuses the token.
inline constexpr std::string_view kBrokerUnauthorized = "unauthorized";
inline constexpr std::chrono::milliseconds kBrokerRestTimeout{20000};

struct BrokerClientState {
  net::Runtime* runtime = nullptr;  // where the client runs; follow-up fetches run there too
  std::string rest_url;
  net::Sender<BrokerCommand> commands;
  std::unique_ptr<net::HttpClient> rest_client;
  mutable std::mutex token_mu;
  std::string token;  // never log it

  std::string token_copy() const {
    std::lock_guard lk(token_mu);
    return token;
  }
};

// The shared handle; dropping the last copy closes the command channel, which ends the task.
using BrokerClient = std::shared_ptr<BrokerClientState>;

// Spawns the task on the runtime and returns at once.
BrokerClient broker_client_new(net::Runtime& runtime, BrokerClientConfig config, BrokerEventSink sink,
                               BrokerTiming timing = BrokerTiming::standard());

// Non-blocking: a full (64 waiting) or closed channel drops the command silently.
void broker_send_subscribe(const BrokerClient& client, BrokerStreamKey key);
void broker_send_refresh(const BrokerClient& client, BrokerStreamKey key);
void broker_send_unsubscribe(const BrokerClient& client, BrokerStreamKey key);
// Replaces the handle's token first (REST requests started afterwards use it), then asks the
// task to reconnect with it.
void broker_rotate_token(const BrokerClient& client, std::string token);

using feed::broker_url_may_carry_token;

}  // namespace korvane::relay
