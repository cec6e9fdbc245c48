/*
 * Follows instruments from a venue's listing to search results: venue symbols become catalog
 * entries, a build step filters and sorts them, and searches then walk or rank the list. The first
 * tests call these steps directly on small hand-made lists. The later ones run the fetch task
 * against fake servers or a stub, and check the store it fills, whose entries and in-flight flag
 * are shared with whoever asks for the list. The last test goes one step further and follows a
 * listed price step into a routed order book.
 */
#include "korvane-core/feed/instrument_catalog.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/okx_rest.h"
#include "korvane-core/feed/relay/broker_router.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/market/order_book.h"
#include "korvane-core/tests/feed/venue_fixture.h"
#include "testing/fake_binance.h"
#include "testing/wait.h"

using namespace korvane;
using namespace korvane::feed;
using korvane::market::VenueSymbol;
using korvane::testing::Reply;
using namespace std::chrono_literals;

namespace {

VenueSymbol spot(std::string pair, std::string base, std::string quote) { return {pair, base, quote, false}; }
VenueSymbol perp(std::string pair, std::string base, std::string quote) { return {pair, base, quote, true}; }

// Keeps the order of the entries, so comparing its result checks sorting as well as filtering.
std::vector<std::string> symbols_of(const std::vector<CatalogEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.symbol);
  return out;
}

}  // namespace

TEST(InstrumentCatalog, QuoteRankAndEntryForms) {
  // Ranks start at 0 and ignore case. Since 0 is a real rank, an unranked quote such as USD has to
  // come back as an empty optional rather than as a number.
  EXPECT_EQ(quote_asset_rank("USDT"), 0);
  EXPECT_EQ(quote_asset_rank("usdc"), 1);
  EXPECT_EQ(quote_asset_rank("Eth"), 5);
  EXPECT_FALSE(quote_asset_rank("USD"));

  const CatalogEntry s = okx_catalog_entry(spot("BTC-USDT", "BTC", "USDT"));
  EXPECT_EQ(s.symbol, "OKX:BTC-USDT");
  EXPECT_EQ(s.name, "BTC / USDT");
  EXPECT_EQ(s.venue, "OKX Spot");
  EXPECT_EQ(s.feed, "okx");
  EXPECT_EQ(s.perpetual, false);
  // The perpetual flag alone moves a pair to the other prefix and venue name. The entry's name is
  // then just "Perpetual", so the pair can only be read from the symbol.
  const CatalogEntry p = binance_catalog_entry(perp("ETHUSDT", "ETH", "USDT"));
  EXPECT_EQ(p.symbol, "BINANCE-FUTURES:ETHUSDT");
  EXPECT_EQ(p.name, "Perpetual");
  EXPECT_EQ(p.venue, "Binance Futures");
  EXPECT_EQ(bybit_catalog_entry(perp("BTCUSDT", "BTC", "USDT")).symbol, "BYBIT-LINEAR:BTCUSDT");
}

TEST(InstrumentCatalog, BuildFiltersSortsAndKeepsOneBinanceSpotPairPerBase) {
  // OKX: only ranked quotes (USD has none, a lower-case quote ranks like its upper-case form).
  auto okx = build_venue_catalog(CatalogVenue::Okx, {spot("BTC-USD", "BTC", "USD"), spot("BTC-USDT", "BTC", "usdt")},
                                 {perp("BTC-USDT-SWAP", "BTC", "USDT")});
  EXPECT_EQ(symbols_of(okx), (std::vector<std::string>{"OKX:BTC-USDT", "OKX-SWAP:BTC-USDT-SWAP"}));

  // Three ETH spot pairs compete for one place and ETHUSDT wins with rank 0, though it is listed
  // last. Perpetuals are not thinned out, only sorted by quote rank: USDT (0) comes before USDC
  // (1), the reverse of the input.
  auto bin = build_venue_catalog(
      CatalogVenue::Binance,
      {spot("ETHUSDC", "ETH", "USDC"), spot("ETHBTC", "ETH", "BTC"), spot("ETHUSDT", "ETH", "USDT")},
      {perp("ETHUSDC", "ETH", "USDC"), perp("ETHUSDT", "ETH", "USDT")});
  EXPECT_EQ(symbols_of(bin),
            (std::vector<std::string>{"BINANCE:ETHUSDT", "BINANCE-FUTURES:ETHUSDT", "BINANCE-FUTURES:ETHUSDC"}));
  // Without a USDT pair the next best rank is taken: USDC beats BTC, again against the input
  // order.
  auto no_usdt =
      build_venue_catalog(CatalogVenue::Binance, {spot("ETHBTC", "ETH", "BTC"), spot("ETHUSDC", "ETH", "USDC")}, {});
  EXPECT_EQ(symbols_of(no_usdt), (std::vector<std::string>{"BINANCE:ETHUSDC"}));
  // BitMEX and Bitfinex keep every quote.
  auto bitmex = build_venue_catalog(CatalogVenue::Bitmex, {}, {perp("XBTUSD", "XBT", "USD")});
  EXPECT_EQ(symbols_of(bitmex), (std::vector<std::string>{"BITMEX-PERP:XBTUSD"}));
}

