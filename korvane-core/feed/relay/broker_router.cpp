/*
 * Applies relay events to the rings, tapes, books and tickers registered for each symbol.
 * handle_broker_event finds the routes an instrument feeds and works on them under the route
 * table's locks; trades first pass a mark per symbol that drops repeats from snapshots. A lost
 * link makes books stale and records where tapes stopped. The next Connected event starts a refill
 * of those tapes and raises flags that other code consumes once, to refresh the routes and to
 * reload history. Depth resyncs and tape refills need a client, so broker_router_attach has to
 * come before them.
 */
#include "korvane-core/feed/relay/broker_router.h"

#include "korvane-core/feed/binance_trades.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/feed/relay/broker_tape_refill.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/net/runtime.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace korvane::relay {

namespace {

// The logger is chosen on the first call and kept: one registered under this name by then is used,
// otherwise a clone of the default. Registering one later changes nothing here.
std::shared_ptr<spdlog::logger> router_log() {
  static auto l = [] {
    auto existing = spdlog::get("korvane::broker_client");
    return existing ? existing : spdlog::default_logger()->clone("korvane::broker_client");
  }();
  return l;
}

// A gap waits this long for its snapshot before the refresh is asked again.
constexpr std::int64_t kResyncRetryMs = 5000;

// Asks for a fresh depth snapshot, at most once per retry interval while a gap lasts. Asked at
// 10000, a gap at 14000 is ignored and one at 15000 asks again. A stored 0 means no request is
// pending, and an arriving snapshot puts it back to 0. The symbol given is the relay's instrument,
// not the routed symbol.
void ask_depth_resync(const BrokerRouter& router, const BrokerRoute& route, const std::string& symbol) {
  const std::int64_t now = wall_ms(*router.clock);
  const std::int64_t asked = route.resync_asked_ms->load();
  if (asked != 0 && now - asked < kResyncRetryMs) return;
  route.resync_asked_ms->store(now);
  BrokerClient client;
  {
    // The lock covers just the pointer copy; the request is sent after it is released, with the
    // copy keeping the client alive.
    std::lock_guard lk(router.resync->mu);
    client = router.resync->client.lock();
  }
  if (client) broker_send_refresh(client, BrokerStreamKey::depth(symbol));
}

// The lane's writer is preferred and used under its mutex, so pushes from several threads do not
// interleave. The ring is written directly if there is no lane, and a route with neither takes no
// trades.
void push_route_trades(const BrokerRoute& route, std::span<const market::Trade> trades) {
  if (route.trade_lane) {
    std::lock_guard lk(route.trade_lane->mu);
    route.trade_lane->writer.push_batch(trades);
  } else if (route.trade_ring) {
    market::trade_ring_push_batch(*route.trade_ring, trades);
  }
}

void push_route_trade(const BrokerRoute& route, const market::Trade& trade) {
  if (route.trade_lane) {
    std::lock_guard lk(route.trade_lane->mu);
    route.trade_lane->writer.push(trade);
  } else if (route.trade_ring) {
    market::trade_ring_push(*route.trade_ring, trade);
  }
}

// Changes a ticker that already has a value; an empty one stays empty, since a price alone does
// not make a 24-hour record.
void set_last_price(const BrokerRoute& route, double price) {
  if (!route.ticker) return;
  route.ticker->write([&](std::optional<feed::Ticker24h>& t) {
    if (t) t->last_price = price;
  });
}

// Whether a trade is new to the symbol, noting it when it is. Live trades always are; a
// snapshot trade is new past the newest time held, or at that time when no trade seen there
// has its price, size, side and venue (the relay's frames carry no trade id).
bool take_trade(TradeMark& mark, const broker_event::Trade& e) {
  // Example: the newest time held is 1000, with one trade of price 10 seen there. From a snapshot,
  // a trade at 999 is refused, and so is the same trade at 1000, but one at 1000 with price 11 is
  // new and joins the list.
  TradeMark::Seen seen{e.price, e.size, e.is_buy, e.venue};
  std::lock_guard lk(mark.mu);
  // Up to filled_to the tape was completed from another source, so a snapshot trade from that span
  // would be a duplicate even if this mark has not seen it.
  if (e.from_snapshot && e.ts <= mark.filled_to) return false;
  if (mark.any && e.from_snapshot) {
    if (e.ts < mark.newest_ts) return false;
    if (e.ts == mark.newest_ts && std::find(mark.at_newest.begin(), mark.at_newest.end(), seen) != mark.at_newest.end())
      return false;
  }
  // A later time starts a new list, so at_newest holds trades of newest_ts alone. A live trade
  // that arrives late is accepted but changes neither the time nor the list.
  if (!mark.any || e.ts > mark.newest_ts) {
    mark.any = true;
    mark.newest_ts = e.ts;
    mark.at_newest.clear();
  }
  if (e.ts == mark.newest_ts) mark.at_newest.push_back(std::move(seen));
  return true;
}

void note_tape_gap(const BrokerRouter& router, const std::string& symbol) {
  // Copied out so that the mark's lock is released before the gap table is touched.
  std::optional<std::int64_t> newest;
  router.trade_marks->with(symbol, [&](const std::shared_ptr<TradeMark>& mark) {
    std::lock_guard lk(mark->mu);
    if (mark->any) newest = mark->newest_ts;
  });
  if (!newest) return;  // nothing to follow on yet
  router.tape_gap_from->modify(symbol, [&](std::int64_t& from) {
    // A start already noted is kept. If the link drops at 1000 and again at 1500 before a refill,
    // the gap still begins at 1000 and covers both losses.
    if (from == 0) from = *newest;
    return true;
  });
}

// The trades a lost link missed are fetched on the client's runtime.
void refill_tapes(const BrokerRouter& router) {
  // The gap's end is the time of reconnecting; live trades take over from there.
  auto gaps = broker_take_tape_gaps(router, wall_ms(*router.clock));
  if (gaps.empty()) return;
  BrokerClient client;
  {
    std::lock_guard lk(router.resync->mu);
    client = router.resync->client.lock();
  }
  if (!client || !client->runtime) return;
  client->runtime->spawn(broker_refill_tapes(router, std::move(gaps)), "relay tape refill");
}

// fn(symbol, route) for every route the relay instrument feeds: its own and those of the
// symbols asked as it, under the routes' shard locks.
template <class F>
void with_routes(const BrokerRouter& router, const std::string& instrument, F&& fn) {
  // A route whose instrument field is set is fed under that other name, so it is skipped here even
  // though its own symbol matches.
  router.routes->with(instrument, [&](const BrokerRoute& r) {
    if (r.instrument.empty()) fn(instrument, r);
  });
  // Route locks are taken inside the instrument table's lock. Insert and remove finish with one
  // table before they touch the other; code that took these two in the opposite order could
  // deadlock.
  router.instruments->with(instrument, [&](const std::vector<std::string>& symbols) {
    for (const auto& s : symbols) router.routes->with(s, [&](const BrokerRoute& r) { fn(s, r); });
  });
}

// The symbols whose notes a relay instrument's depth frames concern, routed or not.
std::vector<std::string> symbols_fed_by(const BrokerRouter& router, const std::string& instrument) {
  // Returns a copy, so the caller can change the notes with no instrument lock held. The
  // instrument itself comes first.
  std::vector<std::string> out{instrument};
  router.instruments->with(instrument, [&](const std::vector<std::string>& symbols) {
    out.insert(out.end(), symbols.begin(), symbols.end());
  });
  return out;
}

// Price and size are narrowed to float, as in the tape, which lets tape_fill_gap compare the two
// exactly. A missing side counts as a buy.
market::Trade ring_trade_of(const broker_event::Trade& e) {
  const std::uint8_t side = e.is_buy.value_or(true) ? market::kTradeSideBuy : market::kTradeSideSell;
  return market::Trade{e.ts, static_cast<float>(e.price), static_cast<float>(e.size), side};
}

feed::TapeTrade tape_trade_of(const BrokerRouter& router, const broker_event::Trade& e) {
  feed::TapeTrade t;
  t.time_ms = e.ts;
  // The relay gives no trade id, so a counter shared by the router's tapes supplies one.
  t.trade_id = router.trade_seq->fetch_add(1);
  t.price = static_cast<float>(e.price);
  t.size = static_cast<float>(e.size);
  t.venue = e.venue ? market::parse_venue(*e.venue) : std::nullopt;
  t.is_buy = e.is_buy.value_or(true);  // no side counts as a buy
  return t;
}

// Routes trades of one instrument: each new to its symbol goes to the ring and the tape (a run
// of them together), and the last of them sets the price.
void route_trades(const BrokerRouter& router, const std::string& instrument,
                  std::span<const broker_event::Trade> trades) {
  if (trades.empty()) return;
  // Noted before the routes are looked up: repeated trades and trades without a route still show
  // that data is arriving.
  router.last_data_ms->store(wall_ms(*router.clock), std::memory_order_relaxed);
  std::vector<market::Trade> ring_trades;
  std::vector<feed::TapeTrade> tape_trades;
  with_routes(router, instrument, [&](const std::string& symbol, const BrokerRoute& route) {
    // Under the route's shard lock, so a removal cannot leave a mark behind.
    auto mark = router.trade_marks->get_or_insert(symbol, [] { return std::make_shared<TradeMark>(); });
    if (trades.size() == 1) {
      // A live trade: no lists to fill.
      const broker_event::Trade& e = trades.front();
      // Leaves the callback for this symbol; with_routes goes on to the next one.
      if (!take_trade(*mark, e)) return;
      push_route_trade(route, ring_trade_of(e));
      if (route.tape) {
        const feed::TapeTrade t = tape_trade_of(router, e);
        route.tape->write([&](feed::TradeTape& tape) { feed::trade_tape_push(tape, t); });
      }
      set_last_price(route, e.price);
      return;
    }
    // The lists are rebuilt for each symbol because the marks differ: a trade already seen by one
    // symbol may be new to another.
    ring_trades.clear();
    tape_trades.clear();
    std::optional<double> last;
    for (const auto& e : trades) {
      if (!take_trade(*mark, e)) continue;
      ring_trades.push_back(ring_trade_of(e));
      if (route.tape) tape_trades.push_back(tape_trade_of(router, e));
      // Follows the order of the input, not the timestamps. It stays empty when the whole run was
      // already known, so a repeated snapshot does not set the price back.
      last = e.price;
    }
    if (!ring_trades.empty()) push_route_trades(route, ring_trades);
    if (!tape_trades.empty())
      route.tape->write([&](feed::TradeTape& tape) {
        for (const auto& t : tape_trades) feed::trade_tape_push(tape, t);
      });
    if (last) set_last_price(route, *last);
  });
}

}  // namespace

