// Trade ring push + drain, and trades aggregated into one-minute bars.
//
// The *Spsc cases run one producer thread and one consumer (the benchmark thread) side by side,
// as the feed tasks and the frame update do. Each thread is pinned to its own core, the first two
// the process may use (taskset -c a,b picks them), so the scheduler cannot stack both on one core
// or move them mid-run; each case reports the median of five runs.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <utility>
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

// Waits a few microseconds without giving up the core (a yield hands it to another process on a
// busy machine, and under a hypervisor a pause instruction can cost a VM exit). Polling the
// other side's index seldom keeps its cache line with its owner: a frame update reads it once
// per frame, and polling it every few hundred nanoseconds halves the producer's rate.
void spin_pause() {
  for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(i);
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

// The same trades pushed in runs of `batch`, as a decode loop that has a frame's trades at hand.
void BM_RingPushBatchDrain(benchmark::State& state) {
  const auto batch = static_cast<std::size_t>(state.range(0));
  auto ring = trade_ring_new();
  auto trades = make_trades(4096);
  for (auto _ : state) {
    for (std::size_t i = 0; i < trades.size(); i += batch)
      trade_ring_push_batch(*ring, std::span<const Trade>(trades).subspan(i, std::min(batch, trades.size() - i)));
    auto drained = trade_ring_drain(*ring, 4096);
    benchmark::DoNotOptimize(drained.trades.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(trades.size()));
}
BENCHMARK(BM_RingPushBatchDrain)->Arg(16)->Arg(64)->Arg(4096);

// One producer thread pushing `batch` trades at a time (1 = single pushes) while the benchmark
// thread drains blocks of at least 4096 trades, as a frame update finds them. Every trade is
// delivered (a push that finds the ring full is retried; the drain's budget is the whole ring, so
// it sheds nothing): the figure is the rate of trades through the ring.
// The ring under test behind the calls the SPSC runner makes: the producer pushes through its own
// lane, as a feed does.
struct OurRing {
  std::shared_ptr<TradeRing> ring = trade_ring_new();
  TradeRingWriter writer = trade_ring_writer(ring);
  bool push(const Trade& t) { return writer.push(t); }
  std::size_t push_batch(std::span<const Trade> t) { return writer.push_batch(t); }
  std::size_t len() const { return trade_ring_len(*ring); }
  void drain_into(std::vector<Trade>& out) { trade_ring_drain_into(*ring, out, kTradeRingSlots); }
};

// The same through the ring's shared lane (behind its lock), as a ticker poll pushes.
struct OurRingSharedLane {
  std::shared_ptr<TradeRing> ring = trade_ring_new();
  bool push(const Trade& t) { return trade_ring_push(*ring, t); }
  std::size_t push_batch(std::span<const Trade> t) { return trade_ring_push_batch(*ring, t); }
  std::size_t len() const { return trade_ring_len(*ring); }
  void drain_into(std::vector<Trade>& out) { trade_ring_drain_into(*ring, out, kTradeRingSlots); }
};

// The peer: a plain single-producer ring of 24-byte trades of the same capacity, the producer
// reading the consumer's index on each push and the consumer copying a block out.
struct PlainSpscRing {
  static constexpr std::uint64_t kMask = kTradeRingSlots - 1;
  std::unique_ptr<Trade[]> slots{new Trade[kTradeRingSlots]};
  alignas(64) std::atomic<std::uint64_t> head{0};
  alignas(64) std::atomic<std::uint64_t> tail{0};

  bool push(const Trade& t) {
    const std::uint64_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) >= kMask) return false;
    slots[h & kMask] = t;
    head.store(h + 1, std::memory_order_release);
    return true;
  }
  std::size_t push_batch(std::span<const Trade> trades) {
    const std::uint64_t h = head.load(std::memory_order_relaxed);
    const std::uint64_t room = kMask - (h - tail.load(std::memory_order_acquire));
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, trades.size()));
    for (std::size_t i = 0; i < n; ++i) slots[(h + i) & kMask] = trades[i];
    head.store(h + n, std::memory_order_release);
    return n;
  }
  std::size_t len() const {
    return static_cast<std::size_t>(head.load(std::memory_order_acquire) - tail.load(std::memory_order_relaxed));
  }
  void drain_into(std::vector<Trade>& out) {
    out.clear();
    const std::uint64_t t = tail.load(std::memory_order_relaxed);
    const std::uint64_t h = head.load(std::memory_order_acquire);
    for (std::uint64_t i = t; i != h; ++i) out.push_back(slots[i & kMask]);
    tail.store(h, std::memory_order_release);
  }
};

