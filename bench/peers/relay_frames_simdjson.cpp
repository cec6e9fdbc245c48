// The simdjson peer of the relay frame decode, in a source of its own built for this processor, so
// the on-demand parser runs its best kernel and not the portable one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "korvane-core/feed/relay/broker_client.h"
#include "peers/relay_frames_frames.h"
#include "peers/simdjson_kernel.h"

using namespace korvane;
using namespace relay_bench;

namespace {

const bool kernels_named = simdjson_peer::name_kernels();

// The peer: simdjson's on-demand API reading the same fields in frame order into the same record,
// from a reused padded buffer (frames arrive unpadded), with no checks beyond the types.
void BM_RelayTradeDecodeSimdjsonPeer(benchmark::State& state) {
  const auto frames = trade_frames(1024);
  simdjson::ondemand::parser parser;
  std::vector<char> buf(4096 + simdjson::SIMDJSON_PADDING);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& f = frames[i++ & 1023];
    std::memcpy(buf.data(), f.data(), f.size());
    auto doc = parser.iterate(buf.data(), f.size(), buf.size());
    auto obj = doc.get_object();
    relay::server_frame::Trade t;
    std::string_view ev, sym, venue;
    bool buy = false;
    if (obj["ev"].get_string().get(ev) || ev != "trade" || obj["sym"].get_string().get(sym) ||
        obj["p"].get_double().get(t.p) || obj["v"].get_double().get(t.v) || obj["ts"].get_int64().get(t.ts) ||
        obj["is_buy"].get_bool().get(buy) || obj["venue"].get_string().get(venue))
      continue;
    t.sym.assign(sym);
    t.is_buy = buy;
    t.venue.emplace(venue);
    relay::ServerFrame frame(std::move(t));
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_RelayTradeDecodeSimdjsonPeer);

}  // namespace