std::string broker_instrument(std::string_view symbol) { return market::instrument_of_symbol(symbol); }

void broker_route_insert(const BrokerRouter& router, const std::string& symbol, BrokerRoute route) {
  // Gives the ring one writer, shared by the threads that push to this route. A lane supplied by
  // the caller is kept.
  if (route.trade_ring && !route.trade_lane) {
    route.trade_lane = std::make_shared<RouteTradeLane>();
    route.trade_lane->writer = market::trade_ring_writer(route.trade_ring);
  }
  std::string instrument = broker_instrument(symbol);
  // Left empty when the symbol is the instrument itself, which is what with_routes tests to tell
  // direct routes from those fed under another name.
  route.instrument = instrument == symbol ? std::string() : instrument;
  router.routes->insert(symbol, std::move(route));
  if (instrument == symbol) return;
  router.instruments->modify(instrument, [&](std::vector<std::string>& symbols) {
    // Inserting a symbol again replaces its route but must not list it twice, or its trades would
    // be routed twice.
    if (std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) symbols.push_back(symbol);
    return true;
  });
}

// Milliseconds since the clock's epoch, with times before it clamped to 0.
std::int64_t wall_ms(const kit::Clock& clock) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now_wall().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

// Takes the event by value so that the branches may move strings out of it. A return inside a
// branch leaves just the visitor or the route callback.
void handle_broker_event(const BrokerRouter& router, BrokerEvent event) {
  namespace be = broker_event;
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, be::Connected>) {
          router_log()->info("connected as {} ({})", e.user_id, e.tier);
          // True once per lost link: the first connection of a session has no hole to fill and
          // skips this.
          if (router.link_lost->exchange(false)) {
            router.history_refill->store(true);
            refill_tapes(router);
          }
          // Stays raised until broker_refresh_after_connected takes it.
          router.connected->store(true);
        } else if constexpr (std::is_same_v<T, be::Disconnected>) {
          router_log()->debug("disconnected: {}", e.reason);
          router.link_lost->store(true);
          // No delta reaches a book while the link is down: each is old until its next snapshot.
          // Each tape's hole starts after its newest trade.
          router.routes->for_each([&](const std::string& symbol, const BrokerRoute& route) {
            if (route.book) route.depth_stale->store(true);
            if (route.tape) note_tape_gap(router, symbol);
          });
        } else if constexpr (std::is_same_v<T, be::Trade>) {
          route_trades(router, e.symbol, std::span<const be::Trade>(&e, 1));
        } else if constexpr (std::is_same_v<T, be::Trades>) {
          route_trades(router, e.symbol, e.trades);
        } else if constexpr (std::is_same_v<T, be::Candle>) {
          // Candles are built from trades here.
        } else if constexpr (std::is_same_v<T, be::Quote>) {
          router.last_data_ms->store(wall_ms(*router.clock), std::memory_order_relaxed);
          // A quote without a last price still counts as data, but moves nothing.
          if (!e.last) return;
          const double last = *e.last;
          with_routes(router, e.symbol, [&](const std::string&, const BrokerRoute& route) {
            // Moves the candle's price without adding volume.
            push_route_trade(route, market::Trade{e.ts, static_cast<float>(last), 0.0f, market::kTradeSideBuy});
            set_last_price(route, last);
          });
        } else if constexpr (std::is_same_v<T, be::DepthSnapshot>) {
          // A snapshot proves depth is available again, so the notes go for the symbols the
          // instrument feeds, even those without a route.
          for (const auto& symbol : symbols_fed_by(router, e.symbol)) router.depth_unavailable->erase(symbol);
          with_routes(router, e.symbol, [&](const std::string& symbol, const BrokerRoute& route) {
            if (!route.book) return;
            // The venue's step, once its instrument list is in, indexes the book's levels.
            const std::optional<double> tick = feed::instrument_tick_size(symbol);
            route.book->write([&](market::OrderBook& book) {
              // The step is set before the levels go in, since they are indexed by it. Without a
              // known step the book keeps the one it has.
              if (tick) market::order_book_set_tick_size(book, *tick);
              market::order_book_replace(book, e.bids, e.asks, e.last_id);
            });
            // Cleared after the book is written, so it is not reported as fresh while it still
            // holds old levels. Resetting the request time lets the next gap ask at once.
            route.depth_stale->store(false);
            route.resync_asked_ms->store(0);
          });
        } else if constexpr (std::is_same_v<T, be::DepthDelta>) {
          with_routes(router, e.symbol, [&](const std::string&, const BrokerRoute& route) {
            if (!route.book) return;
            // A stale book takes no deltas, but each one still reaches ask_depth_resync below,
            // which is how a lost request gets repeated after the interval.
            bool gap = route.depth_stale->load();
            if (!gap) {
              gap = route.book->write([&](market::OrderBook& book) {
                // A delta that starts past the next id means updates were lost: its levels
                // would sit on a stale base, so the book waits for a fresh snapshot instead.
                if (book.last_update_id != 0 && e.first_id > book.last_update_id + 1) return true;
                // With the book at id 100, a delta starting at 101 or lower is applied and one
                // starting at 102 is a gap. A book at id 0 has no base to compare with and takes
                // the delta as it comes. Side 0 is the bids and 1 the asks.
                for (const auto& l : e.bids) market::order_book_apply_level(book, 0, l.price, l.size);
                for (const auto& l : e.asks) market::order_book_apply_level(book, 1, l.price, l.size);
                book.last_update_id = e.last_id;
                return false;
              });
            }
            if (gap) {
              route.depth_stale->store(true);
              ask_depth_resync(router, route, e.symbol);
            }
          });
        } else if constexpr (std::is_same_v<T, be::DepthUnavailable>) {
          const std::int64_t retry = e.retry_at_ms;
          // One note is built and copied to each symbol, with the time it was received.
          const DepthUnavailableNote note{std::move(e.reason), std::move(e.msg), retry, wall_ms(*router.clock)};
          for (auto& symbol : symbols_fed_by(router, e.symbol))
            router.depth_unavailable->insert(std::move(symbol), note);
          router_log()->info("depth unavailable for {} (retry_at_ms={})", e.symbol, retry);
        } else if (e.code == kBrokerUnauthorized) {
          // The client logs the refused token once as an error.
          router_log()->debug("broker error [{}]: {}", e.code, e.msg);
        } else {
          router_log()->warn("broker error [{}]: {}", e.code, e.msg);
        }
      },
      event);
}

