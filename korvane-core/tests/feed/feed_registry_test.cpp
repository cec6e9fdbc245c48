/*
 * Exercises the lock wrapper, the override parser, the registry that picks a feed for a symbol,
 * the operations the Feed base class provides, and the trade tape. A stub feed replaces the
 * exchanges, so routing is checked by comparing pointers and fetching by comparing candle times,
 * with no network. Overrides pass from an environment variable through the parser into the
 * registry while it is being built, so the variable must be set before that.
 */
#include "korvane-core/feed/feed.h"

#include "korvane-core/net/runtime.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace korvane::feed {
namespace {

// Candles depend on the arguments alone and the symbol "bad" fails, so both a success and an error
// can be sent through the base class.
class StubFeed final : public Feed {
 public:
  StubFeed(std::string_view id, int tag = 0) : id_(id), tag_(tag) {}
  std::string_view id() const override { return id_; }
  std::string_view display_name() const override { return "Stub"; }
  FeedCapabilities capabilities() const override { return exchange_capabilities; }
  FeedResult<market::CandleSeries> fetch_candles(std::string symbol, market::Timeframe, std::uint64_t limit,
                                                 std::optional<std::int64_t> end) const override {
    return candles(std::move(symbol), limit, end);
  }
  FeedResult<Ticker24h> fetch_ticker(std::string symbol) const override { return ticker(std::move(symbol)); }
  void spawn_live(std::string, LiveTargets, net::Runtime&) const override {}
  int tag() const { return tag_; }

