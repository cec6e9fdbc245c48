/*
 * Turns a symbol name into live shared state. subscribe_symbol_feed finds the feed, creates the
 * symbol's entry or reuses its handles, attaches the heatmap log and sampler, asks for history,
 * and then takes live data either from the feed's own stream or from the relay. Writers and
 * readers meet only in the shared handles, so a handle that is already in use must be kept, not
 * replaced. stop_symbol_tasks undoes the running part, and it takes the log's sender away before
 * it drops the tasks.
 */
#include "korvane-app/market/subscription.h"

#include <algorithm>
#include <chrono>

#include <spdlog/logger.h>

#include "korvane-app/market/startup_market.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/market/candle_aggregator.h"
#include "korvane-core/market/order_book.h"
#include "korvane-core/net/runtime.h"

namespace korvane::live_market {

namespace {

constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr std::uint64_t kSubscriptionHistoryBars = 1000;

auto subscription_log() { return kit::logger("korvane_app::app"); }

// By-value parameters keep the feed and the shared handles alive across each co_await, even if the
// symbol's entry is erased meanwhile.
net::Task<void> history_load_coro(std::string symbol, std::shared_ptr<feed::Feed> feed, feed::SharedCandleSeries series,
                                  SharedSeriesLoad status, feed::SharedQuote quote) {
  auto fetch =
      feed->fetch_candles(symbol, market::Timeframe{market::TimeframeKind::M1}, kSubscriptionHistoryBars, std::nullopt);
  auto history = co_await std::move(fetch);
  if (!history) {
    const std::string& e = history.error();
    // These texts change only the log level. The failure still reaches finish_history_load below,
    // so the charts see it either way. The match is on the wording, so an error phrased
    // differently is logged as an error.
    if (e.find("401") != std::string::npos || e.find("Unauthorized") != std::string::npos ||
        e.find("not signed in") != std::string::npos || e.find("broker not configured") != std::string::npos)
      subscription_log()->warn("historical load skipped for {}: {} (will retry after sign-in)", symbol, e);
    else
      subscription_log()->error("historical load failed for {}: {}", symbol, e);
  }
  finish_history_load(series, status, symbol, std::move(history));
  auto ticker_fetch = feed->fetch_ticker(symbol);
  auto ticker = co_await std::move(ticker_fetch);
  if (ticker)
    quote->set(std::move(*ticker));
  else
    subscription_log()->warn("ticker fetch failed for {}: {}", symbol, ticker.error());
}

net::Task<void> sampler_coro(feed::SharedOrderBook book, SharedHeatmapBuffer buffer, std::shared_ptr<SamplerSink> sink,
                             std::shared_ptr<const kit::Clock> clock) {
  co_await net::sleep_for(std::chrono::milliseconds(1500));
  for (std::uint64_t tick = 0;; ++tick) {
    // `sink` is dereferenced unchecked, which is why attach_heatmap_persistence creates one even
    // when there is no log.
    depth_sample_once(book, buffer, clock->now_unix_ms(), tick, sink->get());
    co_await net::sleep_for(std::chrono::milliseconds(250));
  }
}

// Releases a writer off the GUI thread is not needed: its sampler's end is gone first, so
// the writer only flushes what it already holds.
void release_persister(SymbolEntry& e) {
  // The sampler holds its own pointer to the sink, so the sink must be emptied; dropping the
  // entry's pointer would leave the sender in use.
  if (e.tasks.sampler_sink) e.tasks.sampler_sink->set(std::nullopt);
  e.heatmap_persister.reset();
}

// The caller must have checked that `m.broker_client` is set and holds a client, since both are
// dereferenced here.
void route_through_relay(MarketState& m, const std::string& symbol, const feed::FeedCapabilities& caps,
                         const feed::LiveTargets& t) {
  relay::BrokerRoute route;
  route.trade_ring = t.trade_ring;
  route.ticker = t.latest_quote;
  if (caps.trade_tape) route.tape = t.trade_tape;
  if (caps.order_book) route.book = t.order_book;
  // The route is in place before the subscriptions go out, so the first data to arrive finds its
  // targets.
  relay::broker_route_insert(m.broker_router, symbol, std::move(route));
  // The streams name the instrument the symbol's history is asked as.
  const std::string instrument = relay::broker_instrument(symbol);
  relay::broker_send_subscribe(*m.broker_client, relay::BrokerStreamKey::trade(instrument));
  if (caps.order_book) {
    relay::broker_send_subscribe(*m.broker_client, relay::BrokerStreamKey::depth(instrument));
    // Remembered so that dropping the symbol also unsubscribes its depth stream, and only when one
    // was asked for.
    m.relay_depth_symbols.insert(symbol);
  }
  kit::logger("korvane::broker_client")
      ->debug("subscribed to {} via broker (trade{})", symbol, caps.order_book ? " + depth" : "");
}

template <class Handle>
void keep_existing(const SymbolEntry* e, Handle SymbolEntry::*member, Handle& target) {
  // With no entry, or a null handle in it, the fresh target stays.
  if (e && e->*member) target = e->*member;
}

}  // namespace

void spawn_history_load(net::Runtime& runtime, HistoryLoad load) {
  // Must come first: the status handle is moved into the task below, and a later Loading could
  // hide a finished result.
  begin_history_load(load.status);
  runtime.spawn(history_load_coro(std::move(load.symbol), std::move(load.feed), std::move(load.series),
                                  std::move(load.status), std::move(load.quote)),
                "history load");
}

MarketServices market_services(net::Runtime* runtime, std::shared_ptr<const kit::Clock> clock) {
  MarketServices s;
  s.runtime = runtime;
  s.clock = std::move(clock);
  // The runtime is captured as a raw pointer, so it must outlive these services and their copies.
  // A null runtime leaves `load_history` empty.
  if (runtime) s.load_history = [runtime](HistoryLoad load) { spawn_history_load(*runtime, std::move(load)); };
  return s;
}

std::optional<std::unique_ptr<HeatmapPersister>> start_heatmap_persistence(const std::filesystem::path& folder,
                                                                           const std::string& symbol, float tick_size,
                                                                           const SharedHeatmapBuffer& buffer,
                                                                           std::int64_t now_ms) {
  auto path = market::heatmap_log_path(folder, symbol);
  if (!path) {
    subscription_log()->warn("heatmap persist: writer init failed for {}: {}; running without persistence", symbol,
                             path.error().message());
    return std::nullopt;
  }
  // The log is read on its writer's thread, never here: this runs on the GUI thread, before
  // the first frame for the first symbol, and a log can be large. The replay lands in the
  // buffer whenever it is read, in front of any live column sampled meanwhile.
  market::HeatmapLogOptions options;
  options.replay_since_ms = now_ms - kHeatmapReplayWindowMs;
  // Captured by value because the replay runs on the writer's thread, possibly after this function
  // has returned; the copied handle keeps the buffer alive until then.
  options.replay = [buffer, symbol, shown = path->string()](market::HeatmapReplay columns) {
    if (!columns) {
      subscription_log()->warn("heatmap persist: failed to replay {}: {}", shown, columns.error().message());
    } else if (!columns->empty()) {
      subscription_log()->info("heatmap persist: replaying {} snapshot(s) for {} from {}", columns->size(), symbol,
                               shown);
      buffer->write([&](market::HeatmapBuffer& b) { market::heatmap_buffer_replay(b, std::move(*columns)); });
    }
  };
  auto writer = market::open_heatmap_log(folder, symbol, tick_size, std::move(options));
  if (!writer) {
    subscription_log()->warn("heatmap persist: writer init failed for {}: {}; running without persistence", symbol,
                             writer.error().message());
    return std::nullopt;
  }
  return std::make_unique<HeatmapPersister>(std::move(*writer));
}

void attach_heatmap_persistence(const std::filesystem::path& folder, SymbolEntry& e, const std::string& symbol,
                                float tick_size, std::int64_t now_ms) {
  std::optional<std::unique_ptr<HeatmapPersister>> persister;
  if (!folder.empty()) persister = start_heatmap_persistence(folder, symbol, tick_size, e.heatmap_buffer, now_ms);
  // A new sink rather than the old one refilled: an earlier sampler still holding the old sink can
  // never reach the new writer.
  e.tasks.sampler_sink = std::make_shared<SamplerSink>();
  if (persister) {
    // The sender is taken while `persister` still owns the writer; after the move below its
    // pointer is null.
    e.tasks.sampler_sink->set(market::heatmap_log_sender(persister->get()));
    e.heatmap_persister = std::move(*persister);
  }
}

std::shared_ptr<void> spawn_depth_sampler(net::Runtime& runtime, feed::SharedOrderBook book, SharedHeatmapBuffer buffer,
                                          std::shared_ptr<SamplerSink> sink, std::shared_ptr<const kit::Clock> clock) {
  // The shared_ptr<void> remembers how to destroy the TaskHandle, so the entry can hold it without
  // knowing its type.
  return std::make_shared<net::TaskHandle>(runtime.spawn_cancellable(
      sampler_coro(std::move(book), std::move(buffer), std::move(sink), std::move(clock)), "depth sampler"));
}

void stop_symbol_tasks(MarketState& m, const std::string& symbol) {
  SymbolEntry* e = m.find_symbol(symbol);
  if (!e) return;
  // Needs the sink that `e->tasks` still holds, so it has to run before the tasks are cleared.
  release_persister(*e);
  e->tasks = {};
}

void subscribe_symbol_feed(MarketState& m, const MarketServices& services, const std::string& symbol) {
  auto feed = m.feed_registry ? feed::feed_for_symbol(*m.feed_registry, symbol) : nullptr;
  if (!feed) {
    subscription_log()->warn("no feed registered for symbol {}", symbol);
    return;
  }
  const feed::FeedCapabilities caps = feed->capabilities();
  const SymbolEntry* existing = m.find_symbol(symbol);
  // The series marks a finished setup; an entry without one goes through the whole setup below.
  const bool set_up = existing && existing->series;
  const bool routed = relay::broker_routed_contains(m.broker_router, symbol);
  // A symbol that is set up but not routed goes on, so one subscribed before the relay was
  // available gets its route on a later call.
  if (set_up && routed) return;

  // Starts from a full set of fresh targets, then puts back the handles already held, so that
  // charts and tasks using them stay connected.
  feed::LiveTargets t = feed::live_targets_new();
  keep_existing(existing, &SymbolEntry::series, t.series);
  keep_existing(existing, &SymbolEntry::ticker, t.latest_quote);
  keep_existing(existing, &SymbolEntry::trade_ring, t.trade_ring);
  keep_existing(existing, &SymbolEntry::order_book, t.order_book);
  keep_existing(existing, &SymbolEntry::trade_tape, t.trade_tape);

  const bool relay = m.broker_client && *m.broker_client;
  if (!set_up) {
    SymbolEntry& e = m.symbols[symbol];
    e.series = t.series;
    if (!e.history_load) e.history_load = feed::make_locked<SeriesLoad>();
    e.ticker = t.latest_quote;
    e.trade_ring = t.trade_ring;
    if (caps.live_candles) e.aggregator = market::aggregator_new({market::Timeframe{market::TimeframeKind::M1}});
    if (caps.order_book) e.order_book = t.order_book;
    if (caps.trade_tape) e.trade_tape = t.trade_tape;
    SymbolTasks& tasks = e.tasks;
    if (caps.depth_heatmap) {
      // Counts the symbols that own a buffer. With 7 others this one becomes the eighth; with 8 it
      // gets no heatmap, but the rest of its subscription goes on. A symbol that already has a
      // buffer is not refused.
      const auto heatmaps = std::count_if(m.symbols.begin(), m.symbols.end(),
                                          [](const auto& s) { return s.second.heatmap_buffer != nullptr; });
      if (!e.heatmap_buffer && static_cast<std::size_t>(heatmaps) >= kHeatmapSymbolCap) {
        kit::logger("korvane::heatmap")
            ->warn(
                "heatmap symbol cap reached ({}); skipping {} \u2014 close an existing heatmap chart before opening "
                "a new one",
                kHeatmapSymbolCap, symbol);
      } else {
        // An earlier sampler of the symbol stops before its writer is released, so the log
        // never has two writers and the release never waits on a sender that lives on.
        release_persister(e);
        tasks.sampler.reset();
        const float tick = std::max(market::default_tick_size(symbol), kFloatEpsilon);
        auto buffer = feed::make_locked<market::HeatmapBuffer>(market::heatmap_buffer_new(tick));
        // Set before the log is attached, because the replay writes into the entry's buffer.
        e.heatmap_buffer = buffer;
        attach_heatmap_persistence(m.heatmap_folder, e, symbol, tick, services.clock->now_unix_ms());
        // The sampler reads `t.order_book`, since the entry's own handle may be null for a feed
        // without an order book. Without a runtime the log is still attached, but nothing samples.
        if (services.runtime)
          tasks.sampler =
              spawn_depth_sampler(*services.runtime, t.order_book, buffer, tasks.sampler_sink, services.clock);
      }
    }
    if (services.runtime) {
      if (services.load_history) services.load_history({symbol, feed, t.series, t.latest_quote, e.history_load});
      if (!relay) {
        // The entry owns the stream through `tasks.live`, so clearing the tasks lets go of it.
        tasks.live = feed->spawn_live_owned(symbol, t, *services.runtime);
        return;
      }
    }
    // Reached with a relay, or without a runtime. A symbol already routed must not be subscribed a
    // second time.
    if (!relay || routed) return;
  } else if (!relay) {
    return;
  }
  route_through_relay(m, symbol, caps, t);
}

}  // namespace korvane::live_market