// The sink holds its own copy of the router, which reaches the same tables and flags through its
// pointers.
BrokerEventSink broker_event_sink(BrokerRouter router) {
  return [router = std::move(router)](BrokerEvent e) { handle_broker_event(router, std::move(e)); };
}

// The client is held weakly, so the router does not keep it alive. Before this call, or once the
// client is gone, resync requests and tape refills find no client and do nothing.
void broker_router_attach(const BrokerRouter& router, const BrokerClient& client) {
  std::lock_guard lk(router.resync->mu);
  router.resync->client = client;
}

bool broker_routed_contains(const BrokerRouter& router, std::string_view symbol) {
  return router.routes->contains(symbol);
}

// Returns a copy, which lets the caller send requests with no route lock held.
std::vector<RoutedSymbol> broker_routed_symbols(const BrokerRouter& router) {
  std::vector<RoutedSymbol> out;
  router.routes->for_each([&](const std::string& sym, const BrokerRoute& r) {
    out.push_back(RoutedSymbol{sym, r.book != nullptr, r.tape != nullptr});
  });
  return out;
}

// False also for a symbol with no route or a route with no book.
bool broker_depth_stale(const BrokerRouter& router, std::string_view symbol) {
  bool stale = false;
  router.routes->with(symbol, [&](const BrokerRoute& r) { stale = r.book && r.depth_stale->load(); });
  return stale;
}

