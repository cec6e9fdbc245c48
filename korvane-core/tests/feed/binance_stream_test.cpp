#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/instrument_catalog.h"

#include "korvane-core/net/runtime.h"
#include "korvane-core/net/websocket.h"
#include "testing/fake_binance.h"
#include "testing/fake_binance_stream.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <thread>
#include <tuple>

namespace korvane::feed {
namespace {

using namespace std::chrono_literals;
using testing::binance_depth_frame;
using testing::binance_depth_snapshot_body;
using testing::binance_trade_frame;

DepthUpdate upd(std::uint64_t U, std::uint64_t u, double bid_price = 0, double bid_size = 0,
                std::optional<std::uint64_t> pu = std::nullopt) {
  DepthUpdate d;
  d.first_update_id = U;
  d.final_update_id = u;
  d.prev_final_update_id = pu;
  if (bid_price > 0) d.bids.push_back({bid_price, bid_size});
  return d;
}

std::vector<std::uint64_t> queued_ids(const std::deque<DepthUpdate>& q) {
  std::vector<std::uint64_t> out;
  for (const auto& d : q) out.push_back(d.first_update_id);
  return out;
}

const std::vector<market::BookLevel> kBids{{99.0, 1.0}};
const std::vector<market::BookLevel> kAsks{{101.0, 2.0}};

TEST(BinanceDepthSync, SnapshotBridgesAndChainsQueuedDeltas) {
  struct Case {
    const char* name;
    std::vector<DepthUpdate> queue;
    std::expected<std::uint64_t, DepthSyncError> result;
    std::uint64_t book_id;
    std::vector<std::uint64_t> left;  // first ids still queued
  };
  const std::vector<Case> cases = {
      {"bridge then chain", {upd(90, 95), upd(96, 101), upd(102, 104)}, 104, 104, {}},
      {"no bridge", {upd(90, 95), upd(103, 105)}, std::unexpected(DepthSyncError::MissingBridge), 100, {103}},
      {"gap after bridge",
       {upd(99, 102), upd(104, 106), upd(107, 108)},
       std::unexpected(DepthSyncError::SequenceGap),
       102,
       {107}},
      {"all older than snapshot", {upd(90, 95), upd(96, 100)}, 100, 100, {}},
      // Futures: after the bridge, events chain by "pu" whatever their "U".
      {"futures pu chain", {upd(95, 102, 0, 0, 90), upd(110, 120, 0, 0, 102)}, 120, 120, {}},
      // A futures event that starts past the snapshot bridges when its pu is the snapshot's id.
      {"futures bridge by pu", {upd(90, 100, 0, 0, 85), upd(105, 110, 0, 0, 100)}, 110, 110, {}},
      {"futures missing bridge",
       {upd(105, 110, 0, 0, 103)},
       std::unexpected(DepthSyncError::MissingBridge),
       100,
       {105}},
      {"futures pu break",
       {upd(95, 102, 0, 0, 90), upd(103, 120, 0, 0, 105)},
       std::unexpected(DepthSyncError::SequenceGap),
       102,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    market::OrderBook book;
    std::deque<DepthUpdate> q(c.queue.begin(), c.queue.end());
    auto r = order_book_sync_from_snapshot(book, q, kBids, kAsks, 100);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(book.last_update_id, c.book_id);
    EXPECT_EQ(queued_ids(q), c.left);
    EXPECT_EQ(book.bids.size(), 1u);  // the snapshot is in place either way
  }
}

TEST(BinanceDepthSync, LiveDeltasIgnoreOldApplyNextAndBreakOnGap) {
  market::OrderBook book;
  book.last_update_id = 200;
  EXPECT_EQ(order_book_apply_depth_update(book, upd(150, 190, 10, 1)), 200u);
  EXPECT_TRUE(book.bids.empty());
  EXPECT_EQ(order_book_apply_depth_update(book, upd(195, 205, 10, 1)), 205u);
  EXPECT_EQ(book.bids.size(), 1u);
  EXPECT_EQ(order_book_apply_depth_update(book, upd(207, 210, 11, 1)), std::unexpected(DepthSyncError::SequenceGap));
  EXPECT_EQ(book.last_update_id, 205u);
  // A zero size removes the level.
  EXPECT_EQ(order_book_apply_depth_update(book, upd(206, 206, 10, 0)), 206u);
  EXPECT_TRUE(book.bids.empty());

  // Futures chain by pu: a U far ahead is fine when pu matches, a wrong pu is a gap.
  EXPECT_EQ(order_book_apply_depth_update(book, upd(300, 310, 0, 0, 206)), 310u);
  EXPECT_EQ(order_book_apply_depth_update(book, upd(311, 312, 0, 0, 309)),
            std::unexpected(DepthSyncError::SequenceGap));
}

TEST(BinanceStreamDecoder, TradesDepthAndRejectedFrames) {
  StreamDecoder dec;
  ASSERT_EQ(dec.decode(binance_trade_frame("BTCUSDT", 7, "40000.5", "0.25", 1700000000123, true)),
            StreamDecoder::Kind::trade);
  EXPECT_EQ(dec.trade().id, 7u);
  EXPECT_EQ(dec.trade().time, 1700000000123);
  EXPECT_FLOAT_EQ(dec.trade().price, 40000.5f);
  EXPECT_TRUE(dec.trade().buyer_is_maker);

  // Unparsable numbers become 0; the trade still counts.
  ASSERT_EQ(dec.decode(binance_trade_frame("BTCUSDT", 8, "abc", "1", 1, false)), StreamDecoder::Kind::trade);
  EXPECT_EQ(dec.trade().price, 0.0f);

  ASSERT_EQ(dec.decode(binance_depth_frame("BTCUSDT", 5, 9, {{"1.5", "2"}, {"x", "1"}}, {{"2.5", "0.00000000"}})),
            StreamDecoder::Kind::depth);
  ASSERT_TRUE(dec.depth());
  EXPECT_EQ(dec.depth()->bids.size(), 1u);  // the unparsable level is dropped
  ASSERT_EQ(dec.depth()->asks.size(), 1u);  // a zero size is kept: it removes the level
  EXPECT_EQ(dec.depth()->asks[0].size, 0.0);

  EXPECT_EQ(dec.decode(binance_depth_frame("BTCUSDT", 9, 5, {}, {})), StreamDecoder::Kind::depth);
  EXPECT_FALSE(dec.depth());  // u < U

  for (const char* bad : {
           R"({"stream":"BTCUSDT@TRADE","data":{"p":"1","q":"1","T":1,"m":false,"t":1}})",
           R"({"stream":"btcusdt@trade","data":{"p":"1","q":"1","T":1.5,"m":false,"t":1}})",
           R"({"stream":"btcusdt@trade","data":{"p":"1","p":"2","q":"1","T":1,"m":false,"t":1}})",
           R"({"stream":"btcusdt@trade","data":{"p":"1","q":"1","T":1,"m":false}})",
           R"({"stream":"btcusdt@kline_1m","data":{}})",
           R"({"data":{}})",
           "not json",
           // Nothing may follow the envelope, and it names its stream once.
           R"({"stream":"btcusdt@trade","data":{"p":"1","q":"1","T":1,"m":false,"t":1}} 5)",
           R"({"stream":"btcusdt@trade","data":{"p":"1","q":"1","T":1,"m":false,"t":1},"stream":"x@trade"})",
           R"({"stream":"btcusdt@trade","data":{"p":"1","q":"1","T":1,"m":false,"t":1},"data":{}})",
           R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"b":[],"b":[],"a":[]}})",
           R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"b":[["1"]],"a":[]}})",
       }) {
    EXPECT_EQ(dec.decode(bad), StreamDecoder::Kind::dropped) << bad;
  }
}