TEST(InstrumentCatalog, SearchWalksAreBoundedAndCaseSensitiveInTheQuery) {
  std::vector<CatalogEntry> list{binance_catalog_entry(spot("BTCUSDT", "BTC", "USDT")),
                                 okx_catalog_entry(spot("ETH-USDT", "ETH", "USDT")),
                                 CatalogEntry{"XBT", "wrapped btc", "", {}, {}, {}, "OTHER", {}}};
  // The search is a cursor made of a start position, the query and the number of results still
  // allowed. Each call moves it on, so one object must be reused to walk the list.
  CatalogSearch q{0, "BTC", 5};
  EXPECT_EQ(catalog_search_next(q, list)->symbol, "BINANCE:BTCUSDT");
  // ETH-USDT is skipped, and XBT matches through its name "wrapped btc". Entry text is therefore
  // compared in upper case.
  EXPECT_EQ(catalog_search_next(q, list)->symbol, "XBT");
  // Here the list has run out; the allowance of 5 has not been used up.
  EXPECT_FALSE(catalog_search_next(q, list));
  // The query is not folded, so "btc" misses even the name that is written in lower case. A caller
  // has to pass upper case.
  CatalogSearch lower{0, "btc", 5};
  EXPECT_FALSE(catalog_search_next(lower, list));
  CatalogSearch all{0, "", 2};
  EXPECT_TRUE(catalog_search_next(all, list));
  EXPECT_TRUE(catalog_search_next(all, list));
  EXPECT_FALSE(catalog_search_next(all, list)) << "the count is spent";

  AggInstrumentSearch agg{market::agg_instrument_catalog(), 0, "BTC", 100};
  auto first = next_matching_agg_instrument(agg);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->symbol.starts_with("AGG:") || first->symbol.starts_with("AGG-PERP:"));
  EXPECT_EQ(first->feed, "agg");
}