// The route goes first: marks are created under its lock, so once it is erased no trade can bring
// back a mark erased after it.
void broker_route_remove(const BrokerRouter& router, std::string_view symbol) {
  router.routes->erase(symbol);
  router.trade_marks->erase(symbol);
  router.tape_gap_from->erase(symbol);
  const std::string instrument = broker_instrument(symbol);
  if (instrument == symbol) return;
  router.instruments->modify(instrument, [&](std::vector<std::string>& symbols) {
    std::erase(symbols, symbol);
    // Tells modify whether the instrument still has symbols.
    return !symbols.empty();
  });
}

// The exchange gives the refresh to one caller per raised flag, even if several threads poll.
// Returns whether this call did it.
bool broker_refresh_after_connected(const BrokerRouter& router, const BrokerClient& client) {
  if (!router.connected->exchange(false)) return false;
  broker_refresh_routes(router, client);
  return true;
}

// Trades are asked again for routes with a tape and depth for those with a book, under the
// instrument's name since that is what the relay knows.
void broker_refresh_routes(const BrokerRouter& router, const BrokerClient& client) {
  if (!client) return;
  for (const auto& r : broker_routed_symbols(router)) {
    if (r.has_tape) broker_send_refresh(client, BrokerStreamKey::trade(broker_instrument(r.symbol)));
    if (r.has_book) broker_send_refresh(client, BrokerStreamKey::depth(broker_instrument(r.symbol)));
  }
  router_log()->info("resubscribed after Connected event");
}