 private:
  // Static with by-value parameters: the coroutine frame owns what it uses and holds no pointer to
  // the feed.
  static FeedResult<market::CandleSeries> candles(std::string symbol, std::uint64_t limit,
                                                  std::optional<std::int64_t> end) {
    if (symbol == "bad") co_return std::unexpected(std::string("no such symbol"));
    auto s = market::candle_series_with_capacity(limit);
    // A limit of 3 with end 50 gives 50, 51 and 52; without an end the count starts at 0.
    for (std::uint64_t i = 0; i < limit; ++i) market::candle_series_push(s, {end.value_or(0) + std::int64_t(i)});
    co_return s;
  }
  static FeedResult<Ticker24h> ticker(std::string symbol) { co_return Ticker24h{std::move(symbol)}; }
  std::string id_;
  int tag_;
};

TEST(Locked, ReadAndWriteTakeTheLockForOneCall) {
  auto quote = make_locked<std::optional<Ticker24h>, std::shared_mutex>();
  EXPECT_FALSE(quote->read([](const auto& q) { return q.has_value(); }));
  quote->set(Ticker24h{"X", 1.5, 0, 0, 0, 0});
  quote->write([](auto& q) { q->last_price = 2.5; });
  // Results leave by value: a reference into the guarded value cannot escape the lock.
  auto price = quote->read([](const auto& q) -> const double& { return q->last_price; });
  static_assert(std::is_same_v<decltype(price), double>);
  EXPECT_EQ(price, 2.5);
  EXPECT_EQ(quote->get()->symbol, "X");

  // Readers of a shared lock run side by side; a writer waits for them.
  std::atomic<int> inside{0};
  std::atomic<int> arrived{0};  // never goes down: the first to leave cannot strand the other
  std::atomic<int> most{0};
  auto reader = [&] {
    quote->read([&](const auto&) {
      ++inside;
      ++arrived;
      // Waits for the other reader to be inside too.
      korvane::testing::wait_until([&] { return arrived.load() >= 2; });
      int seen = inside.load();
      // The first reader to load the count does so before either has left, so it sees 2. It stores
      // that before decrementing, so a reader that sees only 1 finds 2 here and keeps it.
      most = std::max(most.load(), seen);
      --inside;
    });
  };
  std::thread a(reader), b(reader);
  a.join();
  b.join();
  EXPECT_EQ(most.load(), 2);

  auto tape = make_locked<TradeTape>(trade_tape_new());
  const auto n = tape->write([](TradeTape& t) {
    trade_tape_push(t, TapeTrade{1, 1, 2, 3, std::nullopt, true});
    return t.trades.size();
  });
  EXPECT_EQ(n, 1u);
}

TEST(FeedOverrides, ParsesPiecesAndSkipsTheRest) {
  auto t = parse_feed_overrides(" ethusdt : BINANCE ,, spy:td,x:okx,nocolon");
  // Symbols come out trimmed and upper-cased, feed names lower-cased with td expanded. The empty
  // piece, the one without a colon and the one naming okx are dropped without spoiling their
  // neighbours.
  EXPECT_EQ(t, (FeedOverrides{{"ETHUSDT", "binance"}, {"SPY", "twelvedata"}}));
  // A second colon spoils the piece, so a symbol that itself contains one cannot be overridden
  // here.
  EXPECT_TRUE(parse_feed_overrides("BTC:USDT:binance").empty());
  // Both spellings become the key AAPL, and the later piece wins.
  EXPECT_EQ(parse_feed_overrides("aapl:td,AAPL:binance"), (FeedOverrides{{"AAPL", "binance"}}));
  // An empty symbol is kept as a key, and upper-casing can lengthen the text: ß becomes SS.
  EXPECT_EQ(parse_feed_overrides(":td, straße:Twelvedata"),
            (FeedOverrides{{"", "twelvedata"}, {"STRASSE", "twelvedata"}}));
  // Unlike the symbol, the feed name may not be empty.
  EXPECT_TRUE(parse_feed_overrides("a:").empty());
}

TEST(FeedRegistry, RoutesByOverrideThenSymbolThenDefault) {
  ::setenv(kFeedOverridesEnv, "ethusdt:td", 1);
  // The variable is gone straight after this call, yet the override still routes ETHUSDT below, so
  // the registry keeps its own parsed table.
  auto reg = feed_registry_new("binance");
  ::unsetenv(kFeedOverridesEnv);
  auto binance = std::make_shared<StubFeed>("binance");
  auto okx = std::make_shared<StubFeed>("okx");
  feed_registry_register(reg, binance);
  feed_registry_register(reg, okx);
  EXPECT_EQ(feed_for_symbol(reg, "ETHUSDT"), binance);  // override to an absent feed falls through
  EXPECT_EQ(feed_for_symbol(reg, "OKX:BTC-USDT"), okx);

  auto vendor = std::make_shared<StubFeed>("twelvedata");
  feed_registry_register(reg, vendor);
  EXPECT_EQ(feed_for_symbol(reg, "ethusdt"), vendor);    // matched upper-cased
  EXPECT_EQ(feed_for_symbol(reg, " ethusdt"), binance);  // no trimming: the override is missed
  // No override names MSFT, and the default is binance, so the symbol itself leads to the vendor.
  EXPECT_EQ(feed_for_symbol(reg, "MSFT"), vendor);

  auto okx2 = std::make_shared<StubFeed>("okx", 2);
  feed_registry_register(reg, okx2);
  EXPECT_EQ(feed_for_symbol(reg, "OKX:BTC-USDT"), okx2);
  EXPECT_EQ(okx.use_count(), 1);  // the replaced feed was released
}

TEST(FeedRegistry, InvalidUtf8OverridesAreIgnored) {
  ::setenv(kFeedOverridesEnv, "AAPL:binance,\xff:td", 1);
  auto reg = feed_registry_new("binance");
  ::unsetenv(kFeedOverridesEnv);
  // One bad byte discards the whole variable, including the well-formed AAPL piece before it.
  EXPECT_TRUE(reg.overrides->get().empty());
}

TEST(FeedInterface, ProvidedOperations) {
  net::Runtime rt(1);
  StubFeed feed("stub");
  auto tape = make_locked<TradeTape>();
  // The stub does not override this call, so the base class version runs: it succeeds and adds no
  // trades.
  EXPECT_TRUE(net::block_on(rt, feed.load_recent_trades("X", tape))->has_value());
  EXPECT_TRUE(tape->get().trades.empty());
  for (bool option : {false, true}) {
    auto via = net::block_on(rt, feed.fetch_candles_via("S", market::TimeframeKind::M1, 3, 50, option));
    auto direct = net::block_on(rt, feed.fetch_candles("S", market::TimeframeKind::M1, 3, 50));
    // The outer check is for a result from block_on, the inner one for the feed's own success.
    ASSERT_TRUE(via && *via && direct && *direct);
    EXPECT_EQ((*via)->time, (*direct)->time);
  }
  EXPECT_EQ(net::block_on(rt, feed.fetch_candles_via("bad", market::TimeframeKind::M1, 3, 50, true))->error(),
            "no such symbol");
}

TEST(TradeTape, BoundedWithRunningSums) {
  auto tape = trade_tape_new();
  EXPECT_EQ(tape.size_scale, 1.0f);
  for (std::uint64_t i = 0; i < trade_tape_capacity; ++i)
    trade_tape_push(tape, TapeTrade{std::int64_t(i), i, 1.0f, i == 0 ? 4.0f : 1.0f, std::nullopt, i % 2 == 0});
  ASSERT_EQ(tape.trades.size(), trade_tape_capacity);
  const float buy = tape.buy_volume, sell = tape.sell_volume;
  // Even ids are buys: one of 4 and 4999 of 1 make 5003.
  EXPECT_FLOAT_EQ(buy, 5003.0f);
  // One push past capacity: the newest enters at the front, id 0 leaves from the back, and its
  // size comes off the buy sum.
  trade_tape_push(tape, TapeTrade{99999, 99999, 1.0f, 2.0f, market::Venue::Okx, false});
  EXPECT_EQ(tape.trades.size(), trade_tape_capacity);
  EXPECT_EQ(tape.trades.front().trade_id, 99999u);
  EXPECT_EQ(tape.trades.back().trade_id, 1u);
  EXPECT_FLOAT_EQ(tape.buy_volume, buy - 4.0f);  // the oldest (a buy of 4) dropped
  EXPECT_FLOAT_EQ(tape.sell_volume, sell + 2.0f);
}

}  // namespace
}  // namespace korvane::feed