TEST(BinanceStreamDecoder, EnvelopeInAnyOrderAndEscapedKeys) {
  StreamDecoder dec;
  // Data before its stream name, and keys written with escapes, read as the plain frame.
  ASSERT_EQ(dec.decode(R"({"data":{"p":"2.5","q":"1","T":9,"m":true,"t":3},"stream":"btcusdt@trade"})"),
            StreamDecoder::Kind::trade);
  EXPECT_EQ(dec.trade().id, 3u);
  EXPECT_EQ(dec.trade().price, 2.5f);
  ASSERT_EQ(dec.decode(R"({"str\u0065am":"btcusdt@trade","data":{"\u0070":"4","q":"1","T":9,"m":false,"t":4}})"),
            StreamDecoder::Kind::trade);
  EXPECT_EQ(dec.trade().price, 4.0f);
  // A refused frame leaves the last good trade as it was.
  EXPECT_EQ(dec.decode(R"({"stream":"btcusdt@trade","data":{"p":"9","q":"1","T":9,"m":false,"t":5}} x)"),
            StreamDecoder::Kind::dropped);
  EXPECT_EQ(dec.trade().id, 4u);
  // Extra members and a long frame (the reused buffer grows).
  std::string pad(10000, 'z');
  ASSERT_EQ(dec.decode(R"({"stream":"btcusdt@trade","x":")" + pad +
                       R"(","data":{"p":"1","q":"1","T":1,"m":false,"t":6,"e":[1,{"a":2}]}})"),
            StreamDecoder::Kind::trade);
  EXPECT_EQ(dec.trade().id, 6u);
}

