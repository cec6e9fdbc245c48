/*
 * Covers the live feed from its small building blocks up to a running symbol. The first tests
 * drive the ticker, trade and volume helpers directly with hand-made input. The later ones run the
 * feed against a fake REST server and a scripted socket: history and quotes come over REST,
 * streamed prices become trades in a ring, and the shared targets carry results to the caller.
 * Dropping those targets is what ends the symbol's tasks.
 */
#include "korvane-core/feed/twelvedata/vendor_feed.h"
#include "korvane-core/net/task_census.h"
#include "korvane-core/tests/twelvedata/vendor_test_util.h"
#include "testing/wait.h"
#include "testing/ws_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane::twelvedata::test {
namespace {

using namespace std::chrono_literals;
using korvane::testing::FakeVendorRest;

Quote quote_with(std::optional<double> close, std::optional<double> prev, std::optional<double> pct) {
  Quote q;
  q.symbol = "X";
  q.close = close;
  q.previous_close = prev;
  q.percent_change = pct;
  return q;
}

TEST(VendorFeedTicker, FromQuote) {
  // The change is worked out from the closes when both are usable: (101 - 100) / 100 is 1 percent.
  // A previous close of 0 cannot be a divisor, so the quote's own 2.5 is used, and with neither
  // the result is 0.
  EXPECT_DOUBLE_EQ(ticker_from_quote("X", quote_with(101, 100, std::nullopt)).price_change_percent, 1.0);
  EXPECT_DOUBLE_EQ(ticker_from_quote("X", quote_with(101, 0, 2.5)).price_change_percent, 2.5);
  EXPECT_DOUBLE_EQ(ticker_from_quote("X", quote_with(std::nullopt, std::nullopt, std::nullopt)).price_change_percent,
                   0);

  Quote q = quote_with(100, 99, 1);
  q.high = 105;
  q.low = 99;
  auto day = ticker_from_quote("$SPX", q);
  EXPECT_EQ(day.symbol, "$SPX");
  EXPECT_EQ(day.high_price, 105);
  EXPECT_EQ(day.low_price, 99);
  // Once a 52-week range is present it replaces the day's range, so 105 and 99 give way to 150 and
  // 90.
  q.fifty_two_week = FiftyTwoWeek{};
  q.fifty_two_week->high = 150;
  q.fifty_two_week->low = 90;
  auto year = ticker_from_quote("X", q);
  EXPECT_EQ(year.high_price, 150);
  EXPECT_EQ(year.low_price, 90);
}

TEST(VendorFeedTicker, PolledPriceYieldsOnlyToNewerTicks) {
  auto slot = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
  feed::Ticker24h t{"X", 100, 0, 0, 0, 0};
  // The last two arguments are the quote's time and the time of the newest tick to respect; 0
  // means no tick stands in the way.
  apply_polled_ticker(slot, t, 1000, 0);
  EXPECT_EQ(slot->get()->last_price, 100);
  slot->write([](auto& t) { t->last_price = 100.5; });  // a streamed tick at 2000
  apply_polled_ticker(slot, t, 1500, 2000);
  EXPECT_EQ(slot->get()->last_price, 100.5) << "an older quote keeps the streamed price";
  t.last_price = 101;
  apply_polled_ticker(slot, t, 3000, 2000);
  EXPECT_EQ(slot->get()->last_price, 101) << "without newer ticks the quote moves the price";

  // A stream that went quiet after its last tick: the next poll's quote wins despite its older stamp.
  LiveSymbolState state;
  state.last_tick_ms = 2000;
  // Asking for the guard changes the state: the first call after a tick returns its time, 2000.
  // The call below sees no newer tick and returns a guard that lets the quote stamped 1500
  // through. A tick at 2500 arms it again, so call this once per poll.
  EXPECT_EQ(state.tick_guard_for_poll(), 2000);
  slot->write([](auto& t) { t->last_price = 100.5; });
  apply_polled_ticker(slot, t, 1500, state.tick_guard_for_poll());
  EXPECT_EQ(slot->get()->last_price, 101);
  state.last_tick_ms = 2500;
  EXPECT_EQ(state.tick_guard_for_poll(), 2500);
}

TEST(VendorFeedTicker, SyntheticTrades) {
  auto ring = market::trade_ring_new();
  auto tape = feed::make_locked<feed::TradeTape>(feed::trade_tape_new());
  auto ticker = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
  ticker->set(feed::Ticker24h{"$SPX", 0, 0, 0, 0, 0});
  // Both spellings are given because ticks may carry either one, as the first two steps show.
  PriceForwardState st{"$SPX", "SPX"};
  struct Step {
    const char* symbol;
    double price, volume;
    bool taken;
    float size;
    std::uint8_t side;
    // Trade size is the growth of the day volume: 5000 to 5200 gives 200. The first tick has
    // nothing to compare with and a falling volume gives 0. A lower price marks a sell, an
    // unchanged one a buy. The tape grows only when the price changes, so four accepted ticks
    // leave two entries.
    std::size_t tape_len;
  } steps[] = {
      {"SPX", 10, 5000, true, 0, market::kTradeSideBuy, 1},
      {"$SPX", 10, 5200, true, 200, market::kTradeSideBuy, 1},
      {"SPX", 9.99, 5300, true, 100, market::kTradeSideSell, 2},
      {"SPX", 9.99, 3000, true, 0, market::kTradeSideBuy, 2},
      {"AAPL", 11, 9000, false, 0, 0, 2},
      {"SPX", 0, 9000, false, 0, 0, 2},
  };
  std::int64_t ts = 1000;
  for (const auto& s : steps) {
    PriceTick tick{s.symbol, s.price, s.volume, ts++};
    ASSERT_EQ(forward_price_tick(st, tick, *ring, *tape, *ticker), s.taken) << s.symbol << " " << s.price;
    EXPECT_EQ(tape->get().trades.size(), s.tape_len);
    // A refused tick puts nothing in the ring, so there is nothing to pop.
    if (!s.taken) continue;
    market::Trade tr;
    ASSERT_TRUE(market::trade_ring_try_pop(*ring, tr));
    EXPECT_EQ(tr.size, s.size) << s.price << " " << s.volume;
    EXPECT_EQ(tr.side, s.side) << s.price;
  }
  // Neither the drop to 3000 nor the refused ticks at 9000 moved the stored volume.
  EXPECT_EQ(st.last_day_volume, 5300);
  EXPECT_EQ(tape->get().trades.back().size, 1.0f) << "the first tape entry has size 1";
  // The newest tape entry is at the front; the later tick of size 0 left its 100 unchanged.
  EXPECT_EQ(tape->get().trades.front().size, 100.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(ticker->get()->last_price), 9.99f);
}

TEST(VendorFeedTicker, VolumeRefreshOnlyRaises) {
  market::CandleSeries s;
  for (std::int64_t t : {60000, 120000, 180000}) market::candle_series_push(s, {t, 1, 1, 1, 1, 10});
  // NaN stands for an unknown volume, which any comparison with a fresh figure would treat as
  // false.
  s.volume[0] = std::nanf("");
  market::CandleSeries fresh;
  for (auto [t, v] :
       std::vector<std::pair<std::int64_t, float>>{{60000, 5}, {120000, 4}, {180000, 50}, {150000, 99}, {240000, 99}})
    market::candle_series_push(fresh, {t, 1, 1, 1, 1, v});
  fresh.volume[1] = 0;
  // Bars are matched by time. NaN becomes 5, the fresh 0 does not lower the 10, and 50 replaces
  // 10. The times 150000 and 240000 have no bar in the series, so they add nothing.
  merge_refreshed_volumes(s, fresh);
  EXPECT_EQ(s.volume, (std::vector<float>{5, 10, 50}));
}

// An empty subclass gives these tests their own suite name while keeping the shared set-up.
class VendorFeedTest : public VendorTest {};

TEST_F(VendorFeedTest, IdentityHistoryAndTicker) {
  TwelvedataFeed f("test-key", make_client());
  EXPECT_EQ(f.id(), "twelvedata");
  EXPECT_EQ(f.display_name(), "Twelvedata");
  EXPECT_EQ(f.capabilities(), (feed::FeedCapabilities{1, 0, 1, 0, 0, 1, 1, 0}));
  fake.set_time_series("AAPL", R"({"meta":{"symbol":"AAPL","interval":"1day"},"values":[
      {"datetime":"2024-01-05","open":"1","high":"2","low":"0.5","close":"1.5","volume":"10"}]})");
  auto a = run(f.fetch_candles("AAPL", market::TimeframeKind::D1, 10, std::nullopt));
  // Both ways of fetching must give the same bars.
  auto b = run(f.fetch_candles_via("AAPL", market::TimeframeKind::D1, 10, std::nullopt, true));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->time, b->time);
  EXPECT_EQ(a->close, (std::vector<float>{1.5f}));

  fake.set_quote("AAPL", FakeVendorRest::quote_json("AAPL", 101, 100, true));
  auto t = run(f.fetch_ticker("AAPL"));
  ASSERT_TRUE(t) << t.error();
  EXPECT_DOUBLE_EQ(t->price_change_percent, 1.0);
  EXPECT_EQ(run(f.fetch_ticker("NOPE")).error(), "twelvedata api error 404: symbol NOPE not found");
}

