#pragma once
// The vendor's price websocket: client messages, event reading, subscription diffs and the
// reconnecting connection that turns price events into PriceTicks.
#include "korvane-core/net/channel.h"
#include "korvane-core/net/task.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

namespace korvane::net {
class WebSocket;
}

namespace korvane::twelvedata {

struct PriceTick {
  std::string symbol;
  double price = 0;
  double day_volume = 0;
  std::int64_t ts_ms = 0;
  friend bool operator==(const PriceTick&, const PriceTick&) = default;
};

using SymbolSet = std::unordered_set<std::string>;

// Wall clock in ms since 1970 (0 before it).
std::int64_t now_unix_ms();

std::string td_ws_subscribe_message(const std::vector<std::string>& symbols);
std::string td_ws_unsubscribe_message(const std::vector<std::string>& symbols);
std::string td_ws_heartbeat_message();

std::optional<PriceTick> td_ws_parse_price(std::string_view frame);
void td_ws_handle_event(std::string_view frame);

// Sends one text message; the sender is whatever writes a frame (the socket, or a test).
using WsSendFn = std::function<net::Task<std::expected<void, std::string>>(std::string)>;

net::Task<std::expected<void, std::string>> td_ws_send_timed(WsSendFn send, std::string text, std::string label,
                                                             std::chrono::milliseconds limit);
// Subscribe first, then unsubscribe; at most one message of each.
net::Task<std::expected<void, std::string>> td_ws_sync_subscriptions(WsSendFn send, SymbolSet subscribed,
                                                                     SymbolSet wanted);

// Timings of a connection; tests shorten them.
struct PriceSocketTiming {
  std::chrono::milliseconds connect_limit{10000};
  std::chrono::milliseconds send_limit{10000};
  std::chrono::milliseconds heartbeat{10000};
  std::chrono::milliseconds health{60000};
  std::chrono::milliseconds watchdog{75000};
  std::chrono::milliseconds stable_after{5000};
  std::chrono::milliseconds first_backoff{500};
  std::chrono::milliseconds longest_backoff{5000};
  std::string ca_file;  // tests only
};

// The pause after a failed connection: reset when it was stable, then doubled up to the cap.
struct ReconnectBackoff {
  std::chrono::milliseconds first{500};
  std::chrono::milliseconds longest{5000};
  std::chrono::milliseconds current{500};
  // The pause to take now; advances for the next failure.
  std::chrono::milliseconds next(bool was_stable);
};

// "wss://{host}/v1/quotes/price?apikey={key}".
std::string td_ws_url(std::string_view key);

// None for an empty key (the price sender is dropped); otherwise the wanted-symbol sender of
// a new detached connection task. The task ends once `alive` answers false (checked on every
// event and before every reconnect), so a symbol that is no longer shown keeps no socket.
std::optional<net::Sender<SymbolSet>> td_ws_spawn(std::string api_key, net::Sender<PriceTick> prices,
                                                  net::Runtime& runtime, PriceSocketTiming timing = {},
                                                  std::function<bool()> alive = {});

}  // namespace korvane::twelvedata