// One frame, one result, wherever the envelope names its stream: members the data reader skips
// may hold any number, and an id must be an unsigned integer in either order.
TEST(BinanceStreamDecoder, BothEnvelopeOrdersDecodeAlike) {
  const char* trade = "btcusdt@trade";
  const char* depth = "btcusdt@depth@100ms";
  const std::pair<const char*, const char*> cases[] = {
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":3})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":3,"x":1e400})"},
      {trade, R"({"x":-1e400,"p":"1.5","q":"2","T":9,"m":true,"t":3})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":3,"x":18446744073709551616})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":3,"e":[1,{"a":-1e999}],"E":-18446744073709551617})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":-0})"},
      {trade, R"({"p":"1.5","q":"2","T":-0,"m":true,"t":3})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":18446744073709551615})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":18446744073709551616})"},
      {trade, R"({"p":"1.5","q":"2","T":9223372036854775807,"m":true,"t":3})"},
      {trade, R"({"p":"1.5","q":"2","T":9223372036854775808,"m":true,"t":3})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":3.0})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":3e0})"},
      {trade, R"({"p":1.5,"q":"2","T":9,"m":true,"t":3})"},
      {trade, R"({"p":"1e400","q":"-0","T":9,"m":false,"t":3})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":null,"t":3})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true,"t":3,"p":"2"})"},
      {trade, R"({"p":"1.5","q":"2","T":9,"m":true})"},
      {depth, R"({"U":1,"u":2,"b":[["1.5","2"]],"a":[["2","1e400"]],"x":1e400})"},
      {depth, R"({"U":1,"u":2,"pu":0,"b":[["-0","2"],["x","1"]],"a":[],"y":18446744073709551616})"},
      {depth, R"({"U":-0,"u":2,"b":[],"a":[]})"},
      {depth, R"({"U":1,"u":2,"pu":18446744073709551616,"b":[],"a":[]})"},
      {depth, R"({"U":1,"u":2,"b":[["1",2]],"a":[]})"},
      {depth, R"({"U":5,"u":2,"b":[],"a":[]})"},
      {"btcusdt@kline_1m", R"({"x":1})"},
  };
  for (const auto& [stream, data] : cases) {
    const std::string stream_first = fmt::format(R"({{"stream":"{}","data":{}}})", stream, data);
    const std::string data_first = fmt::format(R"({{"data":{},"stream":"{}"}})", data, stream);
    StreamDecoder a, b;
    const auto kind = a.decode(stream_first);
    ASSERT_EQ(b.decode(data_first), kind) << data_first;
    if (kind == StreamDecoder::Kind::trade) {
      EXPECT_EQ(std::tie(a.trade().time, a.trade().id, a.trade().buyer_is_maker),
                std::tie(b.trade().time, b.trade().id, b.trade().buyer_is_maker))
          << data;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(a.trade().price), std::bit_cast<std::uint32_t>(b.trade().price)) << data;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(a.trade().size), std::bit_cast<std::uint32_t>(b.trade().size)) << data;
    }
    if (kind == StreamDecoder::Kind::depth) {
      ASSERT_EQ(a.depth().has_value(), b.depth().has_value()) << data;
      if (!a.depth()) continue;
      EXPECT_EQ(a.depth()->bids, b.depth()->bids) << data;
      EXPECT_EQ(a.depth()->asks, b.depth()->asks) << data;
      EXPECT_EQ(std::tie(a.depth()->first_update_id, a.depth()->final_update_id, a.depth()->prev_final_update_id),
                std::tie(b.depth()->first_update_id, b.depth()->final_update_id, b.depth()->prev_final_update_id))
          << data;
    }
  }
  // An ignored huge number is no reason to drop a trade; a negative zero is no id.
  StreamDecoder dec;
  EXPECT_EQ(dec.decode(R"({"data":{"p":"1","q":"1","T":1,"m":false,"t":1,"x":1e400},"stream":"btcusdt@trade"})"),
            StreamDecoder::Kind::trade);
  EXPECT_EQ(dec.decode(R"({"data":{"p":"1","q":"1","T":1,"m":false,"t":-0},"stream":"btcusdt@trade"})"),
            StreamDecoder::Kind::dropped);
}

