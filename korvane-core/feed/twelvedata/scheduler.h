#pragma once
// The quote scheduler: polls market state and batch quotes of the watched symbols on a
// market-hours rhythm and publishes them on the vendor runtime's broadcast channels.
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/feed/twelvedata/price_requests.h"
#include "korvane-core/net/channel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace korvane::twelvedata {

struct QuoteTick {
  std::optional<double> previous_close;
  std::optional<double> change;
  std::optional<double> percent_change;
  std::optional<double> volume;
  std::optional<double> average_volume;
  std::optional<double> fifty_two_week_low;
  std::optional<double> fifty_two_week_high;
  std::string symbol;
  std::string exchange;
  std::string currency;
  double price = 0;
  std::int64_t ts_ms = 0;
  std::optional<bool> is_market_open;
  friend bool operator==(const QuoteTick&, const QuoteTick&) = default;
};

struct MarketStateEvent {
  std::string name;
  std::string code;
  std::int64_t secs_to_open = 0;
  std::int64_t secs_to_close = 0;
  bool is_market_open = false;
  friend bool operator==(const MarketStateEvent&, const MarketStateEvent&) = default;
};

// Text-carrying commands only wake the scheduler; Stop ends it.
struct SchedulerCommand {
  enum class Kind : std::uint8_t { Watch, Unwatch, Stop };
  Kind kind = Kind::Watch;
  std::string text;
};

inline constexpr std::size_t kSchedulerCommandCapacity = 64;
inline constexpr std::size_t kVendorEventCapacity = 256;
inline constexpr std::size_t kQuoteRunSize = 50;

using WatchedSymbols = feed::SharedLocked<std::unordered_set<std::string>, std::shared_mutex>;

struct TwelvedataEvents {
  std::shared_ptr<net::BroadcastSender<QuoteTick>> quotes;
  std::shared_ptr<net::BroadcastSender<MarketStateEvent>> market_states;
};
TwelvedataEvents twelvedata_events_new();

QuoteTick quote_tick_from(std::string symbol, const Quote& q, std::int64_t now_ms);
MarketStateEvent market_state_event_from(const MarketState& m);
void publish_quote_batch(const TwelvedataEvents& events, QuoteMap batch, const kit::Clock& clock);
void publish_market_states(const TwelvedataEvents& events, const std::vector<MarketState>& states);

// The scheduler task's body; runs until a Stop or until every command sender is gone.
net::Task<void> scheduler_tick(TwelvedataClient client, TwelvedataEvents events,
                               net::Receiver<SchedulerCommand> commands, WatchedSymbols watched);

}  // namespace korvane::twelvedata
