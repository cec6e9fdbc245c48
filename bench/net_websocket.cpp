// Websocket text messages per second received from the double (150-byte messages).
#include "korvane-core/net/websocket.h"
#include "testing/ws_server.h"

#include <benchmark/benchmark.h>

using namespace korvane;

static void BM_WebSocketReceive(benchmark::State& state) {
  constexpr std::size_t kMessages = 200'000;
  const std::string message =
      R"({"stream":"btcusdt@aggTrade","data":{"e":"aggTrade","E":1700000000000,"s":"BTCUSDT","a":1,"p":"40000.00","q":"0.010","T":17000000000})";
  net::Runtime rt(1);
  testing::TestWsServer server;
  std::string padded = message;
  // Padded to exactly 150 bytes because the byte rate at the end multiplies by a literal 150, not
  // by the sum the coroutine keeps.
  padded.resize(150, ' ');
  server.script({testing::WsAction::burst(padded, kMessages)});
  // Each pass connects and closes anew, so both are in the measured time, spread over 200,000
  // messages.
  for (auto _ : state) {
    auto n = net::block_on(rt, [](std::string url, std::size_t want) -> net::Task<std::size_t> {
      auto connecting = net::WebSocket::connect(url);
      auto ws = co_await std::move(connecting);
      if (!ws) co_return 0;
      std::size_t got = 0, bytes = 0;
      // Ends at the wanted count or at the first failed read; a short count then fails the check
      // after block_on.
      while (got < want) {
        auto m = co_await ws->read();
        if (!m) break;
        bytes += m->data.size();
        ++got;
      }
      benchmark::DoNotOptimize(bytes);
      co_await ws->close();
      co_return got;
    }(server.url(), kMessages));
    // A failed connect lands here too, as a count of 0.
    if (!n || *n != kMessages) {
      state.SkipWithError("short read");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * kMessages * 150);
}
BENCHMARK(BM_WebSocketReceive)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