TEST(BinanceStream, DepthLevelTextsOutOfRange) {
  const auto levels =
      parse_depth_levels({{"1e400", "1"}, {"-1e400", "1"}, {"100", "1e-400"}, {"+1.5", "1e40"}, {"x", "1"}});
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[0].price, std::numeric_limits<double>::infinity());
  EXPECT_EQ(levels[1].price, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(levels[2].price, 1.5);
  EXPECT_EQ(levels[2].size, 1e40);
}

TEST(BinanceStream, UrlsPerMarket) {
  set_binance_stream_hosts({});
  EXPECT_EQ(binance_stream_urls("BTCUSDT"),
            std::vector<std::string>{"wss://stream.binance.com:9443/stream?streams=btcusdt@trade/btcusdt@depth@100ms"});
  // Futures: trades on the market route, depth on the public route; the old root is gone.
  EXPECT_EQ(binance_stream_urls("BINANCE-FUTURES:ETHUSDT"),
            (std::vector<std::string>{"wss://fstream.binance.com/market/stream?streams=ethusdt@trade",
                                      "wss://fstream.binance.com/public/stream?streams=ethusdt@depth@100ms"}));
  EXPECT_TRUE(binance_stream_urls("AAPL").empty());
}

// ---- against the doubles -----------------------------------------------------------------------

class BinanceStreamLive : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.add_symbol("BTCUSDT", 100);
    set_binance_hosts({fake.base_url(), fake.base_url()});
    set_binance_stream_hosts({testing::binance_stream_base(ws), testing::binance_stream_base(ws)});
    BinanceTiming t;
    t.reconnect_delay = 20ms;
    t.silence_limit = 10s;
    t.snapshot_pause = 0ms;
    t.resync_backoff = 500ms;
    set_binance_timing(t);
    targets.symbol = "btcusdt";
    targets.trade_ring = market::trade_ring_new();
    targets.book = make_locked<market::OrderBook>();
    targets.tape = make_locked<TradeTape>();
  }
  void TearDown() override {
    rt.shutdown();
    set_binance_hosts({});
    set_binance_stream_hosts({});
    set_binance_timing({});
  }

  template <class F>
  bool eventually(F f) {
    return korvane::testing::wait_until(f);
  }

  std::uint64_t book_id() { return targets.book->get().last_update_id; }
  std::size_t tape_size() { return targets.tape->get().trades.size(); }

  testing::FakeBinanceRest fake;
  testing::TestWsServer ws;
  net::Runtime rt{2};
  StreamTargets targets;
};

