/*
 * Runs the polling loop that feeds the two broadcast channels. A cycle handles pending commands,
 * polls the market state if 30 seconds have passed, fetches quotes for the watched symbols in
 * runs, and then pauses for 10 seconds if some market is open or 300 seconds if none is. Answers
 * are converted to small event structs before they are sent. A failed request is logged and the
 * loop goes on; a Stop command or a closed command channel ends it.
 */
#include "korvane-core/feed/twelvedata/scheduler.h"

#include <spdlog/spdlog.h>
#include "korvane-core/kit/log.h"
#include "korvane-core/net/channel_async.h"

#include <algorithm>

namespace korvane::twelvedata {

using namespace std::chrono_literals;

namespace {

// How late a command may be noticed during a pause.
constexpr std::chrono::nanoseconds kSchedulerWakeStep = std::chrono::milliseconds(250);

// The static local looks the logger up once, on first use.
auto& sched_log() {
  static auto l = kit::logger("korvane_core::feed::twelvedata::scheduler");
  return l;
}

}  // namespace

// The senders are held by shared pointers, so copies of the returned struct publish on the same
// two channels.
TwelvedataEvents twelvedata_events_new() {
  return {std::make_shared<net::BroadcastSender<QuoteTick>>(kVendorEventCapacity),
          std::make_shared<net::BroadcastSender<MarketStateEvent>>(kVendorEventCapacity)};
}

QuoteTick quote_tick_from(std::string symbol, const Quote& q, std::int64_t now_ms) {
  QuoteTick t;
  t.previous_close = q.previous_close;
  t.change = q.change;
  t.percent_change = q.percent_change;
  t.volume = q.volume;
  t.average_volume = q.average_volume;
  if (q.fifty_two_week) {
    t.fifty_two_week_low = q.fifty_two_week->low;
    t.fifty_two_week_high = q.fifty_two_week->high;
  }
  t.symbol = std::move(symbol);
  t.exchange = q.exchange.value_or("");
  t.currency = q.currency.value_or("");
  // A quote without a close is published with price 0, so a receiver cannot tell it from a real
  // zero by this field.
  t.price = q.close.value_or(0.0);
  // The vendor timestamp is in seconds and the tick in milliseconds: 1700000000 becomes
  // 1700000000000. Without a timestamp the caller's time is used.
  t.ts_ms = q.timestamp ? *q.timestamp * 1000 : now_ms;
  t.is_market_open = q.is_market_open;
  return t;
}

MarketStateEvent market_state_event_from(const MarketState& m) {
  MarketStateEvent e;
  e.name = m.name;
  e.code = m.code;
  // An absent countdown becomes 0, the same value as a countdown that has run out.
  e.secs_to_open = m.time_to_open ? parse_hms_seconds(*m.time_to_open) : 0;
  e.secs_to_close = m.time_to_close ? parse_hms_seconds(*m.time_to_close) : 0;
  e.is_market_open = m.is_market_open;
  return e;
}

void publish_quote_batch(const TwelvedataEvents& events, QuoteMap batch, const kit::Clock& clock) {
  // The symbol is the key of the batch map, not a field of the quote.
  for (auto& [symbol, q] : batch) events.quotes->send(quote_tick_from(symbol, q, clock.now_unix_ms()));
}

void publish_market_states(const TwelvedataEvents& events, const std::vector<MarketState>& states) {
  for (const auto& m : states) events.market_states->send(market_state_event_from(m));
}

namespace {

enum class Drain { go_on, stop };

Drain drain_commands(net::Receiver<SchedulerCommand>& rx) {
  for (;;) {
    auto cmd = rx.try_receive();
    // The closed check comes after the queue is found empty, so commands sent before the last
    // sender went away are still handled.
    if (!cmd) return rx.is_closed() ? Drain::stop : Drain::go_on;
    if (cmd->kind == SchedulerCommand::Kind::Stop) return Drain::stop;
  }
}

net::Task<void> scheduler_impl(TwelvedataClient client, TwelvedataEvents events,
                               net::Receiver<SchedulerCommand> commands, WatchedSymbols watched) {
  // The reference stays valid across suspensions because client is a parameter and lives in the
  // coroutine frame.
  const auto& clock = *client.time.clock;
  const auto start = clock.now_mono();
  // Backdated so the first cycle polls market state at once.
  auto last_market_state_poll = start - 30s;
  // Keeps its last value when a market state poll fails, so one failed poll does not change the
  // length of the pause.
  bool any_market_open = false;
  for (;;) {
    if (drain_commands(commands) == Drain::stop) co_return;

    if (clock.now_mono() - last_market_state_poll >= 30s) {
      // Set before the request, so a slow or failed poll also counts and is not repeated until 30
      // seconds after it began.
      last_market_state_poll = clock.now_mono();
      auto op = fetch_market_state(client);
      auto states = co_await std::move(op);
      if (states) {
        any_market_open = std::any_of(states->begin(), states->end(), [](const auto& m) { return m.is_market_open; });
        publish_market_states(events, *states);
      } else {
        sched_log()->warn("market_state poll failed: {}", states.error().to_string());
      }
    }

    // Copies the set inside read, so that its lock is not held while requests are awaited. Symbols
    // added later are picked up in the next cycle.
    auto symbols = watched->read(
        [](const std::unordered_set<std::string>& w) { return std::vector<std::string>(w.begin(), w.end()); });
    // Runs are requested one after another: 120 symbols give runs of 50, 50 and 20. An empty set
    // sends no request.
    for (std::size_t at = 0; at < symbols.size(); at += kQuoteRunSize) {
      const auto end = std::min(symbols.size(), at + kQuoteRunSize);
      std::vector<std::string> run(symbols.begin() + static_cast<std::ptrdiff_t>(at),
                                   symbols.begin() + static_cast<std::ptrdiff_t>(end));
      auto op = fetch_quote_batch(client, std::move(run));
      auto batch = co_await std::move(op);
      if (batch)
        publish_quote_batch(events, std::move(*batch), clock);
      else
        sched_log()->warn("quote_batch poll failed: {}", batch.error().to_string());
    }
    // Drops the copied names before a pause that can last 300 seconds.
    symbols.clear();

    // Pause in short steps so a command ends it early; the steps use the client's clock.
    const auto pause = any_market_open ? std::chrono::nanoseconds(10s) : std::chrono::nanoseconds(300s);
    const auto pause_end = clock.now_mono() + pause;
    bool woken = false;
    while (!woken) {
      const auto now = clock.now_mono();
      if (now >= pause_end) break;
      // The smaller value keeps the last step from overshooting: with 100 ms left the nap is 100
      // ms, not 250.
      auto nap = client.time.sleep(std::min<std::chrono::nanoseconds>(pause_end - now, kSchedulerWakeStep));
      co_await std::move(nap);
      // Empties the whole queue, so several waiting commands cause one early cycle, and a Stop
      // behind them is still seen.
      while (auto cmd = commands.try_receive()) {
        if (cmd->kind == SchedulerCommand::Kind::Stop) co_return;
        // The command's text is not used here; the next cycle reads the watched set again. A
        // sender should therefore change the set before it sends the command.
        woken = true;
      }
      // If a command did wake the loop, drain_commands makes the same check at the top of the next
      // cycle.
      if (!woken && commands.is_closed()) co_return;
    }
  }
}

}  // namespace

net::Task<void> scheduler_tick(TwelvedataClient client, TwelvedataEvents events,
                               net::Receiver<SchedulerCommand> commands, WatchedSymbols watched) {
  return scheduler_impl(std::move(client), std::move(events), std::move(commands), std::move(watched));
}

}  // namespace korvane::twelvedata
