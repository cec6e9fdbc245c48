/*
 * Feeds hand-made broker events to the router and checks what reaches the trade ring, tape, ticker
 * and order book of the routed symbols, and which refresh commands the client is sent. The
 * fixture's route for X points at the same cells the test holds in x, so a test calls on() and
 * reads the outcome directly. Reading the ring or the commands also empties them, so a later read
 * shows only what came since. Time comes from a manual clock, which moves only when a test
 * advances it. Symbol naming and the filling of tape gaps are tested without the router.
 */
#include "korvane-core/feed/relay/broker_router.h"
#include "korvane-core/feed/relay/broker_tape_refill.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane::relay {
namespace {

namespace be = broker_event;

struct RelayRouterTest : ::testing::Test {
  std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
  BrokerRouter router;
  feed::LiveTargets x = feed::live_targets_new();
  // A client handle whose commands the test reads directly.
  net::Receiver<BrokerCommand> commands;
  BrokerClient client;

  void SetUp() override {
    router.clock = clock;
    // The fixture keeps the receiving end, so commands wait in the bounded channel until
    // refreshes() takes them out.
    auto [tx, rx] = net::make_bounded<BrokerCommand>(kBrokerCommandCapacity);
    commands = std::move(rx);
    client = std::make_shared<BrokerClientState>();
    client->commands = std::move(tx);
    broker_router_attach(router, client);
    // The ticker needs a first value, because trades and quotes only move the price of a ticker
    // that is already there.
    x.latest_quote->set(feed::Ticker24h{"X", 1.0, 0, 0, 0, 0});
    // This goes straight into the map and not through broker_route_insert, the call that gives a
    // route its own trade lane.
    router.routes->insert("X", BrokerRoute{x.trade_ring, x.latest_quote, x.trade_tape, x.order_book});
  }
  void on(BrokerEvent e) { handle_broker_event(router, std::move(e)); }
  // Pops until the ring is empty, so each call returns just the trades pushed since the one
  // before.
  std::vector<market::Trade> drain() {
    std::vector<market::Trade> out;
    market::Trade t;
    while (market::trade_ring_try_pop(*x.trade_ring, t)) out.push_back(t);
    return out;
  }
  // Takes every waiting command but keeps the keys of Refresh commands only; others are dropped.
  // It does not wait for more.
  std::vector<BrokerStreamKey> refreshes() {
    std::vector<BrokerStreamKey> out;
    while (auto c = commands.try_receive())
      if (auto* r = std::get_if<broker_command::Refresh>(&*c)) out.push_back(r->key);
    return out;
  }
  market::BookView book() { return market::order_book_top_levels(x.order_book->get(), 10); }
};

TEST_F(RelayRouterTest, TradesReachRingTapeAndTicker) {
  // The fields are symbol, price, size, time, buy flag and venue; this first trade names neither
  // side nor venue.
  on(be::Trade{"X", 101.25, 2, 10, std::nullopt, std::nullopt});
  on(be::Trade{"X", 101.5, 3, 11, false, std::string("Kraken")});
  on(be::Trade{"X", 101.75, 1, 12, true, std::string("okx")});
  // The mark is the router clock's reading, not the trades' own times of 10 to 12.
  EXPECT_EQ(router.last_data_ms->load(), 1'700'000'000'000);

  EXPECT_EQ(drain(), (std::vector<market::Trade>{{10, 101.25f, 2.0f, market::kTradeSideBuy},
                                                 {11, 101.5f, 3.0f, market::kTradeSideSell},
                                                 {12, 101.75f, 1.0f, market::kTradeSideBuy}}));
  const auto& tape = x.trade_tape->get();
  ASSERT_EQ(tape.trades.size(), 3u);
  EXPECT_EQ(tape.trades[2].venue, std::nullopt);  // oldest last; no venue
  EXPECT_TRUE(tape.trades[2].is_buy);             // no side counts as a buy
  // A venue that is named but comes out as Other differs from nullopt, which means that the trade
  // named none.
  EXPECT_EQ(tape.trades[1].venue, market::Venue::Other);
  EXPECT_EQ(tape.trades[0].venue, market::Venue::Okx);
  // Ids rise by one per trade, so the newest of three is two above the oldest.
  EXPECT_EQ(tape.trades[2].trade_id + 2, tape.trades[0].trade_id);
  // The trade without a side is part of the buys: 2 + 1 = 3, against one sell of 3.
  EXPECT_FLOAT_EQ(tape.buy_volume, 3.0f);
  EXPECT_FLOAT_EQ(tape.sell_volume, 3.0f);
  EXPECT_DOUBLE_EQ(x.latest_quote->get()->last_price, 101.75);
}

TEST_F(RelayRouterTest, UnroutedAndEmptyCellsStayUntouched) {
  on(be::Trade{"OTHER", 1, 1, 1, true, std::nullopt});
  // Data for a symbol that no route holds still moves the mark of the last data.
  EXPECT_EQ(router.last_data_ms->load(), 1'700'000'000'000);
  EXPECT_TRUE(drain().empty());

  // With the cell empty, neither a trade nor a quote makes up a ticker from its price alone.
  x.latest_quote->set(std::nullopt);
  on(be::Trade{"X", 5, 1, 1, true, std::nullopt});
  on(be::Quote{"X", 1, 2, 6.0, 2});
  EXPECT_FALSE(x.latest_quote->get().has_value());
}

TEST_F(RelayRouterTest, QuotesMovePriceWithoutVolumeOrTape) {
  // A bid and an ask without a last price push nothing, yet they count as received data.
  on(be::Quote{"X", 1, 2, std::nullopt, 5});
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(router.last_data_ms->load(), 1'700'000'000'000);
  on(be::Quote{"X", std::nullopt, std::nullopt, 7.5, 6});
  // The last price goes into the ring as a trade of size 0, which moves the price and adds no
  // volume. The side is buy only because the entry needs one.
  EXPECT_EQ(drain(), (std::vector<market::Trade>{{6, 7.5f, 0.0f, market::kTradeSideBuy}}));
  EXPECT_DOUBLE_EQ(x.latest_quote->get()->last_price, 7.5);
  EXPECT_TRUE(x.trade_tape->get().trades.empty());
}

TEST_F(RelayRouterTest, DepthSnapshotsAndDeltas) {
  // The bid at 99 has size 0, so the snapshot leaves it out of the book.
  on(be::DepthSnapshot{"X", {{100, 1}, {99, 0}}, {{101, 2}}, 10, 1});
  auto v = book();
  EXPECT_EQ(v.bids, (std::vector<market::BookLevel>{{100, 1}}));
  EXPECT_EQ(v.asks, (std::vector<market::BookLevel>{{101, 2}}));

  // The delta covers ids 11 to 12 and so follows directly on the snapshot's 10. Size 0 removes the
  // bid at 100, 98 is new, and the ask at 101 stays because it is not mentioned.
  on(be::DepthDelta{"X", {{100, 0}, {98, 4}}, {{102, 1}}, 11, 12, 2});
  v = book();
  EXPECT_EQ(v.bids, (std::vector<market::BookLevel>{{98, 4}}));
  EXPECT_EQ(v.asks, (std::vector<market::BookLevel>{{101, 2}, {102, 1}}));
  // The book takes the last id of the delta's range, which is what the next delta has to follow.
  EXPECT_EQ(x.order_book->get().last_update_id, 12u);
  EXPECT_TRUE(refreshes().empty());
}

TEST_F(RelayRouterTest, DepthGapWaitsForAFreshSnapshot) {
  on(be::DepthSnapshot{"X", {{100, 1}}, {{101, 2}}, 10, 1});
  on(be::DepthDelta{"X", {{100, 5}}, {}, 15, 16, 2});  // 11..14 lost
  on(be::DepthDelta{"X", {{100, 6}}, {}, 17, 17, 3});  // still on the stale base
  EXPECT_EQ(book().bids, (std::vector<market::BookLevel>{{100, 1}}));
  EXPECT_EQ(refreshes(), (std::vector<BrokerStreamKey>{BrokerStreamKey::depth("X")}));  // asked once

  // The pending request holds back further ones for a while; six seconds without a snapshot are
  // enough for the next unusable delta to ask anew.
  clock->advance(std::chrono::seconds(6));
  on(be::DepthDelta{"X", {}, {}, 18, 18, 4});
  EXPECT_EQ(refreshes().size(), 1u);  // asked again when no snapshot came

  // The snapshot sets a new base of 20 whatever came before, so the delta starting at 21 fits and
  // its size of 8 replaces 7.
  on(be::DepthSnapshot{"X", {{100, 7}}, {}, 20, 5});
  on(be::DepthDelta{"X", {{100, 8}}, {}, 21, 21, 6});
  EXPECT_EQ(book().bids, (std::vector<market::BookLevel>{{100, 8}}));
  EXPECT_TRUE(refreshes().empty());
}

TEST_F(RelayRouterTest, DepthUnavailableNotes) {
  on(be::DepthUnavailable{"X", "plan", "upgrade", 99});
  bool found = false;
  // The callback runs only when the symbol has a note, so found must be checked afterwards, or a
  // missing note would pass unseen. The retry time comes from the event, the noting time from the
  // clock.
  router.depth_unavailable->with("X", [&](const DepthUnavailableNote& n) {
    found = true;
    EXPECT_EQ(n.reason, "plan");
    EXPECT_EQ(n.retry_at_ms, 99);
    EXPECT_EQ(n.noted_at_ms, 1'700'000'000'000);
  });
  EXPECT_TRUE(found);
  on(be::DepthDelta{"X", {}, {}, 1, 1, 1});
  EXPECT_TRUE(router.depth_unavailable->contains("X"));  // a delta does not end the note
  on(be::DepthSnapshot{"X", {}, {}, 2, 1});
  EXPECT_FALSE(router.depth_unavailable->contains("X"));

  // Unrouted, or routed without a book: the snapshot still ends the note.
  router.routes->insert("NB", BrokerRoute{x.trade_ring, x.latest_quote, nullptr, nullptr});
  for (const char* sym : {"NB", "UNROUTED"}) {
    on(be::DepthUnavailable{sym, "", "", 0});
    on(be::DepthSnapshot{sym, {{1, 1}}, {}, 1, 1});
    EXPECT_FALSE(router.depth_unavailable->contains(sym)) << sym;
  }
}

TEST_F(RelayRouterTest, SnapshotTradesAreAppendedOnlyPastTheNewestHeld) {
  // The last field marks a trade as part of a snapshot. Only such trades are compared with those
  // already held; live ones leave it out and are appended as they come.
  auto snap = [](double p, double v, std::int64_t ts, std::optional<bool> buy = true) {
    return be::Trade{"X", p, v, ts, buy, std::nullopt, true};
  };
  // The first subscription's snapshot fills the empty tape.
  for (auto t : {snap(100, 1, 10), snap(101, 2, 20), snap(102, 3, 30)}) on(t);
  on(be::Trade{"X", 103, 1, 40, true, std::nullopt});
  on(be::Trade{"X", 104, 1, 40, false, std::nullopt});  // two live trades share the newest time
  // The refresh after a reconnect answers the same recent trades, and one that came meanwhile.
  for (auto t : {snap(101, 2, 20), snap(102, 3, 30), snap(103, 1, 40), snap(104, 1, 40, false), snap(105, 2, 40),
                 snap(106, 1, 50)})
    on(t);
  // A second refresh with nothing new adds nothing.
  for (auto t : {snap(105, 2, 40), snap(106, 1, 50)}) on(t);

  const auto trades = drain();
  std::vector<std::int64_t> times;
  for (const auto& t : trades) times.push_back(t.time);
  // The newest held time is 40 with two trades, 103 and 104. Snapshot trades at 20 and 30 are
  // older and are dropped, 103 and 104 match held ones, and 105 is added because it shares the
  // time 40 but is not held. 106 at 50 is simply newer.
  EXPECT_EQ(times, (std::vector<std::int64_t>{10, 20, 30, 40, 40, 40, 50}));
  EXPECT_EQ(trades[5].price, 105.0f);
  EXPECT_EQ(x.trade_tape->get().trades.size(), 7u);
  // 1 + 2 + 3 from the first snapshot, 1 + 1 live and 2 + 1 from the refresh make 11, so no repeat
  // was counted in the volumes.
  EXPECT_FLOAT_EQ(x.trade_tape->get().buy_volume + x.trade_tape->get().sell_volume, 11.0f);
}

TEST_F(RelayRouterTest, SnapshotTradeBatchesAreRoutedAsTheirTradesOneByOne) {
  auto snap = [](double p, double v, std::int64_t ts, std::optional<bool> buy = true) {
    return be::Trade{"X", p, v, ts, buy, std::nullopt, true};
  };
  on(be::Trades{"X", {snap(100, 1, 10), snap(101, 2, 20), snap(102, 3, 30)}});
  on(be::Trade{"X", 103, 1, 40, true, std::nullopt});
  // Repeats of held trades, a repeat inside the batch, and two new ones.
  on(be::Trades{"X",
                {snap(101, 2, 20), snap(103, 1, 40), snap(105, 2, 40), snap(105, 2, 40), snap(106, 1, 50, false)}});
  // An empty batch and a batch for a symbol without a route both leave everything as it was.
  on(be::Trades{"X", {}});
  on(be::Trades{"OTHER", {snap(1, 1, 60)}});

  const auto trades = drain();
  std::vector<std::int64_t> times;
  for (const auto& t : trades) times.push_back(t.time);
  // Three trades come from the first batch and one is live. The second batch adds 105 once, though
  // it lists it twice, and 106.
  EXPECT_EQ(times, (std::vector<std::int64_t>{10, 20, 30, 40, 40, 50}));
  EXPECT_EQ(trades.back(), (market::Trade{50, 106.0f, 1.0f, market::kTradeSideSell}));
  const auto& tape = x.trade_tape->get();
  ASSERT_EQ(tape.trades.size(), 6u);
  EXPECT_EQ(tape.trades[0].time_ms, 50);  // newest first, ids rising with time
  EXPECT_GT(tape.trades[0].trade_id, tape.trades[1].trade_id);
  // After a batch the ticker stands at the price of its last added trade.
  EXPECT_DOUBLE_EQ(x.latest_quote->get()->last_price, 106);
}

TEST_F(RelayRouterTest, InsertedRoutesPushThroughLanesOfTheirOwn) {
  // Trades go to the route's own lane (the shared lane's head stays put), and a removed route
  // frees its lane for the next: more routes over time than the ring has lanes.
  for (std::size_t round = 0; round < 2 * market::kTradeRingLanes; ++round) {
    broker_route_insert(router, "L", BrokerRoute{x.trade_ring, x.latest_quote, nullptr, nullptr});
    bool own = false;
    // The lane pointer is tested first because a route may carry none; a lane that is not the
    // route's own fails as well.
    router.routes->with("L", [&](const BrokerRoute& r) { own = r.trade_lane && r.trade_lane->writer.has_own_lane(); });
    ASSERT_TRUE(own) << "round " << round;
    // Times rise from round to round, so each round's trades are newer than those of the round
    // before.
    on(be::Trades{"L", {be::Trade{"L", 1, 1, static_cast<std::int64_t>(round) * 10, true, std::nullopt, true}}});
    on(be::Quote{"L", std::nullopt, std::nullopt, 2.0, static_cast<std::int64_t>(round) * 10 + 1});
    EXPECT_EQ(x.trade_ring->head(), 0u);
    // The two entries are the batch's trade and the size 0 entry made from the quote's last price.
    EXPECT_EQ(drain().size(), 2u) << "round " << round;
    broker_route_remove(router, "L");
  }

  // Two threads routing one symbol at once lose no trade and keep each one's order.
  broker_route_insert(router, "L", BrokerRoute{x.trade_ring, x.latest_quote, nullptr, nullptr});
  // Nothing is drained until both threads have ended, so all 40000 trades have to fit in the ring
  // at once.
  constexpr int kPerThread = 20000;
  // Side and price tell which thread sent a trade, and the size counts up from 0, so the reader
  // knows which one must come next. Counts this small are exact in a float.
  auto producer = [&](bool buy) {
    for (int i = 0; i < kPerThread; ++i)
      on(be::Trade{"L", buy ? 1.0 : 2.0, static_cast<double>(i), 1000 + i, buy, std::nullopt});
  };
  std::thread a(producer, true), b(producer, false);
  a.join();
  b.join();
  const auto trades = drain();
  ASSERT_EQ(trades.size(), 2u * kPerThread);
  // Holds the size expected next from each thread. A lost, repeated or swapped trade breaks the
  // match, while the way the two threads interleave is left open.
  float next[2] = {0, 0};
  for (const auto& t : trades) {
    const int who = t.side == market::kTradeSideBuy ? 0 : 1;
    ASSERT_EQ(t.size, next[who]);
    ASSERT_EQ(t.price, who == 0 ? 1.0f : 2.0f);
    next[who] += 1;
  }
}

TEST_F(RelayRouterTest, ResubscribedSymbolKeepsItsMarkAndARemovedOneStartsAfresh) {
  on(be::Trade{"X", 100, 1, 10, true, std::nullopt, true});
  // The route is replaced (a new subscription of the same symbol): its snapshot repeats.
  router.routes->insert("X", BrokerRoute{x.trade_ring, x.latest_quote, x.trade_tape, x.order_book});
  on(be::Trade{"X", 100, 1, 10, true, std::nullopt, true});
  // Only the first of the two was pushed: the mark of the newest trade is not part of the route
  // and outlives its replacement.
  EXPECT_EQ(drain().size(), 1u);
  // Removing the route through this call also drops the symbol's mark, so the same trade counts as
  // new below.
  broker_route_remove(router, "X");
  router.routes->insert("X", BrokerRoute{x.trade_ring, x.latest_quote, x.trade_tape, x.order_book});
  on(be::Trade{"X", 100, 1, 10, true, std::nullopt, true});
  EXPECT_EQ(drain().size(), 1u);
}

TEST_F(RelayRouterTest, BooksAreStaleFromALostLinkUntilTheirNextSnapshot) {
  router.routes->insert("NB", BrokerRoute{x.trade_ring, x.latest_quote, nullptr, nullptr});
  on(be::DepthSnapshot{"X", {{100, 1}}, {{101, 2}}, 10, 1});
  EXPECT_FALSE(broker_depth_stale(router, "X"));
  on(be::Disconnected{"ws err: nothing received for 75 s"});
  EXPECT_TRUE(broker_depth_stale(router, "X"));
  EXPECT_FALSE(broker_depth_stale(router, "NB"));  // no book, nothing to show as old
  on(be::Connected{"u", "pro"});
  // A delta on the old base is not applied; it asks for the snapshot.
  on(be::DepthDelta{"X", {{100, 9}}, {}, 11, 11, 2});
  // The delta's id 11 follows the held 10 without a gap and is still refused, because a book that
  // lived through a lost link needs a snapshot first.
  EXPECT_TRUE(broker_depth_stale(router, "X"));
  EXPECT_EQ(book().bids, (std::vector<market::BookLevel>{{100, 1}}));
  on(be::DepthSnapshot{"X", {{100, 3}}, {}, 30, 3});
  EXPECT_FALSE(broker_depth_stale(router, "X"));
  // The book is on the new base of 30, so deltas are applied again from 31 on.
  on(be::DepthDelta{"X", {{100, 4}}, {}, 31, 31, 4});
  EXPECT_EQ(book().bids, (std::vector<market::BookLevel>{{100, 4}}));
}

TEST_F(RelayRouterTest, ConnectedRefreshesRoutedStreamsOnce) {
  router.routes->insert("BARE", BrokerRoute{x.trade_ring, x.latest_quote, nullptr, nullptr});
  router.routes->insert("T", BrokerRoute{x.trade_ring, x.latest_quote, x.trade_tape, nullptr});
  on(be::Connected{"u", "pro"});
  on(be::Connected{"u", "pro"});
  // The two connections left a single pending refresh, which the first call takes; the second
  // finds nothing to do.
  EXPECT_TRUE(broker_refresh_after_connected(router, client));
  EXPECT_FALSE(broker_refresh_after_connected(router, client));
  auto keys = refreshes();
  EXPECT_EQ(keys.size(), 3u);  // X trade + depth, T trade; BARE nothing
  EXPECT_NE(std::find(keys.begin(), keys.end(), BrokerStreamKey::trade("T")), keys.end());
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](auto& k) { return k.symbol == "BARE"; }), 0);

  auto routed = broker_routed_symbols(router);
  // X, BARE and T all count as routed, though BARE has no stream to refresh.
  EXPECT_EQ(routed.size(), 3u);
  EXPECT_TRUE(broker_routed_contains(router, "T"));
  broker_route_remove(router, "T");
  EXPECT_FALSE(broker_routed_contains(router, "T"));
}

