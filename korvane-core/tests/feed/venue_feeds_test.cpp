/*
 * Tests the four venue feeds at the level the rest of the program uses: identity, symbol parsing,
 * registry lookup, candles, tickers and live polling. Polling runs on the fixture's runtime and
 * passes its results through a shared quote cell and a trade ring, which the tests read after
 * waiting for enough requests or trades. Warnings are caught by a sink on the feeds' logger,
 * switched on for the lifetime of a LogCapture. The last test checks how raw error texts are
 * mapped to messages for the user.
 */
#include <spdlog/spdlog.h>
#include "korvane-core/feed/history_errors.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/tests/feed/venue_fixture.h"
#include "testing/wait.h"

#include <spdlog/sinks/base_sink.h>

#include <sstream>
#include <thread>

using namespace korvane;
using namespace korvane::feed;
using namespace korvane::feed::venue_test;
using korvane::market::TimeframeKind;
using korvane::testing::Reply;
using namespace std::chrono_literals;

namespace {

using VenueFeeds = VenueFixture<korvane::testing::FakeBybitRest>;

using korvane::testing::wait_until;

// Captures the venue feeds' warnings.
// One sink stays on the feeds' logger for the whole program: a poll still running on another
// thread may log while a test's capture ends, and taking a sink out of a logger while it logs
// is a race. A capture only points the sink at its own text.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Uses the mutex that base_sink holds while logging, so the target cannot change in the middle
  // of a write. Once attach(nullptr) returns, no thread is still writing to the old stream.
  void attach(std::ostringstream* out) {
    std::lock_guard lock(mutex_);
    out_ = out;
  }
  // A poll may still be appending to the stream, so the copy is made under the same lock that
  // guards writes.
  std::string read(const std::ostringstream& out) {
    std::lock_guard lock(mutex_);
    return out.str();
  }

 protected:
  // base_sink calls this with mutex_ already held. Locking it again here would deadlock, because
  // std::mutex is not recursive.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // With no capture active the line is dropped; the sink stays attached to the logger for good.
    if (!out_) return;
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    out_->write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  void flush_() override {}

 private:
  // Borrowed from the active LogCapture, which clears it before its stream is destroyed.
  std::ostringstream* out_ = nullptr;
};

// Collects feed warnings from construction to destruction. There is one shared sink with one
// target, so two captures must not overlap: the second would take over the output, and its end
// would cut off the first.
struct LogCapture {
  std::ostringstream text;
  std::shared_ptr<spdlog::logger> logger = kit::logger(std::string(kVenueFeedLogger));
  // Reads the level through logger, so it has to be declared after it; members are initialised in
  // declaration order.
  spdlog::level::level_enum old = logger->level();

  static CaptureSink& sink() {
    // The static initialiser runs once, even with several threads, so the sink is added a single
    // time and a warning is not captured twice.
    static const std::shared_ptr<CaptureSink> s = [] {
      auto made = std::make_shared<CaptureSink>();
      // The pattern prints the level and the message without a time, which lets tests compare
      // whole lines such as "warning BybitFeed: ...".
      made->set_pattern("%l %v");
      kit::logger(std::string(kVenueFeedLogger))->sinks().push_back(made);
      return made;
    }();
    return *s;
  }
  LogCapture() {
    sink().attach(&text);
    logger->set_level(spdlog::level::warn);
  }
  // Detaching comes in the destructor body, before the members go, so a late poll cannot write
  // into a destroyed stream.
  ~LogCapture() {
    sink().attach(nullptr);
    logger->set_level(old);
  }
  std::string str() { return sink().read(text); }
};

// Builds a one-row Bybit ticker reply. Doubled braces are fmt's escape for literal ones. The
// previous price is fixed at 100, so a last price of 110 means a change of 10 percent.
std::string ticker_body(std::string_view last) {
  return fmt::format(R"({{"retCode":0,"result":{{"list":[{{"lastPrice":"{}","prevPrice24h":"100"}}]}}}})", last);
}

}  // namespace