TEST(InstrumentCatalog, RankingPutsTheNamedInstrumentFirst) {
  std::vector<CatalogEntry> list{
      CatalogEntry{"WBTC", "Wrapped Bitcoin", "", {}, {}, {}, "OTHER", {}},
      binance_catalog_entry(perp("BTCUSDT", "BTC", "USDT")),
      okx_catalog_entry(spot("BTC-USDT", "BTC", "USDT")),
      binance_catalog_entry(spot("BTCUSDT", "BTC", "USDT")),
      binance_catalog_entry(spot("ETHBTC", "ETH", "BTC")),
      CatalogEntry{"AAPL", "Apple Inc", "", {}, {}, {}, "STOCK", {}},
  };
  // Ranking returns positions in the index's own entries, so results must be looked up there.
  const CatalogIndex ix = build_catalog_index(list);
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  // Queries are trimmed and ignore case. For " btc " the three instruments with base BTC lead in
  // their list order, WBTC follows although it is first in the list, and ETHBTC, where BTC is only
  // the quote, is last. "apple" finds AAPL by its name.
  const std::vector<Case> cases{
      {"btcusdt", {"BINANCE-FUTURES:BTCUSDT", "BINANCE:BTCUSDT"}},
      {" btc ", {"BINANCE-FUTURES:BTCUSDT", "OKX:BTC-USDT", "BINANCE:BTCUSDT", "WBTC", "BINANCE:ETHBTC"}},
      {"apple", {"AAPL"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (std::size_t i : rank_catalog_matches(ix, c.query, 100)) got.push_back(ix.entries[i].symbol);
    EXPECT_EQ(got, c.expected) << c.query;
  }
  // An empty query matches without any text to compare, so only the limit cuts the six entries
  // down to 3.
  EXPECT_EQ(rank_catalog_matches(ix, "", 3).size(), 3u);
  EXPECT_EQ(rank_catalog_matches(ix, "btc", 2).size(), 2u);
  // The venue prefix is dropped up to the colon; a symbol without one is returned unchanged.
  EXPECT_EQ(venue_native_symbol("OKX-SWAP:BTC-USDT-SWAP"), "BTC-USDT-SWAP");
  EXPECT_EQ(venue_native_symbol("BTCUSDT"), "BTCUSDT");
  EXPECT_EQ(venue_native_symbol("AAPL"), "AAPL");
}

namespace {

using Okx = venue_test::VenueFixture<korvane::testing::FakeOkxRest>;

}  // namespace

TEST_F(Okx, InstrumentTaskFillsTheStoreAndKeepsItWhenBothFetchesFail) {
  fake.set("/api/v5/public/instruments", Reply::json(R"({"code":"0","data":[
      {"instId":"BTC-USDT-SWAP","ctValCcy":"BTC","settleCcy":"USDT","baseCcy":"BTC","quoteCcy":"USDT"},
      {"instId":"ETH-USD-SWAP","ctValCcy":"ETH","settleCcy":"USD","baseCcy":"ETH","quoteCcy":"USD"}]})"));
  auto store = std::make_shared<VenueCatalogStore>();
  // Set by hand because the test runs the task directly. The task has to clear it after success
  // and after failure, or the store would look busy forever.
  store->fetch_in_flight = true;
  ASSERT_TRUE(
      net::block_on(rt, venue_instruments_task(CatalogVenue::Okx, store, default_instrument_fetch(CatalogVenue::Okx))));
  EXPECT_FALSE(store->fetch_in_flight.load());
  // Spot and swap answer the same list here; the USD pair has no ranked quote.
  std::vector<std::string> got;
  for (const auto& e : store->entries) got.push_back(e.symbol);
  EXPECT_EQ(got, (std::vector<std::string>{"OKX:BTC-USDT-SWAP", "OKX-SWAP:BTC-USDT-SWAP"}));

  // An answer with a success code but no data array counts as a failed fetch, for spot and swap
  // alike. The task itself still completes, and the two entries from the first run must survive.
  fake.set("/api/v5/public/instruments", Reply::json(R"({"code":"0"})"));
  store->fetch_in_flight = true;
  ASSERT_TRUE(
      net::block_on(rt, venue_instruments_task(CatalogVenue::Okx, store, default_instrument_fetch(CatalogVenue::Okx))));
  EXPECT_EQ(store->entries.size(), 2u) << "a failed refresh leaves the old list";
  EXPECT_FALSE(store->fetch_in_flight.load());
}

// Windows ask for the lists every frame they are shown: a venue answering 404 is still asked
// once at a time and then once per back-off (5 s, 10 s, ... on the clock), and its failure
// is logged for the first failure only.
TEST_F(Okx, AFailingVenueIsAskedOncePerBackOff) {
  fake.set("/api/v5/public/instruments", Reply::json(R"({"code":"51001","msg":"Not Found"})", 404));
  auto clock = std::make_shared<kit::ManualClock>();
  // The spawn call below takes no store, so the test watches the one kept for this venue.
  auto store = venue_catalog_store(CatalogVenue::Okx);
  auto text = std::make_shared<std::ostringstream>();
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*text);
  sink->set_pattern("%l %v");
  auto log = kit::logger("korvane_app::windows::chart_window");
  log->sinks().push_back(sink);
  const auto level = log->level();
  log->set_level(spdlog::level::warn);
  // Asks n times without a pause, as n drawn frames would, then waits for any running fetch to end
  // so that the request count is stable.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) spawn_instruments_fetch(rt, CatalogVenue::Okx, nullptr, clock);
    return korvane::testing::wait_until([&] { return !store->fetch_in_flight.load(); });
  };
  auto asks = [&] { return fake.server().count("/api/v5/public/instruments"); };

  ASSERT_TRUE(frames(200));
  EXPECT_EQ(asks(), 2u);  // the spot and the swap list, once
  ASSERT_TRUE(frames(200));
  EXPECT_EQ(asks(), 2u);
  std::size_t want = 2;
  // Each round stops 1 ms short of the delay and expects no request, then crosses it and expects
  // one spot and one swap request. The total goes 2, 4, 6, 8; EXPECT_EQ evaluates its arguments
  // once, so the += in it is applied once per round.
  for (auto wait : {5000ms, 10000ms, 20000ms}) {
    clock->advance(wait - 1ms);
    ASSERT_TRUE(frames(50));
    EXPECT_EQ(asks(), want) << wait.count();
    clock->advance(1ms);
    ASSERT_TRUE(frames(50));
    EXPECT_EQ(asks(), want += 2) << wait.count();
  }
  // Doubling from 5 s would be far past 300 s after this many failures, so this checks the cap.
  EXPECT_EQ(catalog_retry_delay(12), 300000ms);  // minutes at most

  log->set_level(level);
  // The logger outlives this test while the sink writes to a local stream, so the sink has to be
  // taken out before that stream is destroyed.
  auto& sinks = log->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
  const std::string lines = text->str();
  const auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (auto at = lines.find(what); at != std::string::npos; at = lines.find(what, at + 1)) ++n;
    return n;
  };
  // Four rounds have failed by now, yet each list has logged one line.
  EXPECT_EQ(count("okx spot instruments fetch failed"), 1u) << lines;
  EXPECT_EQ(count("okx swap instruments fetch failed"), 1u) << lines;

  // A list that arrives ends the back-off and the asking.
  fake.set("/api/v5/public/instruments", Reply::json(R"({"code":"0","data":[
      {"instId":"BTC-USDT-SWAP","ctValCcy":"BTC","settleCcy":"USDT","baseCcy":"BTC","quoteCcy":"USDT"}]})"));
  // The delays so far were 5, 10 and 20 s, so the fourth is 40 s.
  clock->advance(40000ms);
  ASSERT_TRUE(frames(50));
  EXPECT_EQ(asks(), want + 2);
  EXPECT_FALSE(catalog_snapshot(CatalogVenue::Okx).empty());
  // Ten minutes is longer than the capped delay, so a retry still pending would show up as extra
  // requests.
  clock->advance(600000ms);
  ASSERT_TRUE(frames(50));
  EXPECT_EQ(asks(), want + 2);
}