TEST_F(BinanceStreamLive, TradesReachRingAndTapeInOrderAndBookSyncs) {
  fake.inject("depth",
              testing::Reply::json(binance_depth_snapshot_body(100, {{"99", "1"}, {"98", "0"}}, {{"101", "2"}})));
  ws.script({
      testing::WsAction::send_text(binance_trade_frame("BTCUSDT", 1, "100.5", "0.5", 1000, false)),
      testing::WsAction::send_text(binance_trade_frame("BTCUSDT", 2, "100.0", "0.25", 1001, true)),
      testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 95, 101, {{"99", "3"}}, {})),
      testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 102, 104, {{"97", "1"}}, {{"101", "0"}})),
      testing::WsAction::ping("hi"),
      testing::WsAction::silence(2s),
  });
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return book_id() == 104; }));
  EXPECT_EQ(ws.targets().at(0), "/stream?streams=btcusdt@trade/btcusdt@depth@100ms");
  EXPECT_EQ(fake.server().requests().back().param("limit"), "5000");
  {
    const auto& b = targets.book->get();
    EXPECT_EQ(b.bids.size(), 2u);  // 99 (3) and 97; the zero-size snapshot level was left out
    EXPECT_EQ(b.bids.find(99.0), 3.0);
    EXPECT_TRUE(b.asks.empty());
  }
  ASSERT_EQ(tape_size(), 2u);
  {
    const auto& tape = targets.tape->get();
    EXPECT_EQ(tape.trades.front().trade_id, 2u);  // newest first
    EXPECT_FALSE(tape.trades.front().is_buy);
    EXPECT_FLOAT_EQ(tape.buy_volume, 0.5f);
    EXPECT_FLOAT_EQ(tape.sell_volume, 0.25f);
  }
  EXPECT_EQ(targets.trade_ring->head(), 0u);  // the connection's own lane, not the shared one
  auto a = market::trade_ring_pop(*targets.trade_ring);
  auto b = market::trade_ring_pop(*targets.trade_ring);
  EXPECT_EQ(a.time, 1000);
  EXPECT_EQ(a.side, market::kTradeSideBuy);
  EXPECT_EQ(b.time, 1001);
  EXPECT_EQ(b.side, market::kTradeSideSell);
  EXPECT_TRUE(eventually([&] { return ws.pongs().size() >= 1; }));
}

TEST_F(BinanceStreamLive, SnapshotThatJustReachesFirstDeltaIsKept) {
  // L = 100 and the first queued U = 101: the snapshot bridges and is used at once.
  fake.inject("depth", testing::Reply::json(binance_depth_snapshot_body(100, {{"99", "1"}}, {})));
  ws.script({testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 101, 103, {{"98", "1"}}, {})),
             testing::WsAction::silence(2s)});
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return book_id() == 103; }));
  EXPECT_EQ(fake.server().count("/api/v3/depth"), 1u);
}