TEST_F(VendorFeedTest, LiveSymbolStreamsAndStopsWhenDropped) {
  korvane::testing::TestWsServer ws;
  // The server waits for a message from the client before sending prices, so the feed has to speak
  // first.
  std::vector<korvane::testing::WsAction> script{korvane::testing::WsAction::receive()};
  for (int i = 0; i < 3; ++i)
    script.push_back(korvane::testing::WsAction::send_text(
        korvane::testing::vendor_price_event("AAPL", 190 + i, 1000 + 100 * i, 1700000000 + i)));
  // Holds the connection quiet after the third price, so the script does not end while the test is
  // still checking.
  script.push_back(korvane::testing::WsAction::silence(10s));
  ws.script(script);
  set_twelvedata_hosts({fake.base_url(), ws.url("")});
  fake.set_quote("AAPL", FakeVendorRest::quote_json("AAPL", 185, 180, false));
  fake.set_time_series("AAPL", R"({"meta":{"symbol":"AAPL","interval":"1min"},"values":[
      {"datetime":"2024-01-05 15:59:00","open":"184","high":"186","low":"183","close":"185","volume":"700"}]})");

  PriceSocketTiming timing;
  timing.heartbeat = 50ms;
  TwelvedataFeed f("test-key", make_client(), timing);
  auto history = run(f.fetch_candles("AAPL", market::TimeframeKind::M1, 100, std::nullopt));
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(history->close, (std::vector<float>{185.0f}));
  auto targets = feed::live_targets_new();
  // These copies let the test read results after the targets are handed over, but they also keep
  // the targets alive and must be released below.
  auto ring = targets.trade_ring;
  auto ticker = targets.latest_quote;
  f.spawn_live("AAPL", targets, rt);

  std::vector<market::Trade> trades;
  korvane::testing::wait_until([&] {
    market::Trade tr;
    while (market::trade_ring_try_pop(*ring, tr)) trades.push_back(tr);
    return trades.size() >= 3;
  });
  // Must stop the test on failure, because the next lines index the third trade.
  ASSERT_EQ(trades.size(), 3u);
  EXPECT_EQ(trades[2].price, 192.0f);
  // The vendor sends seconds and the trade holds milliseconds: 1700000002 becomes 1700000002000.
  EXPECT_EQ(trades[2].time, 1700000002000);
  ASSERT_TRUE(korvane::testing::wait_until([&] { return ticker->get().has_value(); }));
  EXPECT_GE(fake.server().count("/quote"), 1u);

  // The application drops the symbol: polls and the socket stop.
  targets = {};
  // Clearing targets alone is not enough, since these two handles still own the ring and the
  // ticker.
  ring.reset();
  ticker.reset();
  // Every task of the symbol ends: no poller and no connection is left to reach the vendor.
  ASSERT_TRUE(korvane::testing::wait_until([&] {
    // Tasks end some time after the drop, so the sum over the four task names is polled until it
    // reaches 0.
    return net::running_tasks(rt, "td quote poll") + net::running_tasks(rt, "td volume refresh") +
               net::running_tasks(rt, "td price forward") + net::running_tasks(rt, "td subscribe") ==
           0;
  }));
}