TEST(InstrumentCatalogTask, OneFailedFetchStillFillsTheOther) {
  net::Runtime rt{1};
  auto store = std::make_shared<VenueCatalogStore>();
  // The lambda captures nothing, so its coroutine does not depend on the lambda object staying
  // alive. Spot fails and perpetual succeeds, which shows that the two results are handled
  // separately.
  InstrumentFetch fetch = [](bool is_perp) -> net::Task<std::expected<std::vector<VenueSymbol>, std::string>> {
    if (!is_perp) co_return std::unexpected(std::string("spot down"));
    co_return std::vector<VenueSymbol>{perp("tBTCF0:USTF0", "BTC", "UST")};
  };
  ASSERT_TRUE(net::block_on(rt, venue_instruments_task(CatalogVenue::Bitfinex, store, fetch)));
  ASSERT_EQ(store->entries.size(), 1u);
  EXPECT_EQ(store->entries[0].symbol, "BITFINEX-PERP:tBTCF0:USTF0");
}

TEST(InstrumentCatalogTask, ListedPriceStepsReachTheBooksOfTheirSymbols) {
  korvane::testing::FakeBinanceRest fake;
  fake.add_symbol("SOLUSDT", 100);
  fake.add_symbol("ETHBTC", 0.05);  // filtered from the catalog, but its step is still known
  fake.set_tick_size("SOLUSDT", "0.50000000");
  // A step that is not a number must leave the symbol without one.
  fake.set_tick_size("ETHBTC", "bad");
  // The hosts are global state: both point at the fake while the task runs and are reset right
  // after it.
  set_binance_hosts({fake.base_url(), fake.base_url()});
  net::Runtime rt{1};
  auto store = std::make_shared<VenueCatalogStore>();
  ASSERT_TRUE(net::block_on(
      rt, venue_instruments_task(CatalogVenue::Binance, store, default_instrument_fetch(CatalogVenue::Binance))));
  set_binance_hosts({});
  // One listed step is found under the plain symbol and under both prefixed forms.
  for (const char* form : {"SOLUSDT", "BINANCE:SOLUSDT", "BINANCE-FUTURES:SOLUSDT"})
    EXPECT_EQ(instrument_tick_size(form), 0.5) << form;
  EXPECT_EQ(instrument_tick_size("ETHBTC"), std::nullopt);
  // A step listed by Binance is not lent to another venue's symbol.
  EXPECT_EQ(instrument_tick_size("OKX:SOL-USDT"), std::nullopt);

  // A routed book takes the step with its snapshot: 100.5 alone would read as a 0.1 step.
  relay::BrokerRouter router;
  auto targets = live_targets_new();
  relay::broker_route_insert(
      router, "SOLUSDT",
      relay::BrokerRoute{targets.trade_ring, targets.latest_quote, targets.trade_tape, targets.order_book});
  relay::handle_broker_event(router,
                             relay::broker_event::DepthSnapshot{"SOLUSDT", {{100.5, 1}, {100, 2}}, {{101, 3}}, 7});
  const market::OrderBook book = targets.order_book->get();
  EXPECT_TRUE(book.bids.is_ladder());
  EXPECT_EQ(book.bids.tick(), 0.5);
  // The ask side holds a single price, 101, which cannot reveal a step of 0.5, so the value has to
  // come from the listing.
  EXPECT_EQ(book.asks.tick(), 0.5);
  EXPECT_EQ(order_book_top_levels(book, 5).bids, (std::vector<market::BookLevel>{{100.5, 1}, {100, 2}}));
}