TEST_F(BinanceStreamLive, TheListedPriceStepIndexesTheSyncedBook) {
  // The instrument list came in before the snapshot: the book is a ladder on its step at once.
  const market::VenueSymbol listed{"BTCUSDT", "BTC", "USDT", false, 0.5};
  note_instrument_tick_sizes(CatalogVenue::Binance, std::span(&listed, 1));
  fake.inject("depth",
              testing::Reply::json(binance_depth_snapshot_body(100, {{"99.5", "1"}, {"99", "2"}}, {{"101", "2"}})));
  ws.script({testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 101, 103, {{"98.5", "1"}}, {})),
             testing::WsAction::silence(2s)});
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return book_id() == 103; }));
  const auto& b = targets.book->get();
  EXPECT_TRUE(b.bids.is_ladder());
  EXPECT_EQ(b.bids.tick(), 0.5);
  EXPECT_EQ(b.asks.tick(), 0.5);
  EXPECT_EQ(market::order_book_top_levels(b, 5).bids, (std::vector<market::BookLevel>{{99.5, 1}, {99, 2}, {98.5, 1}}));
}

TEST_F(BinanceStreamLive, StaleSnapshotsRetryThenBackOff) {
  // Every snapshot is older than the queue: six attempts, then no snapshot until the back-off ends
  // (longer than any run of the test).
  auto t = binance_timing();
  t.resync_backoff = korvane::testing::kHangBound;
  set_binance_timing(t);
  fake.inject("depth", testing::Reply::json(binance_depth_snapshot_body(80, {}, {})), 100);
  std::vector<testing::WsAction> script;
  for (std::uint64_t i = 0; i < 5; ++i)
    script.push_back(testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 90 + i, 90 + i, {}, {})));
  // A trade after the deltas: once it is on the tape, every delta before it was handled.
  script.push_back(testing::WsAction::send_text(binance_trade_frame("BTCUSDT", 1, "1", "1", 1, false)));
  script.push_back(testing::WsAction::silence(2s));
  ws.script(script);
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return tape_size() == 1; }));
  // The frames that followed inside the back-off only queued.
  EXPECT_EQ(fake.server().count("/api/v3/depth"), 6u);
  EXPECT_EQ(book_id(), 0u);
}

TEST_F(BinanceStreamLive, RateLimitedSnapshotHoldsOffResync) {
  testing::Reply limited = testing::Reply::json(R"({"code":-1003,"msg":"Too many requests"})", 429);
  limited.headers.push_back({"Retry-After", "60"});
  fake.inject("depth", limited);
  std::vector<testing::WsAction> script;
  for (std::uint64_t i = 0; i < 20; ++i)
    script.push_back(testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 90 + i, 90 + i, {}, {})));
  script.push_back(testing::WsAction::send_text(binance_trade_frame("BTCUSDT", 1, "1", "1", 1, false)));
  script.push_back(testing::WsAction::silence(2s));
  ws.script(script);
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return tape_size() == 1; }));  // every delta before the trade was handled
  EXPECT_EQ(fake.server().count("/api/v3/depth"), 1u);
}

TEST_F(BinanceStreamLive, ReconnectsAfterCloseAndAfterSilenceUnsynced) {
  // First connection: synced, then a close frame. Later connections: silent until dead.
  auto t = binance_timing();
  t.silence_limit = 300ms;
  set_binance_timing(t);
  fake.inject("depth", testing::Reply::json(binance_depth_snapshot_body(100, {{"99", "1"}}, {})));
  ws.script({testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 100, 101, {}, {})),
             testing::WsAction::silence(50ms), testing::WsAction::close(1000, "bye")});
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return ws.connections() >= 2; }));
  // The new connection starts unsynchronised: its first delta asks for a fresh snapshot.
  ASSERT_TRUE(eventually([&] { return fake.server().count("/api/v3/depth") >= 2; }));
  ws.script({testing::WsAction::silence(10s)});
  const auto before = ws.connections();
  // The silent connection is given up after the silence limit and dialled again.
  ASSERT_TRUE(eventually([&] { return ws.connections() >= before + 2; }));
}

// A message past the websocket cap ends the connection like any failure: the stream dials again.
TEST_F(BinanceStreamLive, AnOversizedMessageReconnects) {
  ws.script({testing::WsAction::send_text(binance_trade_frame("BTCUSDT", 1, "1", "1", 1, false)),
             testing::WsAction::send_text("{\"stream\":\"" + std::string(16u << 20, 'x') + "\"}"),
             testing::WsAction::silence(10s)});
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return ws.connections() >= 2; }));
  EXPECT_GE(tape_size(), 1u);
}

