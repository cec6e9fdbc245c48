// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-core/feed/relay/broker_router.h"

#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/market/symbols.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace korvane::relay {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = [] {
    auto existing = spdlog::get("korvane::broker_client");
    return existing ? existing : spdlog::default_logger()->clone("korvane::broker_client");
  }();
  return l;
}

// A gap waits this long for its snapshot before the refresh is asked again.
constexpr std::int64_t kResyncRetryMs = 5000;

void ask_depth_resync(const BrokerRouter& router, const BrokerRoute& route, const std::string& symbol) {
  const std::int64_t now = wall_ms(*router.clock);
  const std::int64_t asked = route.resync_asked_ms->load();
  if (asked != 0 && now - asked < kResyncRetryMs) return;
  route.resync_asked_ms->store(now);
  BrokerClient client;
  {
    std::lock_guard lk(router.resync->mu);
    client = router.resync->client.lock();
  }
  if (client) broker_send_refresh(client, BrokerStreamKey::depth(symbol));
}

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
  TradeMark::Seen seen{e.price, e.size, e.is_buy, e.venue};
  std::lock_guard lk(mark.mu);
  if (mark.any && e.from_snapshot) {
    if (e.ts < mark.newest_ts) return false;
    if (e.ts == mark.newest_ts && std::find(mark.at_newest.begin(), mark.at_newest.end(), seen) != mark.at_newest.end())
      return false;
  }
  if (!mark.any || e.ts > mark.newest_ts) {
    mark.any = true;
    mark.newest_ts = e.ts;
    mark.at_newest.clear();
  }
  if (e.ts == mark.newest_ts) mark.at_newest.push_back(std::move(seen));
  return true;
}

// fn(symbol, route) for every route the relay instrument feeds: its own and those of the
// symbols asked as it, under the routes' shard locks.
template <class F>
void with_routes(const BrokerRouter& router, const std::string& instrument, F&& fn) {
  router.routes->with(instrument, [&](const BrokerRoute& r) {
    if (r.instrument.empty()) fn(instrument, r);
  });
  router.instruments->with(instrument, [&](const std::vector<std::string>& symbols) {
    for (const auto& s : symbols) router.routes->with(s, [&](const BrokerRoute& r) { fn(s, r); });
  });
}

// The symbols whose notes a relay instrument's depth frames concern, routed or not.
std::vector<std::string> symbols_fed_by(const BrokerRouter& router, const std::string& instrument) {
  std::vector<std::string> out{instrument};
  router.instruments->with(instrument, [&](const std::vector<std::string>& symbols) {
    out.insert(out.end(), symbols.begin(), symbols.end());
  });
  return out;
}

market::Trade ring_trade_of(const broker_event::Trade& e) {
  const std::uint8_t side = e.is_buy.value_or(true) ? market::kTradeSideBuy : market::kTradeSideSell;
  return market::Trade{e.ts, static_cast<float>(e.price), static_cast<float>(e.size), side};
}

