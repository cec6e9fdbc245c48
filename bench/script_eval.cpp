// Script interpreter overhead: a typical indicator script over 100,000 bars, whole-series
// and bar by bar, next to the same built-ins called directly from C++.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <vector>

#include "korvane-script/src/eval/evaluator.h"
#include "korvane-script/src/eval/streaming.h"
#include "korvane-script/src/parser/parser.h"
#include "korvane-script/src/runtime/registry.h"

namespace {

using namespace korvane::script;

constexpr std::size_t kBars = 100'000;

// Series of 100,000 bars sit near the allocator's mmap and trim thresholds, which then
// decide whether an iteration pays fresh page faults, and made the figures depend on the
// order the benchmarks ran in. Both variants run with the heap kept.
const bool kHeapKept = [] {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return true;
}();
// Bar 0 has open 100, close 101, high 101.5 and low 99.5: body 1, range 2, strength 1 / 2.01 =
// 0.4975, floor of 49.75 is 49, and hl2 of 100.5 halved adds 50.25, giving 99.25. The direct
// versions below spell out the same steps, so a change here must be made in both.
constexpr const char* kScript =
    "let body = close - open\n"
    "let range = high - low\n"
    "let strength = abs(body) / (range + 0.01)\n"
    "output floor(strength * 100) + hl2 * 0.5\n";

struct Columns {
  std::vector<float> open, high, low, close, volume;
  std::vector<std::int64_t> time;
  Columns() {
    for (std::size_t i = 0; i < kBars; ++i) {
      float base = 100.0f + 10.0f * std::sin(static_cast<float>(i) * 0.01f);
      float move = std::cos(static_cast<float>(i) * 0.37f);
      open.push_back(base);
      close.push_back(base + move);
      // Adding the size of the move keeps the high above both open and close, whichever way the
      // bar goes.
      high.push_back(base + std::fabs(move) + 0.5f);
      low.push_back(base - 0.5f);
      volume.push_back(1000.0f);
      time.push_back(static_cast<std::int64_t>(i) * 60'000);
    }
  }
  // The order is positional, with time last; StreamBar below takes time first.
  ScriptInputs inputs() const { return {open, high, low, close, volume, time}; }
};

// Built once on first use; the benchmarks fetch the reference before their loops so that filling
// the columns is not timed.
const Columns& columns() {
  static const Columns c;
  return c;
}

SandboxLimits bench_limits() {
  SandboxLimits l;
  l.cpu_soft = l.cpu_hard = std::chrono::hours(1);
  l.mem_cap_bytes = UINT64_MAX;
  return l;
}

void per_bar(benchmark::State& state) {
  state.counters["time_per_bar"] = benchmark::Counter(
      static_cast<double>(kBars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WholeSeriesScript(benchmark::State& state) {
  // Parsed once outside the loop, so the figure covers evaluation alone.
  auto prog = parse_program(kScript);
  const auto& c = columns();
  for (auto _ : state) {
    EvalCounter counter = sandbox_run_start(bench_limits(), make_cancel_flag());
    auto r = run_script_program(*prog, c.inputs(), counter);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  per_bar(state);
}
BENCHMARK(BM_WholeSeriesScript)->Unit(benchmark::kMicrosecond);

// The same computation with the built-ins called directly.
void BM_WholeSeriesDirect(benchmark::State& state) {
  const auto& c = columns();
  const Span span{};
  for (auto _ : state) {
    EvalCounter counter = sandbox_run_start(bench_limits(), make_cancel_flag());
    SeriesData body(kBars), range(kBars);
    for (std::size_t i = 0; i < kBars; ++i) {
      // Each step is worked out in double and narrowed to float before the next, as the values are
      // stored in float series. Merging steps would drop roundings and change the work compared.
      body[i] = static_cast<float>(static_cast<double>(c.close[i]) - c.open[i]);
      range[i] = static_cast<float>(static_cast<double>(c.high[i]) - c.low[i]);
    }
    auto a = dispatch_builtin("abs", Args{Value::series(std::move(body))}, span, counter);
    // A reference into the result of abs, edited in place so that no further series is allocated.
    // It must not be used once *a is moved into floor below.
    SeriesData& strength = a->as_series();
    for (std::size_t i = 0; i < kBars; ++i) {
      float denom = static_cast<float>(static_cast<double>(range[i]) + 0.01);
      strength[i] = static_cast<float>(static_cast<double>(strength[i]) / denom);
      strength[i] = static_cast<float>(static_cast<double>(strength[i]) * 100);
    }
    auto f = dispatch_builtin("floor", Args{std::move(*a)}, span, counter);
    SeriesData& out = f->as_series();
    for (std::size_t i = 0; i < kBars; ++i) {
      // The script's hl2, which the C++ side has to compute itself from high and low.
      float hl2 = (c.high[i] + c.low[i]) * 0.5f;
      out[i] = static_cast<float>(static_cast<double>(out[i]) + static_cast<float>(static_cast<double>(hl2) * 0.5));
    }
    benchmark::DoNotOptimize(out.data());
  }
  per_bar(state);
}
BENCHMARK(BM_WholeSeriesDirect)->Unit(benchmark::kMicrosecond);

void BM_StreamingScript(benchmark::State& state) {
  auto prog = parse_program(kScript);
  const auto& c = columns();
  for (auto _ : state) {
    // Fresh for each pass, so every pass starts from bar 0 without earlier state.
    BuiltinStateTable table;
    for (std::size_t i = 0; i < kBars; ++i) {
      StreamBar bar{c.time[i], c.open[i], c.high[i], c.low[i], c.close[i], c.volume[i]};
      auto r = run_script_streaming_relaxed(*prog, table, bar);
      benchmark::DoNotOptimize(r);
    }
  }
  per_bar(state);
}
BENCHMARK(BM_StreamingScript)->Unit(benchmark::kMillisecond);

void BM_StreamingDirect(benchmark::State& state) {
  const auto& c = columns();
  const Span span{};
  for (auto _ : state) {
    BuiltinStateTable table;
    for (std::size_t i = 0; i < kBars; ++i) {
      // The counter the relaxed streaming entry makes for each tick.
      EvalCounter counter(relaxed_limits(), nullptr, nullptr);
      double body = static_cast<double>(c.close[i]) - c.open[i];
      double range = static_cast<double>(c.high[i]) - c.low[i];
      // Both calls share one table and are told apart by the 1 here and the 2 below.
      auto a = dispatch_builtin_streaming("abs", Args{Value::number(body)}, table, 1, span, counter);
      // Unlike the whole-series version, values stay in double from bar to output; only the hl2
      // part below is rounded to float.
      double strength = a->as_number() / (range + 0.01);
      auto f = dispatch_builtin_streaming("floor", Args{Value::number(strength * 100)}, table, 2, span, counter);
      double out = f->as_number() + static_cast<double>((c.high[i] + c.low[i]) * 0.5f) * 0.5;
      benchmark::DoNotOptimize(out);
    }
  }
  per_bar(state);
}
// Shown in milliseconds where the whole-series pair uses microseconds; time_per_bar is the figure
// that compares across all four.
BENCHMARK(BM_StreamingDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
