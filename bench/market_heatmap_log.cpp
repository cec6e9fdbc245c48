// Heatmap log write (writer thread) and replay from a warm page cache.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "korvane-core/market/heatmap_log.h"

using namespace korvane::market;
namespace fs = std::filesystem;

namespace {

HeatmapColumn column(std::int64_t t) {
  HeatmapColumn c;
  c.time = t;
  c.mid = 100;
  c.best_bid = 99.99f;
  c.best_ask = 100.01f;
  c.max = 10;
  for (int r = 0; r < 256; ++r) c.rows.push_back({9900 + r, 1.0f + r, 2.0f});
  return c;
}

constexpr int kColumns = 20000;  // ~62 MB, a few hours of samples
const std::size_t kFileBytes = 32 + static_cast<std::size_t>(kColumns) * (32 + 256 * 12);

fs::path bench_dir() { return fs::temp_directory_path() / "korvane-bench-heatmap"; }

void BM_WriteLog(benchmark::State& state) {
  for (auto _ : state) {
    fs::remove_all(bench_dir());
    auto w = open_heatmap_log(bench_dir(), "BTCUSDT", 0.01f);
    for (int i = 0; i < kColumns; ++i) w->sender.send(column(i));
    w->finish();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFileBytes));
}
BENCHMARK(BM_WriteLog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplayLog(benchmark::State& state) {
  fs::remove_all(bench_dir());
  {
    auto w = open_heatmap_log(bench_dir(), "BTCUSDT", 0.01f);
    for (int i = 0; i < kColumns; ++i) w->sender.send(column(i));
  }
  const fs::path path = bench_dir() / "BTCUSDT.log";
  (void)load_heatmap_log(path, "BTCUSDT", 0);  // warm the page cache
  for (auto _ : state) {
    auto cols = load_heatmap_log(path, "BTCUSDT", 0);
    benchmark::DoNotOptimize(cols->data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
  fs::remove_all(bench_dir());
}
BENCHMARK(BM_ReplayLog)->Unit(benchmark::kMillisecond);

// What the caller of the open waits for beside a log of state.range(0) columns (a few MB to
// about 60): the same whatever the size, the replay and the checks running on the writer thread.
void BM_OpenBesideLog(benchmark::State& state) {
  fs::remove_all(bench_dir());
  {
    auto w = open_heatmap_log(bench_dir(), "BTCUSDT", 0.01f);
    for (std::int64_t i = 0; i < state.range(0); ++i) w->sender.send(column(i));
  }
  for (auto _ : state) {
    HeatmapLogOptions options;
    options.replay = [](HeatmapReplay r) { benchmark::DoNotOptimize(r); };
    auto w = open_heatmap_log(bench_dir(), "BTCUSDT", 0.01f, std::move(options));
    benchmark::DoNotOptimize(w);
    state.PauseTiming();
    w->finish();
    state.ResumeTiming();
  }
  fs::remove_all(bench_dir());
}
BENCHMARK(BM_OpenBesideLog)->Unit(benchmark::kMicrosecond)->Arg(1000)->Arg(kColumns);

}  // namespace

BENCHMARK_MAIN();
