// Trade ring push + drain, and trades aggregated into one-minute bars.
#include <benchmark/benchmark.h>

#include <vector>

#include "korvane-core/market/candle_aggregator.h"
#include "korvane-core/market/trade_ring.h"

using namespace korvane::market;

namespace {

std::vector<Trade> make_trades(std::size_t n) {
  std::vector<Trade> v(n);
  std::int64_t t = 1'700'000'000'000;
  for (std::size_t i = 0; i < n; ++i) {
    t += static_cast<std::int64_t>(i % 7);  // ~3.5 ms apart: many trades per minute, bars roll over
    v[i] = Trade{t, 100.0f + static_cast<float>(i % 13) * 0.01f, 0.5f, static_cast<std::uint8_t>(i & 1)};
  }
  return v;
}

void BM_RingPushDrain(benchmark::State& state) {
  auto ring = trade_ring_new();
  auto trades = make_trades(4096);
  for (auto _ : state) {
    for (const auto& t : trades) trade_ring_push(*ring, t);
    auto batch = trade_ring_drain(*ring, 4096);
    benchmark::DoNotOptimize(batch.trades.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(trades.size()));
}
BENCHMARK(BM_RingPushDrain);

void BM_RingDrainAggregateM1(benchmark::State& state) {
  auto ring = trade_ring_new();
  auto trades = make_trades(1 << 20);
  auto agg = aggregator_new({TimeframeKind::M1});
  std::size_t pos = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4096; ++i) {
      Trade t = trades[pos++ & ((1 << 20) - 1)];
      trade_ring_push(*ring, t);
    }
    auto batch = trade_ring_drain(*ring, 4096);
    for (const auto& t : batch.trades) aggregator_on_trade(agg, t);
  }
  benchmark::DoNotOptimize(agg.series[0].size());
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_RingDrainAggregateM1);

void BM_AggregateM1(benchmark::State& state) {
  auto trades = make_trades(1 << 20);
  auto agg = aggregator_new({TimeframeKind::M1});
  for (auto _ : state) {
    for (const auto& t : trades) aggregator_on_trade(agg, t);
    benchmark::DoNotOptimize(agg.open_bars[0]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(trades.size()));
}
BENCHMARK(BM_AggregateM1);

}  // namespace

BENCHMARK_MAIN();