TEST_F(VendorFeedTest, NoKeyMeansNoSocket) {
  korvane::testing::TestWsServer ws;
  set_twelvedata_hosts({fake.base_url(), ws.url("")});
  fake.set_quote("EUR/USD", FakeVendorRest::quote_json("EUR/USD", 1.1, 1.0, true));
  // Only the feed's key is empty; quotes go through the client, so polling still works.
  TwelvedataFeed f("", make_client());
  auto targets = feed::live_targets_new();
  f.spawn_live("EUR/USD", targets, rt);
  EXPECT_EQ(net::running_tasks(rt, "td price forward"), 0u) << "no key, no socket";
  EXPECT_EQ(net::running_tasks(rt, "td volume refresh"), 0u) << "forex gets no volume refresh";
  // Waiting for the quote first gives the feed time to act, which makes the zero counts below
  // meaningful.
  ASSERT_TRUE(korvane::testing::wait_until([&] { return targets.latest_quote->get().has_value(); }));
  EXPECT_EQ(ws.connections(), 0u);
  EXPECT_EQ(fake.server().count("/time_series"), 0u);
  ASSERT_TRUE(targets.latest_quote->get());
  EXPECT_NEAR(targets.latest_quote->get()->last_price, 1.1, 1e-12);
}

}  // namespace
}  // namespace korvane::twelvedata::test