// Reading clears the flag, so a reconnect is reported to one caller.
bool broker_take_history_refill(const BrokerRouter& router) { return router.history_refill->exchange(false); }

// Collects first and erases afterwards, so the table is not changed while it is walked.
std::vector<TapeGap> broker_take_tape_gaps(const BrokerRouter& router, std::int64_t now_ms) {
  std::vector<TapeGap> gaps;
  router.tape_gap_from->for_each([&](const std::string& symbol, const std::int64_t& from) {
    gaps.push_back(TapeGap{symbol, from, now_ms});
  });
  for (const auto& g : gaps) router.tape_gap_from->erase(g.symbol);
  return gaps;
}

// ---- the tape after a lost link ----------------------------------------------------------

namespace {

using TradeKey = std::tuple<std::int64_t, float, float, bool>;

}  // namespace

// Adds to the tape the fetched trades it lacks within the gap, both ends included, and keeps its
// order, size limit and volume sums right. The start is the time of the last trade held, so trades
// sharing that millisecond are compared rather than assumed present.
std::size_t tape_fill_gap(feed::TradeTape& tape, const TapeGap& gap, std::span<const market::Trade> trades,
                          std::atomic<std::uint64_t>& seq) {
  auto in_gap = [&](std::int64_t t) { return t >= gap.from_ms && t <= gap.to_ms; };
  // Counts instead of a set, because equal trades can be genuine. With two held at the same time,
  // price, size and side and three fetched, two are matched off and one is added.
  std::map<TradeKey, std::size_t> held;
  for (const auto& t : tape.trades)
    if (in_gap(t.time_ms)) ++held[TradeKey{t.time_ms, t.price, t.size, t.is_buy}];

  std::vector<feed::TapeTrade> missing;
  for (const auto& t : trades) {
    if (!in_gap(t.time)) continue;
    // Matches the relay's rule: a trade counts as a buy unless it is marked as a sell.
    const bool buy = t.side != market::kTradeSideSell;
    auto it = held.find(TradeKey{t.time, t.price, t.size, buy});
    if (it != held.end() && it->second > 0) {
      --it->second;
      continue;
    }
    feed::TapeTrade e;
    e.time_ms = t.time;
    e.trade_id = seq.fetch_add(1);
    e.price = t.price;
    e.size = t.size;
    e.is_buy = buy;
    missing.push_back(e);
  }
  if (missing.empty()) return 0;

  // Newest first, as the tape keeps them; a filled trade goes after the held ones of its time.
  std::stable_sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) { return a.time_ms > b.time_ms; });
  // Merges two lists that both run from newest to oldest, so one pass is enough. For held times
  // 30, 20, 10 and missing 20, the result is 30, 20 held, 20 filled, 10.
  std::deque<feed::TapeTrade> merged;
  auto held_it = tape.trades.begin();
  for (const auto& m : missing) {
    while (held_it != tape.trades.end() && held_it->time_ms >= m.time_ms) merged.push_back(*held_it++);
    merged.push_back(m);
    (m.is_buy ? tape.buy_volume : tape.sell_volume) += m.size;
  }
  merged.insert(merged.end(), held_it, tape.trades.end());
  // Drops the oldest trades and takes their sizes off the volumes, so the sums keep describing the
  // trades on the tape. A filled trade can be dropped here too.
  while (merged.size() > feed::trade_tape_capacity) {
    const feed::TapeTrade& old = merged.back();
    (old.is_buy ? tape.buy_volume : tape.sell_volume) -= old.size;
    merged.pop_back();
  }
  tape.trades = std::move(merged);
  return missing.size();
}

