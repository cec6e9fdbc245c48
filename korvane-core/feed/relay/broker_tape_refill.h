#pragma once
// The tape after a lost link: the trades the relay never delivered while the link was down or
// stalled are fetched from the relay's REST trades and put into each routed tape in time order,
// each once.
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/relay/broker_router.h"
#include "korvane-core/market/trade_ring.h"
#include "korvane-core/net/task.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvane::relay {

// The longest span one refill asks for: the tape keeps the newest 10,000 trades anyway.
inline constexpr std::int64_t kTapeRefillMaxSpanMs = 30 * 60 * 1000;

// Puts into the tape the trades of [gap.from_ms, gap.to_ms] (sorted by time) that it lacks, in time
// order. A trade the tape already holds with the same time, price, size and side is not added
// again, as many times as the tape holds it; trades outside the span are left to the stream.
// Returns how many were added. The caller holds the tape's lock.
std::size_t tape_fill_gap(feed::TradeTape& tape, const TapeGap& gap, std::span<const market::Trade> trades,
                          std::atomic<std::uint64_t>& seq);

// Fetches each gap's trades (Binance-listed symbols: the relay's aggregate trades when its REST
// is configured) and fills the tape of the symbol's route, if it still has one. Failures are
// logged; the tape then keeps its hole.
net::Task<void> broker_refill_tapes(BrokerRouter router, std::vector<TapeGap> gaps);

}  // namespace korvane::relay
