// HTTP round trips per second to the local double over one reused connection.
#include "korvane-core/net/http_client.h"
#include "testing/http_server.h"

#include <benchmark/benchmark.h>

using namespace korvane;

static void BM_HttpRoundTrip(benchmark::State& state) {
  net::Runtime rt(1);
  testing::TestHttpServer server;
  server.get("/ping", testing::Reply::json(R"({"lastPrice":"40000.00"})"));
  net::HttpClient client;
  const std::string url = server.base_url() + "/ping";
  // The double compresses each reply anew when offered an encoding; that cost is the
  // double's, not the client's round trip.
  const std::vector<net::HttpHeader> headers{{"Accept-Encoding", "identity"}};
  for (auto _ : state) {
    auto r = net::block_on(rt, client.get(url, headers));
    if (!r || !*r) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpRoundTrip)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