TEST(RelayInstrument, TheFormTheHistoryIsAskedIn) {
  // A bare coin gets USDT, lower case is raised and the BINANCE prefix is dropped. The perp suffix
  // turns into the futures prefix, other venue prefixes stay, and a stock or currency pair is left
  // as it is.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"BTC", "BTCUSDT"},
      {"BTCUSDT", "BTCUSDT"},
      {"btcusdt", "BTCUSDT"},
      {"BINANCE:ETHUSDT", "ETHUSDT"},
      {"btcusdt.perp", "BINANCE-FUTURES:BTCUSDT"},
      {"BINANCE-FUTURES:ETHUSDT", "BINANCE-FUTURES:ETHUSDT"},
      {"OKX-SWAP:BTC-USDT", "OKX-SWAP:BTC-USDT"},
      {"AGG-PERP:BTCUSDT", "AGG-PERP:BTCUSDT"},
      {"AAPL", "AAPL"},
      {"EUR/JPY", "EUR/JPY"},
  };
  for (auto [symbol, want] : cases) EXPECT_EQ(broker_instrument(symbol), want) << symbol;
}

// A chart of "BTC" is routed under its own name and fed by the relay's "BTCUSDT" frames.
TEST_F(RelayRouterTest, FramesOfAnInstrumentReachEverySymbolItFeeds) {
  // A second set of cells, so that what reaches the BTC chart can be told from what reaches x.
  feed::LiveTargets bare = feed::live_targets_new();
  broker_route_insert(router, "BTC", BrokerRoute{bare.trade_ring, bare.latest_quote, bare.trade_tape, bare.order_book});
  broker_route_insert(router, "BTCUSDT", BrokerRoute{x.trade_ring, x.latest_quote, nullptr, nullptr});
  on(be::Trade{"BTCUSDT", 42000, 1, 10, true, std::nullopt});
  EXPECT_EQ(market::trade_ring_len(*bare.trade_ring), 1u);
  EXPECT_EQ(drain().size(), 1u);  // the route of the instrument's own text too
  EXPECT_EQ(bare.trade_tape->get().trades.size(), 1u);
  // The lookup goes by instrument, so a route called BTC, which stands for BTCUSDT, gets no frame
  // that is itself named BTC.
  on(be::Trade{"BTC", 30, 1, 11, true, std::nullopt});  // another instrument: routed nowhere
  // Nothing drains this ring, so its length is the total so far.
  EXPECT_EQ(market::trade_ring_len(*bare.trade_ring), 1u);

  on(be::DepthUnavailable{"BTCUSDT", "plan", "upgrade", 5});
  // The note is filed under the routed name, so a chart finds it by its own symbol and not by the
  // instrument's.
  EXPECT_TRUE(router.depth_unavailable->contains("BTC"));
  on(be::DepthSnapshot{"BTCUSDT", {{41999, 1}}, {{42001, 1}}, 7, 1});
  EXPECT_FALSE(router.depth_unavailable->contains("BTC"));
  EXPECT_EQ(bare.order_book->get().last_update_id, 7u);

  on(be::Connected{"u", "pro"});
  EXPECT_TRUE(broker_refresh_after_connected(router, client));
  // Refreshes have to name the instrument, BTCUSDT, since that is the name the frames come under.
  for (const auto& k : refreshes()) EXPECT_NE(k.symbol, "BTC");

  broker_route_remove(router, "BTC");
  // The BTCUSDT route is still there, but it is found by its own name and needs no entry in this
  // map.
  EXPECT_FALSE(router.instruments->contains("BTCUSDT"));
  on(be::Trade{"BTCUSDT", 42000, 1, 12, true, std::nullopt});
  EXPECT_EQ(market::trade_ring_len(*bare.trade_ring), 1u);
  // The remaining route still gets the frame after its neighbour is gone.
  EXPECT_EQ(drain().size(), 1u);
}