// The first two cores of the process's affinity set, or none when it has fewer.
std::optional<std::pair<int, int>> two_allowed_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  int found[2] = {-1, -1}, k = 0;
  for (int c = 0; c < CPU_SETSIZE && k < 2; ++c)
    if (CPU_ISSET(c, &set)) found[k++] = c;
  if (k < 2) return std::nullopt;
  return std::pair{found[0], found[1]};
}

bool pin_thread(pthread_t thread, int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}

// Restores the benchmark thread's affinity after a case, so later cases run as started.
struct AffinityGuard {
  cpu_set_t saved;
  AffinityGuard() { sched_getaffinity(0, sizeof saved, &saved); }
  ~AffinityGuard() { sched_setaffinity(0, sizeof saved, &saved); }
};

template <class Ring>
void run_spsc(benchmark::State& state) {
  const auto cores = two_allowed_cores();
  if (!cores) {
    state.SkipWithError("needs two cores (taskset -c a,b)");
    for (auto _ : state) {
    }
    return;
  }
  AffinityGuard restore;
  if (!pin_thread(pthread_self(), cores->first)) {
    state.SkipWithError("could not pin the consumer");
    for (auto _ : state) {
    }
    return;
  }
  const auto batch = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t kPerIteration = std::size_t{1} << 20;
  constexpr std::size_t kBlock = 4096;
  Ring ring;
  std::atomic<std::uint64_t> go{0};
  std::atomic<bool> stop{false};
  std::atomic<double> producer_cpu{0};
  std::thread producer([&, core = cores->second] {
    pin_thread(pthread_self(), core);
    // Trades are made as a decoder would hand them over, in time order.
    std::vector<Trade> pending(batch);
    std::int64_t time = 1'700'000'000'000;
    auto make = [&time](std::size_t i) {
      return Trade{++time, 100.0f + static_cast<float>(i % 13) * 0.01f, 0.5f, static_cast<std::uint8_t>(i & 1)};
    };
    std::uint64_t seen = 0;
    for (;;) {
      while (go.load(std::memory_order_acquire) == seen && !stop.load(std::memory_order_relaxed)) spin_pause();
      if (stop.load(std::memory_order_relaxed)) {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        producer_cpu = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
        return;
      }
      ++seen;
      if (batch == 1) {
        for (std::size_t i = 0; i < kPerIteration; ++i) {
          const Trade t = make(i);
          while (!ring.push(t)) spin_pause();
        }
        continue;
      }
      for (std::size_t i = 0; i < kPerIteration; i += batch) {
        for (std::size_t k = 0; k < batch; ++k) pending[k] = make(i + k);
        std::span<const Trade> rest(pending);
        for (;;) {
          rest = rest.subspan(ring.push_batch(rest));
          if (rest.empty()) break;
          spin_pause();
        }
      }
    }
  });
  std::vector<Trade> buffer;
  buffer.reserve(kTradeRingSlots);
  for (auto _ : state) {
    go.fetch_add(1, std::memory_order_release);
    std::size_t got = 0;
    while (got < kPerIteration) {
      if (ring.len() < std::min(kBlock, kPerIteration - got)) {
        spin_pause();
        continue;
      }
      ring.drain_into(buffer);
      got += buffer.size();
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  stop.store(true);
  producer.join();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPerIteration));
  // The producer's processor time over the iterations (near the wall time when it had its core).
  state.counters["producer_cpu"] = benchmark::Counter(producer_cpu.load(), benchmark::Counter::kAvgIterations);
}
void BM_RingSpsc(benchmark::State& state) { run_spsc<OurRing>(state); }
BENCHMARK(BM_RingSpsc)->Arg(1)->Arg(64)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RingSpscSharedLane(benchmark::State& state) { run_spsc<OurRingSharedLane>(state); }
BENCHMARK(BM_RingSpscSharedLane)->Arg(1)->Arg(64)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainSpscPeer(benchmark::State& state) { run_spsc<PlainSpscRing>(state); }
BENCHMARK(BM_PlainSpscPeer)->Arg(1)->Arg(64)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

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
