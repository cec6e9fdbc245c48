// HTTP round trips per second to the local double over one reused connection; what making the
// task runtime and the HTTP clients costs the thread that makes them.
#include "korvane-core/net/http_client.h"

#include "korvane-core/kit/shared_library.h"
#include "korvane-core/net/runtime.h"
#include "testing/http_server.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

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

// The yardstick: the curl command line fetching the same URL many times over one reused
// connection (one process, so process start-up is spread over all requests).
static void BM_CurlCommandLine(benchmark::State& state) {
  constexpr int kRequests = 1000;
  testing::TestHttpServer server;
  server.get("/ping", testing::Reply::json(R"({"lastPrice":"40000.00"})"));
  std::string cmd = "curl -s";
  const std::string url = " " + server.base_url() + "/ping";
  for (int i = 0; i < kRequests; ++i) cmd += url;
  cmd += " > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlCommandLine)->UseRealTime()->Unit(benchmark::kMillisecond);

// The App's start: the runtime with a worker per core, the HTTP clients the feeds make, one
// task run to its end. Argument 1: while start-up holds background work back (as until the
// first frame: one worker, no client thread); 0: with it allowed, every thread at once, as the
// start made them before. CPU time is the making thread's; the teardown is not measured.
static void BM_RuntimeAndClientsMade(benchmark::State& state) {
  const bool deferred = state.range(0) != 0;
  constexpr int kClients = 5;
  testing::TestHttpServer server;
  server.get("/ping", testing::Reply::json("{}"));
  const std::string url = server.base_url() + "/ping";
  for (auto _ : state) {
    if (deferred) kit::defer_library_opens();
    auto rt = std::make_unique<net::Runtime>(15);
    std::vector<std::unique_ptr<net::HttpClient>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<net::HttpClient>());
      net::HttpRequest request;
      request.url = url;
      clients.back()->start(std::move(request), [](net::HttpResult) {});
    }
    auto r = net::block_on(*rt, []() -> net::Task<int> { co_return 1; }());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    kit::allow_library_opens();
    clients.clear();
    rt.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RuntimeAndClientsMade)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