TEST(VenueFeedFamily, IdentitiesAndParseErrors) {
  struct Row {
    std::shared_ptr<Feed> feed;
    std::string_view id, name, bad_symbol, parse_error;
  };
  // The bad symbols fail for different reasons: nothing after the prefix, a symbol without a
  // quote, and a JPY quote. The error repeats the symbol exactly as it was given.
  const Row rows[] = {
      {std::make_shared<BybitFeed>(), "bybit", "Bybit", "BYBIT:", "cannot parse Bybit symbol: BYBIT:"},
      {std::make_shared<OkxFeed>(), "okx", "OKX", "OKX:BTC", "cannot parse OKX symbol: OKX:BTC"},
      {std::make_shared<BitmexFeed>(), "bitmex", "BitMEX", "BITMEX:XBTJPY",
       "cannot parse BitMEX symbol: BITMEX:XBTJPY"},
      {std::make_shared<BitfinexFeed>(), "bitfinex", "Bitfinex", "BITFINEX:BTC",
       "cannot parse Bitfinex symbol: BITFINEX:BTC"},
  };
  net::Runtime rt(1);
  for (const auto& r : rows) {
    EXPECT_EQ(r.feed->id(), r.id);
    EXPECT_EQ(r.feed->display_name(), r.name);
    EXPECT_EQ(r.feed->capabilities(), exchange_capabilities);
    auto c = net::block_on(rt, r.feed->fetch_candles(std::string(r.bad_symbol), TimeframeKind::M1, 10, std::nullopt));
    // The outer result only says that block_on finished; the parse error sits in the inner one.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->error(), r.parse_error);
    auto t = net::block_on(rt, r.feed->fetch_ticker(std::string(r.bad_symbol)));
    EXPECT_EQ(t->error(), r.parse_error);
  }

  FeedRegistry registry = feed_registry_new("binance");
  register_venue_feeds(registry);
  // Lookup ignores letter case, and prefixes with a market suffix such as BYBIT-LINEAR or
  // BITMEX-PERP lead to the same feed as the plain name.
  EXPECT_EQ(feed_for_symbol(registry, "okx:eth-usdt")->id(), "okx");
  EXPECT_EQ(feed_for_symbol(registry, "BYBIT-LINEAR:BTCUSDT")->id(), "bybit");
  EXPECT_EQ(feed_for_symbol(registry, "BITMEX-PERP:XBTUSD")->id(), "bitmex");
  EXPECT_EQ(feed_for_symbol(registry, "BITFINEX:BTCUSD")->id(), "bitfinex");
}

TEST_F(VenueFeeds, CandlesTickerAndRecentTradesThroughTheFeed) {
  BybitFeed feed;
  auto s = run(feed.fetch_candles_via("BYBIT-LINEAR:BTC/USDT", TimeframeKind::M5, 30, std::nullopt, false));
  EXPECT_EQ(s.time.size(), 30u);
  // The slash in BTC/USDT and the venue prefix are gone by the time the symbol reaches the
  // exchange.
  EXPECT_EQ(requests_to("/v5/market/kline").back().param("symbol"), "BTCUSDT");

  fake.set("/v5/market/tickers", Reply::json(ticker_body("110")));
  auto t = run(feed.fetch_ticker("BYBIT:BTCUSDT"));
  EXPECT_EQ(t.symbol, "BTCUSDT");
  EXPECT_DOUBLE_EQ(t.price_change_percent, 10);

  fake.set("/v5/market/tickers", Reply::json(R"({"retCode":0,"result":{"list":[]}})"));
  EXPECT_EQ(fail(feed.fetch_ticker("BYBIT:BTCUSDT")), "bybit ticker: empty list");

  auto tape = make_locked<TradeTape>();
  // One trade is put on the tape beforehand. The load reports success and leaves exactly that
  // trade, so it neither clears the tape nor adds to it.
  tape->write([](TradeTape& t) { t.trades.push_back(TapeTrade{1, 1, 2, 3}); });
  auto done = net::block_on(rt, feed.load_recent_trades("BYBIT:BTCUSDT", tape));
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  EXPECT_EQ(tape->get().trades.size(), 1u);
}