namespace {

// Works through the gaps one at a time. A failed fetch is logged and the loop moves on, so one
// symbol does not hold up the rest.
net::Task<void> refill_coro(BrokerRouter router, std::vector<TapeGap> gaps) {
  for (const auto& gap : gaps) {
    // Other symbols are skipped, since the trades are fetched from Binance.
    if (market::default_feed_id_for_symbol(gap.symbol) != std::optional<std::string_view>("binance")) continue;
    // A long outage is cut to its most recent part, at most kTapeRefillMaxSpanMs.
    const std::int64_t from = std::max(gap.from_ms, gap.to_ms - kTapeRefillMaxSpanMs);
    auto op = feed::binance_agg_trades_windowed(broker_instrument(gap.symbol), from, gap.to_ms + 1, nullptr);
    auto trades = co_await std::move(op);
    if (!trades) {
      router_log()->warn("tape refill for {} failed: {}", gap.symbol, trades.error());
      continue;
    }
    std::size_t added = 0;
    // The route is looked up again after the wait, as it may have been removed meanwhile; the
    // fetched trades are then dropped and added stays 0.
    router.routes->with(gap.symbol, [&](const BrokerRoute& route) {
      if (!route.tape) return;
      route.tape->write([&](feed::TradeTape& tape) { added = tape_fill_gap(tape, gap, *trades, *router.trade_seq); });
      // The relay's snapshot may still bring trades of the span: the tape has them all now.
      router.trade_marks->with(gap.symbol, [&](const std::shared_ptr<TradeMark>& mark) {
        std::lock_guard lk(mark->mu);
        // The larger value is kept so that a refill ending earlier cannot lower the limit. From
        // now on take_trade refuses snapshot trades up to this time.
        mark->filled_to = std::max(mark->filled_to, gap.to_ms);
      });
    });
    router_log()->debug("tape refill for {}: {} trade(s) added", gap.symbol, added);
  }
}

}  // namespace

// Router and gaps are moved into the coroutine, which owns them across its waits; the caller's
// copies need not outlive the call.
net::Task<void> broker_refill_tapes(BrokerRouter router, std::vector<TapeGap> gaps) {
  return refill_coro(std::move(router), std::move(gaps));
}

}  // namespace korvane::relay
