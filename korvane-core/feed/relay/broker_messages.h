#pragma once
// What the client sends to the relay ("op" messages) and how the program names one relay stream.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::relay {

enum class BrokerChannel : std::uint8_t { Trade = 0, Candle = 1, Quote = 2, Depth = 3 };

std::string_view broker_channel_name(BrokerChannel ch);
// Exactly "trade", "candle", "quote" or "depth"; the error lists the four names.
std::expected<BrokerChannel, std::string> read_broker_channel(std::string_view name);
// Appends `"ch":"<name>"`.
void write_broker_channel(std::string& out, BrokerChannel ch);

// One relay stream: its channel, symbol and (candles only) timeframe.
struct BrokerStreamKey {
  BrokerChannel channel = BrokerChannel::Trade;
  std::string symbol;
  std::string timeframe;  // candle streams only

  static BrokerStreamKey trade(std::string symbol) { return {BrokerChannel::Trade, std::move(symbol), {}}; }
  static BrokerStreamKey candle(std::string symbol, std::string tf) {
    return {BrokerChannel::Candle, std::move(symbol), std::move(tf)};
  }
  static BrokerStreamKey quote(std::string symbol) { return {BrokerChannel::Quote, std::move(symbol), {}}; }
  static BrokerStreamKey depth(std::string symbol) { return {BrokerChannel::Depth, std::move(symbol), {}}; }
  friend bool operator==(const BrokerStreamKey&, const BrokerStreamKey&) = default;
};

// The subscription table's key.
struct BrokerSubscription {
  BrokerChannel channel = BrokerChannel::Trade;
  std::string symbol;
  std::optional<std::string> timeframe;

  static BrokerSubscription from_key(const BrokerStreamKey& key);
  friend bool operator==(const BrokerSubscription&, const BrokerSubscription&) = default;
};

struct BrokerSubscriptionHash {
  std::size_t operator()(const BrokerSubscription& s) const;
};

namespace client_frame {
struct Auth {
  std::string token;
  std::uint8_t protocol = 1;
  std::optional<std::string> client_label;
};
struct Subscribe {
  BrokerChannel ch = BrokerChannel::Trade;
  std::string sym;
  std::optional<std::string> tf;
};
struct Unsubscribe {
  BrokerChannel ch = BrokerChannel::Trade;
  std::string sym;
  std::optional<std::string> tf;
};
struct Ping {
  std::optional<std::uint64_t> nonce;
};
}  // namespace client_frame

using ClientFrame =
    std::variant<client_frame::Auth, client_frame::Subscribe, client_frame::Unsubscribe, client_frame::Ping>;

std::string serialize_client_frame(const ClientFrame& frame);

}  // namespace korvane::relay