TEST_F(RelayRouterTest, AReconnectAfterALostLinkAsksForTheHistoryAgain) {
  on(be::Connected{"u", "pro"});
  EXPECT_FALSE(broker_take_history_refill(router));  // the first connection misses nothing
  on(be::Disconnected{"ws err: nothing received for 15 s"});
  EXPECT_FALSE(broker_take_history_refill(router));  // not before the relay is back
  on(be::Connected{"u", "pro"});
  EXPECT_TRUE(broker_take_history_refill(router));
  // Taking the refill clears it, so one lost link leads to one reload of the history.
  EXPECT_FALSE(broker_take_history_refill(router));
}

TEST_F(RelayRouterTest, ALostLinkLeavesAGapFromTheNewestTradeToTheReconnection) {
  on(be::Connected{"u", "pro"});
  on(be::Trade{"X", 1.0, 1.0, 5000, true});
  on(be::Disconnected{"ws err: nothing received for 15 s"});
  on(be::Trade{"X", 1.0, 1.0, 9000, true});  // the earliest loss counts
  on(be::Disconnected{"connect: refused"});
  // The gap starts at 5000, the newest trade when the link was first lost. The trade at 9000 and
  // the second loss do not move it. The end is the time passed in, and taking the gaps clears
  // them.
  EXPECT_EQ(broker_take_tape_gaps(router, 20000), (std::vector<TapeGap>{{"X", 5000, 20000}}));
  EXPECT_TRUE(broker_take_tape_gaps(router, 20000).empty());
}

