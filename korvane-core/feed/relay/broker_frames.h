/*
 * Plain value types for what the relay sends, gathered into two variants, with one decoder for
 * each. A ServerFrame is a whole message; a SnapshotItem is an element of a Snapshot frame's items
 * and carries no symbol, because the enclosing frame holds it once for the whole list. Both
 * decoders return either a filled variant or an error text, so a caller checks the result before
 * visiting it. Equality is memberwise and exact, with no tolerance on doubles.
 */
#pragma once
// Frames the relay sends ("ev" tagged) and the items of its snapshot frames ("kind" tagged),
// decoded strictly: exact names, no repeated members, no numbers written as strings.
#include "korvane-core/feed/relay/broker_messages.h"
#include "korvane-core/market/order_book.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::relay {

using market::BookLevel;

namespace snapshot_item {
// An empty is_buy means the side was not given, which is different from a sell; the same holds for
// an empty venue.
struct Trade {
  double p = 0;
  double v = 0;
  std::int64_t ts = 0;
  std::optional<bool> is_buy;
  std::optional<std::string> venue;
  friend bool operator==(const Trade&, const Trade&) = default;
};
// The timeframe is not here: it is the tf of the enclosing Snapshot.
struct Candle {
  double o = 0, h = 0, l = 0, c = 0, v = 0;
  std::int64_t ts = 0;
  bool closed = false;
  friend bool operator==(const Candle&, const Candle&) = default;
};
// A missing price stays empty and must not be read as zero.
struct Quote {
  std::optional<double> bid, ask, last;
  std::int64_t ts = 0;
  friend bool operator==(const Quote&, const Quote&) = default;
};
struct DepthSnapshot {
  std::uint64_t last_id = 0;
  std::vector<BookLevel> bids, asks;
  std::int64_t ts = 0;
  friend bool operator==(const DepthSnapshot&, const DepthSnapshot&) = default;
};
}  // namespace snapshot_item

using SnapshotItem =
    std::variant<snapshot_item::Trade, snapshot_item::Candle, snapshot_item::Quote, snapshot_item::DepthSnapshot>;

namespace server_frame {
struct Welcome {
  std::string user_id;
  std::string tier;
  std::int64_t server_ts_ms = 0;
  std::uint8_t protocol = 0;
  friend bool operator==(const Welcome&, const Welcome&) = default;
};
// The type does not tie ch to the alternatives in items, so code reading an item has to visit it
// rather than assume its type from ch.
struct Snapshot {
  BrokerChannel ch = BrokerChannel::Trade;
  std::string sym;
  std::optional<std::string> tf;
  std::vector<SnapshotItem> items;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
struct Trade {
  std::string sym;
  double p = 0;
  double v = 0;
  std::int64_t ts = 0;
  std::optional<bool> is_buy;
  std::optional<std::string> venue;
  friend bool operator==(const Trade&, const Trade&) = default;
};
struct Candle {
  std::string sym;
  std::string tf;
  double o = 0, h = 0, l = 0, c = 0, v = 0;
  std::int64_t ts = 0;
  bool closed = false;
  friend bool operator==(const Candle&, const Candle&) = default;
};
struct Quote {
  std::string sym;
  std::optional<double> bid, ask, last;
  std::int64_t ts = 0;
  friend bool operator==(const Quote&, const Quote&) = default;
};
struct DepthSnapshot {
  std::string sym;
  std::uint64_t last_id = 0;
  std::vector<BookLevel> bids, asks;
  std::int64_t ts = 0;
  friend bool operator==(const DepthSnapshot&, const DepthSnapshot&) = default;
};
// Covers the updates first_id to last_id. The router applies such a delta when first_id is at most
// one past the book's last id.
struct DepthDelta {
  std::string sym;
  std::uint64_t first_id = 0;
  std::uint64_t last_id = 0;
  std::vector<BookLevel> bids, asks;
  std::int64_t ts = 0;
  friend bool operator==(const DepthDelta&, const DepthDelta&) = default;
};
struct DepthUnavailable {
  std::string sym;
  std::string reason;
  std::string msg;
  std::int64_t retry_at_ms = 0;
  friend bool operator==(const DepthUnavailable&, const DepthUnavailable&) = default;
};
// An empty nonce differs from a nonce of 0.
struct Pong {
  std::optional<std::uint64_t> nonce;
  std::int64_t server_ts_ms = 0;
  friend bool operator==(const Pong&, const Pong&) = default;
};
struct Error {
  std::string code;
  std::string msg;
  friend bool operator==(const Error&, const Error&) = default;
};
}  // namespace server_frame

using ServerFrame =
    std::variant<server_frame::Welcome, server_frame::Snapshot, server_frame::Trade, server_frame::Candle,
                 server_frame::Quote, server_frame::DepthSnapshot, server_frame::DepthDelta,
                 server_frame::DepthUnavailable, server_frame::Pong, server_frame::Error>;

inline constexpr std::size_t kFrameMaxDepth = 128;

// One websocket text message; only JSON white space may follow the value. The error text is
// for diagnostics only.
std::expected<ServerFrame, std::string> decode_server_frame(std::string_view text);

// One snapshot item given as its own JSON text (the frame decoder reads items in place).
std::expected<SnapshotItem, std::string> decode_snapshot_item(std::string_view text);

}  // namespace korvane::relay
