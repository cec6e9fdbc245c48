// The simdjson peers of the combined-stream decode, in a source of their own built for this
// processor, so the on-demand parser runs its best kernel and not the portable one.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "korvane-core/feed/binance_stream.h"
#include "peers/feed_binance_stream_frames.h"
#include "peers/simdjson_kernel.h"

using namespace korvane;
using namespace binance_bench;

namespace {

const bool kernels_named = simdjson_peer::name_kernels();

// The peer: simdjson's on-demand API reading the same fields in frame order from a reused padded
// buffer (frames arrive unpadded from the socket), with no checks beyond the types.
struct PeerTrade {
  std::string_view stream, p, q;
  std::int64_t time = 0;
  std::uint64_t id = 0;
  bool maker = false;
};

void BM_TradeDecodeSimdjsonPeer(benchmark::State& state) {
  const auto frames = trade_frames(1024);
  simdjson::ondemand::parser parser;
  std::vector<char> buf(4096 + simdjson::SIMDJSON_PADDING);
  PeerTrade t;
  float price = 0, size = 0;
  for (auto _ : state) {
    for (const auto& f : frames) {
      std::memcpy(buf.data(), f.data(), f.size());
      auto doc = parser.iterate(buf.data(), f.size(), buf.size());
      auto obj = doc.get_object();
      if (obj["stream"].get_string().get(t.stream)) continue;
      auto data = obj["data"].get_object();
      if (data["t"].get_uint64().get(t.id) || data["p"].get_string().get(t.p) || data["q"].get_string().get(t.q) ||
          data["T"].get_int64().get(t.time) || data["m"].get_bool().get(t.maker))
        continue;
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

// Peer of the depth decode: the same levels into the same vectors.
void BM_DepthDecodeSimdjsonPeer(benchmark::State& state) {
  const auto frames = depth_frames(static_cast<std::size_t>(state.range(0)));
  simdjson::ondemand::parser parser;
  std::vector<char> buf(65536 + simdjson::SIMDJSON_PADDING);
  feed::DepthUpdate d;
  auto levels = [](simdjson::ondemand::array arr, std::vector<market::BookLevel>& out) {
    out.clear();
    for (auto lv : arr) {
      std::string_view p, q;
      auto pair = lv.get_array();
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

}  // namespace
