// Combined-stream frames decoded and applied: trades into the ring and tape, depth deltas into a
// synchronised book. One core. The simdjson peers are in peers/feed_binance_stream_simdjson.cpp.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "korvane-core/feed/binance_stream.h"
#include "peers/feed_binance_stream_frames.h"
#include "testing/fake_binance_stream.h"

using namespace korvane;
using namespace binance_bench;

// Ids and times rise by one per frame, prices cycle through 97 steps from 40000.00 to 40000.96,
// sizes run from 0.00100 to 0.00999 and the last flag alternates. The qualified name defines a
// function already declared in binance_bench, so it must stay outside the unnamed namespace.
std::vector<std::string> binance_bench::trade_frames(std::size_t n) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(testing::binance_trade_frame("BTCUSDT", 4'000'000'000 + i, std::to_string(40000 + (i % 97) * 0.01),
                                             "0.00" + std::to_string(100 + i % 900), 1'700'000'000'000 + i, i % 2));
  return v;
}

namespace {

void BM_TradeFrames(benchmark::State& state) {
  const auto frames = trade_frames(1024);
  feed::StreamTargets targets{"BTCUSDT", market::trade_ring_new(), feed::make_locked<market::OrderBook>(),
                              feed::make_locked<feed::TradeTape>()};
  // As the stream's connection loop pushes: through its own lane.
  market::TradeRingWriter writer = market::trade_ring_writer(targets.trade_ring);
  // targets keeps a plain pointer, so the writer has to live as long as trades are recorded
  // through targets.
  targets.trade_writer = &writer;
  feed::StreamDecoder dec;
  for (auto _ : state) {
    for (const auto& f : frames) {
      // One decoder serves all frames, so the trade is recorded before the next decode.
      if (dec.decode(f) == feed::StreamDecoder::Kind::trade) feed::record_stream_trade(targets, dec.trade());
    }
    // Draining in each pass keeps trades from piling up in the ring; the limit of 4096 is well
    // above the 1,024 frames of one pass.
    auto batch = market::trade_ring_drain(*targets.trade_ring, 4096);
    benchmark::DoNotOptimize(batch.trades.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_TradeFrames);

// Decoding alone, to tell parse cost from ring and tape cost.
void BM_TradeDecodeOnly(benchmark::State& state) {
  const auto frames = trade_frames(1024);
  feed::StreamDecoder dec;
  for (auto _ : state) {
    for (const auto& f : frames) benchmark::DoNotOptimize(dec.decode(f));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_TradeDecodeOnly);

}  // namespace

std::vector<std::string> binance_bench::depth_frames(std::size_t levels) {
  std::vector<std::string> frames;
  for (std::uint64_t i = 0; i < 512; ++i) {
    std::vector<testing::DepthLevelText> bids, asks;
    for (std::size_t k = 0; k < levels; ++k) {
      // Offsets run from 0.00 to 1.99, so bids stay at or below 40000.00 and asks at or above
      // 40000.50 and the book never crosses. For i = 2 and k = 5, (14 + 15) % 200 = 29 gives a bid
      // of 39999.71 and an ask of 40000.79. With 50 levels k * 3 stays below 200, so no price
      // repeats within a frame.
      const double off = 0.01 * static_cast<double>((i * 7 + k * 3) % 200);
      // A size of zero tells the book to remove the level, so about one level in five is a
      // removal.
      const std::string size = (i + k) % 5 == 0 ? "0.00000000" : "1.25000000";
      bids.push_back({std::to_string(40000.0 - off), size});
      asks.push_back({std::to_string(40000.5 + off), size});
    }
    // Each frame covers ten update ids and starts right after the one before: 1000 to 1009, then
    // 1010 to 1019.
    frames.push_back(testing::binance_depth_frame("BTCUSDT", 1000 + i * 10, 1000 + i * 10 + 9, bids, asks));
  }
  return frames;
}

namespace {

void BM_DepthDecodeOnly(benchmark::State& state) {
  const auto frames = depth_frames(static_cast<std::size_t>(state.range(0)));
  feed::StreamDecoder dec;
  for (auto _ : state) {
    for (const auto& f : frames) benchmark::DoNotOptimize(dec.decode(f));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_DepthDecodeOnly)->Arg(10)->Arg(50);

void BM_DepthFrames(benchmark::State& state) {
  const std::vector<std::string> frames = depth_frames(static_cast<std::size_t>(state.range(0)));
  market::OrderBook book;
  feed::StreamDecoder dec;
  for (auto _ : state) {
    // Puts the book just before the first frame's id, 1000. Without it the second pass would
    // replay ids below the 6119 that the last frame ends on. The price levels are not cleared, so
    // later passes start with a filled book.
    book.last_update_id = 999;
    for (const auto& f : frames) {
      // The kind is tested first, then that a depth update is present, as it is dereferenced
      // below.
      if (dec.decode(f) != feed::StreamDecoder::Kind::depth || !dec.depth()) continue;
      auto r = feed::order_book_apply_depth_update(book, *dec.depth());
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_DepthFrames)->Arg(10)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
