// SipHash-1-3 throughput over 1 KB inputs.
#include <benchmark/benchmark.h>

#include <vector>

#include "korvane-core/kit/siphash.h"

namespace {

void BM_SipHash13_1KB(benchmark::State& state) {
  std::vector<uint8_t> data(1024);
  // Filled once, outside the timed loop; the cast keeps the low 8 bits, so index 9 gives 279 and
  // stores 23.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
  for (auto _ : state) {
    // Keeps the otherwise unused hash from being optimized away.
    benchmark::DoNotOptimize(korvane::kit::siphash13(data.data(), data.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_SipHash13_1KB);

}  // namespace

BENCHMARK_MAIN();