// A gap's trades go into the tape in time order; those it holds (as often as it holds them) and
// those outside the gap are not added, and a full tape drops its oldest with their volume.
TEST(TapeFillGap, AddsWhatTheTapeLacksInTimeOrder) {
  // Pushes in the order given, so callers must list the oldest trade first; the tape itself keeps
  // the newest at the front.
  auto tape_of = [](std::initializer_list<market::Trade> oldest_first) {
    feed::TradeTape tape;
    std::uint64_t id = 1000;
    for (const auto& t : oldest_first)
      feed::trade_tape_push(
          tape, feed::TapeTrade{t.time, id++, t.price, t.size, std::nullopt, t.side == market::kTradeSideBuy});
    return tape;
  };
  // Walks the tape backwards to give the times from oldest to newest, the order the expected lists
  // are written in.
  auto times = [](const feed::TradeTape& tape) {
    std::vector<std::int64_t> out;
    for (auto it = tape.trades.rbegin(); it != tape.trades.rend(); ++it) out.push_back(it->time_ms);
    return out;
  };
  constexpr auto buy = market::kTradeSideBuy, sell = market::kTradeSideSell;
  std::atomic<std::uint64_t> seq{1};
  feed::TradeTape tape = tape_of({{10, 1, 1, buy}, {20, 2, 1, sell}, {20, 2, 1, sell}, {50, 5, 2, buy}});
  const std::vector<market::Trade> fetched{{10, 1, 1, buy}, {20, 2, 1, sell}, {20, 2, 1, sell},    {20, 2, 1, sell},
                                           {25, 3, 4, buy}, {30, 4, 8, sell}, {40, 4.5f, 16, buy}, {45, 9, 32, buy}};
  // Both ends of the gap count. The trades at 10 and 45 lie outside it. Of three equal trades at
  // 20 the tape holds two, so one is added, and with 25, 30 and 40 that makes four.
  EXPECT_EQ(tape_fill_gap(tape, TapeGap{"X", 20, 40}, fetched, seq), 4u);
  EXPECT_EQ(times(tape), (std::vector<std::int64_t>{10, 20, 20, 20, 25, 30, 40, 50}));
  // The sizes are mostly powers of two, so the sum shows which trades got in: 32 from the trade at
  // 45 would stand out. Here 1 and 2 were held, and 4 and 16 are new.
  EXPECT_EQ(tape.buy_volume, 1 + 2 + 4 + 16);
  EXPECT_EQ(tape.sell_volume, 1 + 1 + 1 + 8);
  EXPECT_EQ(tape_fill_gap(tape, TapeGap{"X", 20, 40}, fetched, seq), 0u);  // a second fill adds nothing

  feed::TradeTape full;
  // Fills the tape to its capacity with buys of size 1 at the times 100, 101, 102 and so on, so
  // each dropped trade takes exactly 1 off the buy volume.
  for (std::size_t k = 0; k < feed::trade_tape_capacity; ++k)
    feed::trade_tape_push(full, feed::TapeTrade{static_cast<std::int64_t>(100 + k), k, 1, 1, std::nullopt, true});
  const std::vector<market::Trade> two{{150, 7, 3, sell}, {151, 7, 3, sell}};
  // The tape already has trades at 150 and 151, but with another price, size and side, so both
  // fetched ones are new.
  EXPECT_EQ(tape_fill_gap(full, TapeGap{"X", 150, 151}, two, seq), 2u);
  EXPECT_EQ(full.trades.size(), feed::trade_tape_capacity);
  // Two additions push out the trades at 100 and 101, which leaves 102 as the oldest.
  EXPECT_EQ(full.trades.back().time_ms, 102);
  EXPECT_EQ(full.buy_volume, static_cast<float>(feed::trade_tape_capacity - 2));
  // Two sells of size 3 were added, and the dropped trades were all buys.
  EXPECT_EQ(full.sell_volume, 6.0f);
}

}  // namespace
}  // namespace korvane::relay