// A peer sending one message that never ends: every connection fills a read buffer up to the
// cap and fails. Across many reconnections the heap the process keeps must not grow with them
// (each worker thread's arena used to keep a cap-sized block for good).
TEST_F(BinanceStreamLive, EndlessFragmentsAcrossReconnectionsLeaveTheHeapAsItWas) {
  ws.script({testing::WsAction::endless()});
  const std::size_t heap_before = mallinfo2().arena;
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return ws.connections() >= 40; }));
  const std::size_t heap_after = mallinfo2().arena;
  const std::size_t cap = net::WsOptions{}.max_message_bytes;
  EXPECT_LT(heap_after, heap_before + cap) << "heap grew by " << ((heap_after - heap_before) >> 20) << " MiB";
  EXPECT_EQ(tape_size(), 0u);
}

TEST_F(BinanceStreamLive, RefusedUpgradesAreRetriedWithBackOff) {
  ws.refuse(true);
  ws.script({testing::WsAction::send_text(binance_trade_frame("BTCUSDT", 1, "1", "1", 1, false)),
             testing::WsAction::silence(2s)});
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return ws.targets().size() >= 2; }));  // refused, then dialled again
  EXPECT_EQ(tape_size(), 0u);
  ws.refuse(false);
  EXPECT_TRUE(eventually([&] { return tape_size() == 1; }));
}

TEST_F(BinanceStreamLive, FuturesDepthOnThePublicRouteTradesOnTheMarketRoute) {
  targets.symbol = "BINANCE-FUTURES:BTCUSDT";
  fake.inject("depth", testing::Reply::json(binance_depth_snapshot_body(100, {{"99", "1"}}, {})));
  // The old root answers nothing useful: a client still dialling it gets no data.
  ws.script({testing::WsAction::close(1008, "retired")});
  ws.script_route("/public", {testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 99, 101, {}, {}, 98)),
                              testing::WsAction::send_text(binance_depth_frame("BTCUSDT", 102, 105, {}, {}, 101)),
                              testing::WsAction::silence(2s)});
  // The market route drops after one trade: it alone reconnects, by the same rules.
  ws.script_route("/market", {testing::WsAction::send_text(binance_trade_frame("BTCUSDT", 7, "100", "1", 5, false)),
                              testing::WsAction::drop()});
  rt.spawn(binance_stream_task(targets));
  ASSERT_TRUE(eventually([&] { return book_id() == 105; }));
  ASSERT_TRUE(eventually([&] { return tape_size() >= 2; }));
  EXPECT_EQ(fake.server().requests().front().path, "/fapi/v1/depth");
  EXPECT_EQ(fake.server().requests().front().param("limit"), "1000");
  EXPECT_EQ(fake.server().count("/fapi/v1/depth"), 1u);  // the trade route's reconnects ask no snapshot
  const auto urls = ws.targets();
  const auto on = [&](std::string_view t) { return std::count(urls.begin(), urls.end(), std::string(t)); };
  EXPECT_EQ(on("/public/stream?streams=btcusdt@depth@100ms"), 1);
  EXPECT_GE(on("/market/stream?streams=btcusdt@trade"), 2);
  EXPECT_EQ(on("/market/stream?streams=btcusdt@trade") + 1, static_cast<long>(urls.size()));
}

TEST_F(BinanceStreamLive, UnsupportedSymbolEndsWithoutConnecting) {
  targets.symbol = "AAPL";
  auto r = net::block_on(rt, binance_stream_task(targets));
  EXPECT_TRUE(r.has_value());
  EXPECT_EQ(ws.connections(), 0u);
}

}  // namespace
}  // namespace korvane::feed
