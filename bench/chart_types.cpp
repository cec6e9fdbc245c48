// Chart-type studies over long inputs: footprint bars from 1,000,000 trades (batch and
// live), a TPO profile over 30 days of one-minute bars, a volume profile over 100,000 bars.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/chart_types/tpo.h"
#include "korvane-core/chart_types/volume_profile.h"

using namespace korvane;
using namespace korvane::chart_types;

namespace {

// A 64-bit linear congruential generator whose state wraps modulo 2^64. The seed is fixed and
// make_trades and make_bars each start their own copy, so every run and every benchmark gets the
// same input.
struct Lcg {
  std::uint64_t s = 0x9E3779B97F4A7C15ULL;
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // Dropping 11 bits leaves the top 53, which a double holds exactly; dividing by 2^53 then
    // gives a value in [0, 1), never 1 itself.
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

// A random walk around 40000 with ~3.6 ms between trades: ~16,700 trades per minute bar.
std::vector<market::Trade> make_trades(std::size_t n) {
  std::vector<market::Trade> v(n);
  Lcg rng;
  double price = 40000.0;
  std::int64_t t = 1'700'000'000'000;
  for (std::size_t i = 0; i < n; ++i) {
    price += (rng.next() - 0.5) * 2.0;
    // The cast truncates to a whole 0 to 7 ms, so times never go backwards but neighbouring trades
    // can share one.
    t += static_cast<std::int64_t>(rng.next() * 7.2);
    // Braced initialisers are evaluated left to right, so the size is drawn before the side on any
    // compiler. The side is 1 or 0, which BM_FootprintLive turns back into a flag.
    v[i] = {t, static_cast<float>(price), static_cast<float>(0.001 + rng.next()),
            static_cast<std::uint8_t>(rng.next() < 0.5)};
  }
  return v;
}

market::CandleSeries make_bars(std::size_t n) {
  market::CandleSeries s = market::candle_series_with_capacity(n);
  Lcg rng;
  double close = 40000.0;
  // Integer division drops the part of a minute: 1,700,000,000,000 becomes 1,699,999,980,000, so
  // each bar opens on a minute boundary.
  std::int64_t t = 1'700'000'000'000 / 60000 * 60000;
  for (std::size_t i = 0; i < n; ++i) {
    // Each bar opens at the close before it, so the series has no gaps.
    const double open = close;
    close += (rng.next() - 0.5) * 40.0;
    // The wicks extend outwards from the body, which keeps low <= open and close <= high for every
    // bar.
    const double hi = std::max(open, close) + rng.next() * 10.0;
    const double lo = std::min(open, close) - rng.next() * 10.0;
    market::candle_series_push(s, {t, static_cast<float>(open), static_cast<float>(hi), static_cast<float>(lo),
                                   static_cast<float>(close), static_cast<float>(rng.next() * 100.0)});
    t += 60000;
  }
  return s;
}

void BM_FootprintBatch(benchmark::State& state) {
  const auto trades = make_trades(1'000'000);
  // The benchmark argument carries the timeframe enum as an integer, as registered below.
  const auto tf = static_cast<market::TimeframeKind>(state.range(0));
  for (auto _ : state) {
    // The result is local to the loop, so allocating and freeing the bars is part of the measured
    // time.
    auto bars = build_footprint(trades, tf, 0.5f);
    benchmark::DoNotOptimize(bars.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(trades.size()));
}
BENCHMARK(BM_FootprintBatch)
    ->Arg(static_cast<int>(market::TimeframeKind::S1))
    ->Arg(static_cast<int>(market::TimeframeKind::M1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FootprintLive(benchmark::State& state) {
  const auto trades = make_trades(1'000'000);
  for (auto _ : state) {
    // A new state for each pass: a kept one would be fed the first trades again after the last
    // ones, with time jumping back, and its completed bars would carry over.
    LiveFootprint fp;
    fp.timeframe = market::TimeframeKind::M1;
    fp.tick_size = 0.5f;
    for (const auto& t : trades) footprint_on_trade(fp, t.price, t.size, t.time, t.side == 1);
    benchmark::DoNotOptimize(fp.completed.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(trades.size()));
}
BENCHMARK(BM_FootprintLive)->Unit(benchmark::kMillisecond);

void BM_TpoThirtyDays(benchmark::State& state) {
  // 30 days of 1,440 minutes make 43,200 bars.
  const auto bars = make_bars(30 * 1440);
  TpoSettings s;
  s.timezone = TpoTimezone::utc();
  for (auto _ : state) {
    auto sessions = build_tpo_profile(bars, 0, bars.size(), s);
    benchmark::DoNotOptimize(sessions.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bars.size()));
}
BENCHMARK(BM_TpoThirtyDays)->Unit(benchmark::kMillisecond);

void BM_VolumeProfile100k(benchmark::State& state) {
  const auto bars = make_bars(100'000);
  VpvrSettings s;
  for (auto _ : state) {
    auto p = volume_profile_for_range(bars, 0, bars.size(), s);
    benchmark::DoNotOptimize(p.levels.size());
  }
  // Items are input bars, not price levels, so the rate reads as bars per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bars.size()));
}
BENCHMARK(BM_VolumeProfile100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
