// Combined-stream frames decoded (simdjson) and applied: trades into the ring and tape,
// depth deltas into a synchronised book. One core.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "korvane-core/feed/binance_stream.h"
#include "testing/fake_binance_stream.h"

#include <simdjson.h>

using namespace korvane;

namespace {

// Ids and times rise by one per frame, while the price cycles through 97 values and the size
// through 900. Frame 98, for example, carries price 40000.010000 (98 % 97 = 1) and size 0.00198.
std::vector<std::string> trade_frames(std::size_t n) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(testing::binance_trade_frame("BTCUSDT", 4'000'000'000 + i, std::to_string(40000 + (i % 97) * 0.01),
                                             "0.00" + std::to_string(100 + i % 900), 1'700'000'000'000 + i, i % 2));
  return v;
}

// Times a trade's whole path: decode, record, then one drain per pass. The targets live across
// iterations, so each pass sends the same 1,024 ids into the same ring and tape.
void BM_TradeFrames(benchmark::State& state) {
  const auto frames = trade_frames(1024);
  feed::StreamTargets targets{"BTCUSDT", market::trade_ring_new(), feed::make_locked<market::OrderBook>(),
                              feed::make_locked<feed::TradeTape>()};
  // As the stream's connection loop pushes: through its own lane.
  market::TradeRingWriter writer = market::trade_ring_writer(targets.trade_ring);
  // targets holds a plain pointer to this local, so the writer must stay alive and in place for as
  // long as trades are recorded through targets.
  targets.trade_writer = &writer;
  feed::StreamDecoder dec;
  for (auto _ : state) {
    for (const auto& f : frames) {
      if (dec.decode(f) == feed::StreamDecoder::Kind::trade) feed::record_stream_trade(targets, dec.trade());
    }
    // Draining on each pass keeps trades from piling up in the ring over the iterations. The limit
    // of 4,096 is above the 1,024 trades one pass can push.
    auto batch = market::trade_ring_drain(*targets.trade_ring, 4096);
    benchmark::DoNotOptimize(batch.trades.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_TradeFrames);

// Decoding alone, to tell parse cost from ring and tape cost.
void BM_TradeDecodeOnly(benchmark::State& state) {
  // The frames equal those of BM_TradeFrames, so the difference in time per item is the cost of
  // recording and draining.
  const auto frames = trade_frames(1024);
  feed::StreamDecoder dec;
  for (auto _ : state) {
    for (const auto& f : frames) benchmark::DoNotOptimize(dec.decode(f));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_TradeDecodeOnly);

// The peer: simdjson's on-demand API reading the same fields in frame order from a reused padded
// buffer (frames arrive unpadded from the socket), with no checks beyond the types.
struct PeerTrade {
  // These views point into memory owned by the parser, not into the frame, and hold only until its
  // next iterate call. The numbers must therefore be converted before the next frame is parsed.
  std::string_view stream, p, q;
  std::int64_t time = 0;
  std::uint64_t id = 0;
  bool maker = false;
};

void BM_TradeDecodeSimdjsonPeer(benchmark::State& state) {
  const auto frames = trade_frames(1024);
  simdjson::ondemand::parser parser;
  // simdjson may read up to SIMDJSON_PADDING bytes past the end of the JSON, so the buffer carries
  // that much beyond the largest frame it is meant for, 4,096 bytes.
  std::vector<char> buf(4096 + simdjson::SIMDJSON_PADDING);
  PeerTrade t;
  float price = 0, size = 0;
  for (auto _ : state) {
    for (const auto& f : frames) {
      std::memcpy(buf.data(), f.data(), f.size());
      auto doc = parser.iterate(buf.data(), f.size(), buf.size());
      auto obj = doc.get_object();
      // get returns an error code, so a non-zero result skips the frame. A failure in iterate or
      // get_object is carried along in the result and surfaces here too.
      if (obj["stream"].get_string().get(t.stream)) continue;
      auto data = obj["data"].get_object();
      // Each lookup goes on from where the last one stopped and wraps round only when the key is
      // not ahead. Asking in frame order keeps this to one forward pass.
      if (data["t"].get_uint64().get(t.id) || data["p"].get_string().get(t.p) || data["q"].get_string().get(t.q) ||
          data["T"].get_int64().get(t.time) || data["m"].get_bool().get(t.maker))
        continue;
      // from_chars takes a begin and an end, so the views need no terminating zero and no copy.
      std::from_chars(t.p.data(), t.p.data() + t.p.size(), price);
      std::from_chars(t.q.data(), t.q.data() + t.q.size(), size);
      benchmark::DoNotOptimize(price);
      benchmark::DoNotOptimize(size);
      benchmark::DoNotOptimize(t);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_TradeDecodeSimdjsonPeer);

// Builds 512 frames with `levels` bids and as many asks. The id ranges join without a gap: frame 0
// covers 1000 to 1009, frame 1 covers 1010 to 1019, and the last ends at 6119.
std::vector<std::string> depth_frames(std::size_t levels) {
  std::vector<std::string> frames;
  for (std::uint64_t i = 0; i < 512; ++i) {
    std::vector<testing::DepthLevelText> bids, asks;
    for (std::size_t k = 0; k < levels; ++k) {
      // Offsets run from 0.00 to 1.99, so bids stay at or below 40000 and asks at or above 40000.5
      // and the two sides never cross. As 3 and 200 share no factor, prices within a side repeat
      // only beyond 200 levels.
      const double off = 0.01 * static_cast<double>((i * 7 + k * 3) % 200);
      // Every fifth level has size zero, which in Binance's depth stream removes the level. With i
      // = 1 these are k = 4, 9, 14 and so on.
      const std::string size = (i + k) % 5 == 0 ? "0.00000000" : "1.25000000";
      bids.push_back({std::to_string(40000.0 - off), size});
      asks.push_back({std::to_string(40000.5 + off), size});
    }
    frames.push_back(testing::binance_depth_frame("BTCUSDT", 1000 + i * 10, 1000 + i * 10 + 9, bids, asks));
  }
  return frames;
}

void BM_DepthDecodeOnly(benchmark::State& state) {
  const auto frames = depth_frames(static_cast<std::size_t>(state.range(0)));
  feed::StreamDecoder dec;
  for (auto _ : state) {
    for (const auto& f : frames) benchmark::DoNotOptimize(dec.decode(f));
  }
  // An item is a whole frame, so the Arg(50) case does five times the levels of Arg(10) per item.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_DepthDecodeOnly)->Arg(10)->Arg(50);

// Peer of the depth decode: the same levels into the same vectors.
void BM_DepthDecodeSimdjsonPeer(benchmark::State& state) {
  const auto frames = depth_frames(static_cast<std::size_t>(state.range(0)));
  simdjson::ondemand::parser parser;
  std::vector<char> buf(65536 + simdjson::SIMDJSON_PADDING);
  // Reused for all frames: clear() keeps the vectors' capacity, so later frames of the same size
  // need no allocation.
  feed::DepthUpdate d;
  auto levels = [](simdjson::ondemand::array arr, std::vector<market::BookLevel>& out) {
    out.clear();
    for (auto lv : arr) {
      std::string_view p, q;
      auto pair = lv.get_array();
      // On-demand iterators go forward once, so the price must be read before the step to the
      // size.
      auto it = pair.begin();
      if ((*it).get_string().get(p)) return false;
      ++it;
      if ((*it).get_string().get(q)) return false;
      market::BookLevel l;
      std::from_chars(p.data(), p.data() + p.size(), l.price);
      std::from_chars(q.data(), q.data() + q.size(), l.size);
      out.push_back(l);
    }
    return true;
  };
  for (auto _ : state) {
    for (const auto& f : frames) {
      std::memcpy(buf.data(), f.data(), f.size());
      auto doc = parser.iterate(buf.data(), f.size(), buf.size());
      auto obj = doc.get_object();
      std::string_view stream;
      if (obj["stream"].get_string().get(stream)) continue;
      auto data = obj["data"].get_object();
      // These arrays are lazy handles on the parser's single position, not parsed data. That is
      // why the condition below walks b to its end before it looks up "a"; fetching both first
      // would read b out of order.
      simdjson::ondemand::array b, a;
      if (data["U"].get_uint64().get(d.first_update_id) || data["u"].get_uint64().get(d.final_update_id) ||
          data["b"].get_array().get(b) || !levels(b, d.bids) || data["a"].get_array().get(a) || !levels(a, d.asks))
        continue;
      benchmark::DoNotOptimize(d.bids.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_DepthDecodeSimdjsonPeer)->Arg(10)->Arg(50);

void BM_DepthFrames(benchmark::State& state) {
  const std::size_t levels = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> frames;
  // Follows the same formulas as depth_frames; they must stay alike for this case to compare with
  // the decode-only one.
  for (std::uint64_t i = 0; i < 512; ++i) {
    std::vector<testing::DepthLevelText> bids, asks;
    for (std::size_t k = 0; k < levels; ++k) {
      const double off = 0.01 * static_cast<double>((i * 7 + k * 3) % 200);
      const std::string size = (i + k) % 5 == 0 ? "0.00000000" : "1.25000000";
      bids.push_back({std::to_string(40000.0 - off), size});
      asks.push_back({std::to_string(40000.5 + off), size});
    }
    frames.push_back(testing::binance_depth_frame("BTCUSDT", 1000 + i * 10, 1000 + i * 10 + 9, bids, asks));
  }
  market::OrderBook book;
  feed::StreamDecoder dec;
  for (auto _ : state) {
    // Puts the book just before the first frame, whose ids start at 1000. Without it the second
    // pass would start from the 6119 left by the first, and its updates would all be old. The
    // levels themselves stay in the book.
    book.last_update_id = 999;
    for (const auto& f : frames) {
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