TEST_F(VenueFeeds, PollingWritesZeroSizeTradesWithTheSideRule) {
  LogCapture logs;
  // A manual clock stands still, so the trades share one timestamp that can be compared exactly.
  auto clock = std::make_shared<kit::ManualClock>();
  BybitFeed feed(VenuePollSettings{20ms, clock});
  // Injected replies are served in order, one per poll: 100, 100, 90, an empty list, 0 and 95.
  // After those, the standing reply set below answers with a server error.
  fake.inject("/v5/market/tickers", Reply::json(ticker_body("100")));
  fake.inject("/v5/market/tickers", Reply::json(ticker_body("100")));
  fake.inject("/v5/market/tickers", Reply::json(ticker_body("90")));
  fake.inject("/v5/market/tickers", Reply::json(R"({"retCode":0,"result":{"list":[]}})"));
  fake.inject("/v5/market/tickers", Reply::json(ticker_body("0")));
  fake.inject("/v5/market/tickers", Reply::json(ticker_body("95")));
  fake.set("/v5/market/tickers", Reply::json(R"({"retCode":10016,"retMsg":"Server error","result":{}})", 500));

  LiveTargets live = live_targets_new();
  auto handle = rt.spawn_cancellable(feed.poll_live("BYBIT:BTCUSDT", live.latest_quote, live.trade_ring));
  // The six injected replies and the first server error make seven requests. Waiting for an eighth
  // leaves the poll room to log that error before it is cancelled.
  ASSERT_TRUE(wait_until([&] { return requests_to("/v5/market/tickers").size() >= 8; }));
  handle.cancel();

  std::vector<market::Trade> trades;
  for (market::Trade tr; market::trade_ring_try_pop(*live.trade_ring, tr);) trades.push_back(tr);
  const std::int64_t now = clock->now_unix_ms();
  // Four trades come from eight or more polls, because the empty list, the zero price and the
  // server errors write nothing. The size is 0 since a ticker gives a price but no traded amount.
  ASSERT_EQ(trades.size(), 4u);
  EXPECT_EQ(trades[0], (market::Trade{now, 100, 0, market::kTradeSideBuy}));  // empty cell: buy
  EXPECT_EQ(trades[1].side, market::kTradeSideBuy);                           // same price: buy
  EXPECT_EQ(trades[2], (market::Trade{now, 90, 0, market::kTradeSideSell}));
  EXPECT_EQ(trades[3], (market::Trade{now, 95, 0, market::kTradeSideBuy}));  // the zero price was dropped
  {
    ASSERT_TRUE(live.latest_quote->get());
    // The quote still shows 95 after the failed polls: an error leaves the last good value in
    // place.
    EXPECT_DOUBLE_EQ(live.latest_quote->get()->last_price, 95);
    EXPECT_EQ(live.latest_quote->get()->symbol, "BTCUSDT");
  }
  const std::string text = logs.str();
  // A failed poll logs a warning with the symbol and the cause, then polling goes on; the price 95
  // arrived after this empty list.
  EXPECT_NE(text.find("warning Bybit ticker poll error for BYBIT:BTCUSDT: bybit ticker: empty list"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Bybit ticker poll error for BYBIT:BTCUSDT: bybit ticker: Server error (code 10016)"),
            std::string::npos)
      << text;
}

TEST_F(VenueFeeds, SymbolGoesLiveThroughTheRelay) {
  use_relay();
  relay.get("/v1/bybit/tickers", Reply::json(ticker_body("105")));
  const BybitFeed feed(VenuePollSettings{20ms, std::make_shared<kit::ManualClock>()});
  // 450 bars need more than one page, so the feed's own fetch is shown to page through the relay
  // too.
  auto s = run(feed.fetch_candles("BYBIT-LINEAR:BTCUSDT", TimeframeKind::M1, 450, std::nullopt));
  EXPECT_EQ(s.time.size(), 450u);
  expect_contiguous(s, kMin);
  EXPECT_EQ(run(feed.fetch_ticker("BYBIT-LINEAR:BTCUSDT")).last_price, 105);

  LiveTargets live = live_targets_new();
  feed.spawn_live("BYBIT-LINEAR:BTCUSDT", live, rt);
  // Two entries in the ring prove that the poll repeats and does not stop after its first answer.
  ASSERT_TRUE(wait_until([&] { return market::trade_ring_len(*live.trade_ring) >= 2; }));
  {
    ASSERT_TRUE(live.latest_quote->get());
    EXPECT_DOUBLE_EQ(live.latest_quote->get()->last_price, 105);
  }
  EXPECT_TRUE(fake.server().requests().empty());  // nothing went to the venue itself
  for (const auto& r : relay.server().requests()) EXPECT_EQ(r.header("Authorization"), "Bearer relay-token");
  // The live poll started above has no handle to cancel, so the runtime is shut down while the
  // objects it works with still exist.
  rt.shutdown();
}

TEST_F(VenueFeeds, UnparsableLiveSymbolLogsOnceAndNeverPolls) {
  LogCapture logs;
  BybitFeed feed(VenuePollSettings{1ms, nullptr});
  LiveTargets live = live_targets_new();
  // Blocking on the poll is possible here because a symbol that cannot be parsed makes it return
  // at once; with a valid symbol it would keep running.
  auto r = net::block_on(rt, feed.poll_live("BYBIT:", live.latest_quote, live.trade_ring));
  ASSERT_TRUE(r);
  // Comparing the whole text, not searching in it, is what shows that exactly one line was logged.
  EXPECT_EQ(logs.str(), "warning BybitFeed: cannot parse symbol for live stream: BYBIT:\n");
  EXPECT_TRUE(fake.server().requests().empty());
}

TEST(HistoryErrorText, PicksTheFirstMatchingGroup) {
  struct Case {
    std::string_view error, expected;
  };
  // The order of the groups matters when several match: plan wording beats 404, and 403 beats 429.
  // Matching ignores case and accepts parts of words, so "explanation" matches through the "plan"
  // inside it. Text that fits no group, including an empty one, is passed on unchanged after the
  // symbol. The bytes C3 84 are the letter Ä in UTF-8, which must not be taken for the A of API.
  const Case cases[] = {
      {"An explanation",
       "X: not available on your data plan.\nTry a different ticker, or upgrade Twelvedata for more markets."},
      {"code 429 and 403", "X: API key missing or plan too low for this endpoint."},
      {"PERMISSION denied", "X: API key missing or plan too low for this endpoint."},
      {"HTTP status 429 for url (https://h/k?endTime=1700000403000)",
       "X: rate limit reached. Pause a few seconds and retry."},
      // Digits inside a longer number or a URL are no status.
      {"status 4290", "X: status 4290"},
      {"timed out for url (https://h/k?startTime=1700000404000)",
       "X: timed out for url (https://h/k?startTime=1700000404000)"},
      {"Plan 404",
       "X: not available on your data plan.\nTry a different ticker, or upgrade Twelvedata for more markets."},
      {"DATA NOT FOUND", "X: no data returned for this symbol / range."},
      {"Connection Refused", "X: Connection Refused"},
      {"\xC3\x84PI", "X: \xC3\x84PI"},
      {"", "X: "},
  };
  for (const auto& c : cases) EXPECT_EQ(history_error_text("X", c.error), c.expected) << c.error;
}