feed::TapeTrade tape_trade_of(const BrokerRouter& router, const broker_event::Trade& e) {
  feed::TapeTrade t;
  t.time_ms = e.ts;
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
  last_live_data_ms().store(wall_ms(*router.clock), std::memory_order_relaxed);
  std::vector<market::Trade> ring_trades;
  std::vector<feed::TapeTrade> tape_trades;
  with_routes(router, instrument, [&](const std::string& symbol, const BrokerRoute& route) {
    // Under the route's shard lock, so a removal cannot leave a mark behind.
    auto mark = router.trade_marks->get_or_insert(symbol, [] { return std::make_shared<TradeMark>(); });
    if (trades.size() == 1) {
      // A live trade: no lists to fill.
      const broker_event::Trade& e = trades.front();
      if (!take_trade(*mark, e)) return;
      push_route_trade(route, ring_trade_of(e));
      if (route.tape) {
        const feed::TapeTrade t = tape_trade_of(router, e);
        route.tape->write([&](feed::TradeTape& tape) { feed::trade_tape_push(tape, t); });
      }
      set_last_price(route, e.price);
      return;
    }
    ring_trades.clear();
    tape_trades.clear();
    std::optional<double> last;
    for (const auto& e : trades) {
      if (!take_trade(*mark, e)) continue;
      ring_trades.push_back(ring_trade_of(e));
      if (route.tape) tape_trades.push_back(tape_trade_of(router, e));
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
  if (route.trade_ring && !route.trade_lane) {
    route.trade_lane = std::make_shared<RouteTradeLane>();
    route.trade_lane->writer = market::trade_ring_writer(route.trade_ring);
  }
  std::string instrument = broker_instrument(symbol);
  route.instrument = instrument == symbol ? std::string() : instrument;
  router.routes->insert(symbol, std::move(route));
  if (instrument == symbol) return;
  router.instruments->modify(instrument, [&](std::vector<std::string>& symbols) {
    if (std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) symbols.push_back(symbol);
    return true;
  });
}

std::atomic<std::int64_t>& last_live_data_ms() {
  static std::atomic<std::int64_t> v{0};
  return v;
}

std::int64_t wall_ms(const kit::Clock& clock) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now_wall().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

void handle_broker_event(const BrokerRouter& router, BrokerEvent event) {
  namespace be = broker_event;
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, be::Connected>) {
          log()->info("connected as {} ({})", e.user_id, e.tier);
          if (router.link_lost->exchange(false)) router.history_refill->store(true);
          router.connected->store(true);
        } else if constexpr (std::is_same_v<T, be::Disconnected>) {
          log()->debug("disconnected: {}", e.reason);
          router.link_lost->store(true);
          // No delta reaches a book while the link is down: each is old until its next snapshot.
          router.routes->for_each([](const std::string&, const BrokerRoute& route) {
            if (route.book) route.depth_stale->store(true);
          });
        } else if constexpr (std::is_same_v<T, be::Trade>) {
          route_trades(router, e.symbol, std::span<const be::Trade>(&e, 1));
        } else if constexpr (std::is_same_v<T, be::Trades>) {
          route_trades(router, e.symbol, e.trades);
        } else if constexpr (std::is_same_v<T, be::Candle>) {
          // Candles are built from trades here.
        } else if constexpr (std::is_same_v<T, be::Quote>) {
          last_live_data_ms().store(wall_ms(*router.clock), std::memory_order_relaxed);
          if (!e.last) return;
          const double last = *e.last;
          with_routes(router, e.symbol, [&](const std::string&, const BrokerRoute& route) {
            // Moves the candle's price without adding volume.
            push_route_trade(route, market::Trade{e.ts, static_cast<float>(last), 0.0f, market::kTradeSideBuy});
            set_last_price(route, last);
          });
        } else if constexpr (std::is_same_v<T, be::DepthSnapshot>) {
          for (const auto& symbol : symbols_fed_by(router, e.symbol)) router.depth_unavailable->erase(symbol);
          with_routes(router, e.symbol, [&](const std::string& symbol, const BrokerRoute& route) {
            if (!route.book) return;
            // The venue's step, once its instrument list is in, indexes the book's levels.
            const std::optional<double> tick = feed::instrument_tick_size(symbol);
            route.book->write([&](market::OrderBook& book) {
              if (tick) market::order_book_set_tick_size(book, *tick);
              market::order_book_replace(book, e.bids, e.asks, e.last_id);
            });
            route.depth_stale->store(false);
            route.resync_asked_ms->store(0);
          });
        } else if constexpr (std::is_same_v<T, be::DepthDelta>) {
          with_routes(router, e.symbol, [&](const std::string&, const BrokerRoute& route) {
            if (!route.book) return;
            bool gap = route.depth_stale->load();
            if (!gap) {
              gap = route.book->write([&](market::OrderBook& book) {
                // A delta that starts past the next id means updates were lost: its levels
                // would sit on a stale base, so the book waits for a fresh snapshot instead.
                if (book.last_update_id != 0 && e.first_id > book.last_update_id + 1) return true;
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
          const DepthUnavailableNote note{std::move(e.reason), std::move(e.msg), retry, wall_ms(*router.clock)};
          for (auto& symbol : symbols_fed_by(router, e.symbol))
            router.depth_unavailable->insert(std::move(symbol), note);
          log()->info("depth unavailable for {} (retry_at_ms={})", e.symbol, retry);
        } else if (e.code == kBrokerUnauthorized) {
          // The client logs the refused token once as an error.
          log()->debug("broker error [{}]: {}", e.code, e.msg);
        } else {
          log()->warn("broker error [{}]: {}", e.code, e.msg);
        }
      },
      event);
}

BrokerEventSink broker_event_sink(BrokerRouter router) {
  return [router = std::move(router)](BrokerEvent e) { handle_broker_event(router, std::move(e)); };
}

void broker_router_attach(const BrokerRouter& router, const BrokerClient& client) {
  std::lock_guard lk(router.resync->mu);
  router.resync->client = client;
}

bool broker_routed_contains(const BrokerRouter& router, std::string_view symbol) {
  return router.routes->contains(symbol);
}

std::vector<RoutedSymbol> broker_routed_symbols(const BrokerRouter& router) {
  std::vector<RoutedSymbol> out;
  router.routes->for_each([&](const std::string& sym, const BrokerRoute& r) {
    out.push_back(RoutedSymbol{sym, r.book != nullptr, r.tape != nullptr});
  });
  return out;
}

bool broker_depth_stale(const BrokerRouter& router, std::string_view symbol) {
  bool stale = false;
  router.routes->with(symbol, [&](const BrokerRoute& r) { stale = r.book && r.depth_stale->load(); });
  return stale;
}

void broker_route_remove(const BrokerRouter& router, std::string_view symbol) {
  router.routes->erase(symbol);
  router.trade_marks->erase(symbol);
  const std::string instrument = broker_instrument(symbol);
  if (instrument == symbol) return;
  router.instruments->modify(instrument, [&](std::vector<std::string>& symbols) {
    std::erase(symbols, symbol);
    return !symbols.empty();
  });
}

bool broker_refresh_after_connected(const BrokerRouter& router, const BrokerClient& client) {
  if (!router.connected->exchange(false)) return false;
  broker_refresh_routes(router, client);
  return true;
}

void broker_refresh_routes(const BrokerRouter& router, const BrokerClient& client) {
  if (!client) return;
  for (const auto& r : broker_routed_symbols(router)) {
    if (r.has_tape) broker_send_refresh(client, BrokerStreamKey::trade(broker_instrument(r.symbol)));
    if (r.has_book) broker_send_refresh(client, BrokerStreamKey::depth(broker_instrument(r.symbol)));
  }
  log()->info("resubscribed after Connected event");
}

bool broker_take_history_refill(const BrokerRouter& router) { return router.history_refill->exchange(false); }

}  // namespace korvane::relay
