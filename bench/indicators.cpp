// Every built-in indicator kind over 1,000,000 bars with the picker's default parameters.
// The ns_per_bar counter is the figure to watch (aim: <= 5 for SMA, EMA, RSI and ATR).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "korvane-core/indicators/indicator.h"
#include "korvane-core/market/candle_series.h"
#include "testing/synthetic_candles.h"

using namespace korvane;
using namespace korvane::indicators;

namespace {

constexpr std::size_t kBars = 1'000'000;

const market::CandleSeries& series() {
  static const market::CandleSeries s = testing::random_walk_candles(kBars);
  return s;
}

using K = IndicatorKind;

void run(benchmark::State& state, IndicatorKind kind) {
  const auto& s = series();
  for (auto _ : state) {
    IndicatorOutput out = compute_indicator(s, kind);
    benchmark::DoNotOptimize(&out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBars));
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kBars),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Entry {
  const char* name;
  IndicatorKind kind;
};

const std::vector<Entry>& entries() {
  static const std::vector<Entry> e = {
      {"Sma", K::Sma{20}},
      {"Ema", K::Ema{20}},
      {"Wma", K::Wma{20}},
      {"Dema", K::Dema{20}},
      {"Tema", K::Tema{20}},
      {"Hma", K::Hma{20}},
      {"Ichimoku", K::Ichimoku{9, 26, 52}},
      {"ParabolicSar", K::ParabolicSar{0.02f, 0.2f}},
      {"SuperTrend", K::SuperTrend{10, 3.0f}},
      {"PivotPoints", K::PivotPoints{PivotType::Standard}},
      {"Rsi", K::Rsi{14}},
      {"Stoch", K::Stoch{14, 3, 3}},
      {"StochRsi", K::StochRsi{14, 14, 3, 3}},
      {"Cci", K::Cci{20}},
      {"WilliamsR", K::WilliamsR{14}},
      {"Roc", K::Roc{12}},
      {"Mfi", K::Mfi{14}},
      {"Cmo", K::Cmo{14}},
      {"Atr", K::Atr{14}},
      {"Bollinger", K::Bollinger{20, 2.0f}},
      {"Keltner", K::Keltner{20, 10, 1.5f}},
      {"Donchian", K::Donchian{20}},
      {"HistVolatility", K::HistVolatility{20}},
      {"Vwap", K::Vwap{}},
      {"Obv", K::Obv{}},
      {"Cmf", K::Cmf{20}},
      {"Rvol", K::Rvol{20}},
      {"ObImbalance", K::ObImbalance{5.0f, {45, 185, 135}, {248, 82, 80}, true, true}},
      {"AdLine", K::AdLine{}},
      {"Adx", K::Adx{14}},
      {"Aroon", K::Aroon{14}},
      {"Dmi", K::Dmi{14}},
      {"Macd", K::Macd{12, 26, 9}},
      {"Ppo", K::Ppo{12, 26, 9}},
  };
  return e;
}

const bool registered = [] {
  // As in the built-ins bench: freed lines go back to the heap for reuse, as in a running
  // program, so page faults of fresh 4 MB lines do not decide the figures.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (const auto& e : entries()) {
    benchmark::RegisterBenchmark((std::string("BM_Indicator/") + e.name).c_str(), [kind =
                                                                                       e.kind](benchmark::State& st) {
      run(st, kind);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// The plainest running-sum SMA(20) over the same closes, producing the same fresh line (NaN
// warm-up, the sum carried and divided per bar): the floor the library's SMA is held against.
void BM_SmaRunningSumLoop(benchmark::State& state) {
  const std::vector<float>& c = series().close;
  const std::size_t n = c.size(), p = 20;
  const float pf = static_cast<float>(p);
  for (auto _ : state) {
    std::vector<float> out(n);
    float s = 0.0f;
    for (std::size_t i = 0; i < p; ++i) {
      s += c[i];
      out[i] = std::nanf("");
    }
    out[p - 1] = s / pf;
    for (std::size_t i = p; i < n; ++i) {
      s += c[i] - c[i - p];
      out[i] = s / pf;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kBars),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SmaRunningSumLoop)->Unit(benchmark::kMillisecond);

// Textbook loops of the two kinds a classic C indicator library computes per bar, over the same
// bars and into a fresh line: the peers CCI(20) and OBV are held against.
void BM_CciPlainLoop(benchmark::State& state) {
  const auto& s = series();
  const std::size_t n = s.size(), p = 20;
  for (auto _ : state) {
    std::vector<float> out(n, std::nanf(""));
    std::vector<float> window(p);
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const float tp = (s.high[i] + s.low[i] + s.close[i]) / 3.0f;
      sum += tp;
      if (i >= p) sum -= window[i % p];
      window[i % p] = tp;
      if (i + 1 < p) continue;
      const float mean = sum / static_cast<float>(p);
      float dev = 0.0f;
      for (std::size_t k = 0; k < p; ++k) dev += std::fabs(window[k] - mean);
      dev /= static_cast<float>(p);
      out[i] = dev == 0.0f ? 0.0f : (tp - mean) / (0.015f * dev);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kBars),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CciPlainLoop)->Unit(benchmark::kMillisecond);

// Bollinger bands (20, 2) by the classic double-precision sliding sums of x and x^2 over the
// window, as a C indicator library computes them, into the same three fresh lines: the peer of
// BM_Indicator/Bollinger.
void BM_BollingerSlidingSumPeer(benchmark::State& state) {
  const std::vector<float>& c = series().close;
  const std::size_t n = c.size(), p = 20;
  const double pd = static_cast<double>(p), k = 2.0;
  for (auto _ : state) {
    std::vector<float> middle(n, std::nanf("")), upper(n, std::nanf("")), lower(n, std::nanf(""));
    double sum = 0, sum_sq = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = c[i];
      sum += x;
      sum_sq += x * x;
      if (i >= p) {
        const double old = c[i - p];
        sum -= old;
        sum_sq -= old * old;
      }
      if (i + 1 < p) continue;
      const double mean = sum / pd;
      const double var = sum_sq / pd - mean * mean;
      const double w = k * (var > 0.0 ? std::sqrt(var) : 0.0);
      middle[i] = static_cast<float>(mean);
      upper[i] = static_cast<float>(mean + w);
      lower[i] = static_cast<float>(mean - w);
    }
    benchmark::DoNotOptimize(middle.data());
    benchmark::DoNotOptimize(upper.data());
    benchmark::DoNotOptimize(lower.data());
  }
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kBars),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BollingerSlidingSumPeer)->Unit(benchmark::kMillisecond);

void BM_ObvPlainLoop(benchmark::State& state) {
  const auto& s = series();
  const std::size_t n = s.size();
  for (auto _ : state) {
    std::vector<float> out(n);
    float obv = 0.0f;
    out[0] = obv;
    for (std::size_t i = 1; i < n; ++i) {
      if (s.close[i] > s.close[i - 1])
        obv += s.volume[i];
      else if (s.close[i] < s.close[i - 1])
        obv -= s.volume[i];
      out[i] = obv;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kBars),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObvPlainLoop)->Unit(benchmark::kMillisecond);

// The classic C indicator library's loops for SMA, EMA, STOCH and SAR, in double precision as it
// computes them, over the same bars and into the same fresh float lines: the peers of
// BM_Indicator/Sma, Ema, Stoch and ParabolicSar.
void per_bar(benchmark::State& state) {
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kBars),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Sliding total over the period: the newest bar added, the result taken, the oldest removed.
template <class In>
void sma_double(const In& in, std::size_t n, std::size_t p, std::size_t first, float* out) {
  const double pd = static_cast<double>(p);
  double total = 0;
  std::size_t trailing = first;
  for (std::size_t i = first; i + 1 < first + p; ++i) total += in(i);
  for (std::size_t i = first + p - 1; i < n; ++i) {
    total += in(i);
    const double t = total;
    total -= in(trailing++);
    out[i] = static_cast<float>(t / pd);
  }
}

// As the library writes each result once into the caller's array, the fresh line is left
// unwritten but for the warm-up, which takes NaN.
void BM_SmaDoublePeer(benchmark::State& state) {
  const std::vector<float>& c = series().close;
  const std::size_t n = c.size(), p = 20;
  for (auto _ : state) {
    std::unique_ptr<float[]> out(new float[n]);
    std::fill_n(out.get(), p - 1, std::nanf(""));
    sma_double([&](std::size_t i) { return static_cast<double>(c[i]); }, n, p, 0, out.get());
    benchmark::DoNotOptimize(out.get());
  }
  per_bar(state);
}
BENCHMARK(BM_SmaDoublePeer)->Unit(benchmark::kMillisecond);

// Seeded with the average of the first period, then prev = (x - prev) * k + prev.
void BM_EmaDoublePeer(benchmark::State& state) {
  const std::vector<float>& c = series().close;
  const std::size_t n = c.size(), p = 20;
  const double k = 2.0 / static_cast<double>(p + 1);
  for (auto _ : state) {
    std::vector<float> out(n, std::nanf(""));
    double prev = 0;
    for (std::size_t i = 0; i < p; ++i) prev += c[i];
    prev /= static_cast<double>(p);
    out[p - 1] = static_cast<float>(prev);
    for (std::size_t i = p; i < n; ++i) {
      prev = (static_cast<double>(c[i]) - prev) * k + prev;
      out[i] = static_cast<float>(prev);
    }
    benchmark::DoNotOptimize(out.data());
  }
  per_bar(state);
}
BENCHMARK(BM_EmaDoublePeer)->Unit(benchmark::kMillisecond);

// Fast %K (14) from the window's extremes, each rescanned only when it leaves the window, then
// slow %K and %D as SMA(3) of the line before.
void BM_StochDoublePeer(benchmark::State& state) {
  const auto& s = series();
  const std::size_t n = s.size(), p = 14, smooth = 3, d = 3;
  for (auto _ : state) {
    std::vector<double> fast(n);
    std::vector<float> slow_k(n, std::nanf("")), slow_d(n, std::nanf(""));
    std::size_t lowest_at = 0, highest_at = 0;
    double lowest = 0, highest = 0;
    bool first = true;
    for (std::size_t i = p - 1; i < n; ++i) {
      const std::size_t trailing = i + 1 - p;
      if (first || lowest_at < trailing) {
        lowest_at = trailing;
        lowest = s.low[trailing];
        for (std::size_t j = trailing + 1; j <= i; ++j)
          if (s.low[j] < lowest) lowest = s.low[lowest_at = j];
      } else if (s.low[i] <= lowest) {
        lowest = s.low[lowest_at = i];
      }
      if (first || highest_at < trailing) {
        highest_at = trailing;
        highest = s.high[trailing];
        for (std::size_t j = trailing + 1; j <= i; ++j)
          if (s.high[j] > highest) highest = s.high[highest_at = j];
      } else if (s.high[i] >= highest) {
        highest = s.high[highest_at = i];
      }
      first = false;
      const double diff = (highest - lowest) / 100.0;
      fast[i] = diff != 0.0 ? (static_cast<double>(s.close[i]) - lowest) / diff : 0.0;
    }
    sma_double([&](std::size_t i) { return fast[i]; }, n, smooth, p - 1, slow_k.data());
    sma_double([&](std::size_t i) { return static_cast<double>(slow_k[i]); }, n, d, p + smooth - 2, slow_d.data());
    benchmark::DoNotOptimize(slow_k.data());
    benchmark::DoNotOptimize(slow_d.data());
  }
  per_bar(state);
}
BENCHMARK(BM_StochDoublePeer)->Unit(benchmark::kMillisecond);

// Parabolic SAR (0.02, 0.2): the direction from the first two bars' down move, then the stop
// kept beyond the last two bars' extremes and flipped when a bar crosses it. Bars 1.. are written.
void sar_double(const market::CandleSeries& s, float* out) {
  const std::size_t n = s.size();
  const double acc = 0.02, max_acc = 0.2;
  const double down = static_cast<double>(s.low[0]) - s.low[1], up = static_cast<double>(s.high[1]) - s.high[0];
  bool is_long = !(down > 0 && down > up);
  double af = acc;
  double new_high = s.high[0], new_low = s.low[0];
  double ep = is_long ? s.high[1] : s.low[1];
  double sar = is_long ? new_low : new_high;
  new_low = s.low[1];
  new_high = s.high[1];
  for (std::size_t i = 1; i < n; ++i) {
    const double prev_low = new_low, prev_high = new_high;
    new_low = s.low[i];
    new_high = s.high[i];
    if (is_long) {
      if (new_low <= sar) {
        is_long = false;
        sar = std::max({ep, prev_high, new_high});
        out[i] = static_cast<float>(sar);
        af = acc;
        ep = new_low;
        sar = std::max({sar + af * (ep - sar), prev_high, new_high});
      } else {
        out[i] = static_cast<float>(sar);
        if (new_high > ep) {
          ep = new_high;
          af = std::min(af + acc, max_acc);
        }
        sar = std::min({sar + af * (ep - sar), prev_low, new_low});
      }
    } else {
      if (new_high >= sar) {
        is_long = true;
        sar = std::min({ep, prev_low, new_low});
        out[i] = static_cast<float>(sar);
        af = acc;
        ep = new_high;
        sar = std::min({sar + af * (ep - sar), prev_low, new_low});
      } else {
        out[i] = static_cast<float>(sar);
        if (new_low < ep) {
          ep = new_low;
          af = std::min(af + acc, max_acc);
        }
        sar = std::max({sar + af * (ep - sar), prev_high, new_high});
      }
    }
  }
}

void BM_ParabolicSarDoublePeer(benchmark::State& state) {
  const auto& s = series();
  for (auto _ : state) {
    std::vector<float> out(s.size(), std::nanf(""));
    sar_double(s, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  per_bar(state);
}
BENCHMARK(BM_ParabolicSarDoublePeer)->Unit(benchmark::kMillisecond);

// As the library is called: into the caller's buffer, allocated once, each result written once.
// BM_Indicator/ParabolicSar is held against this one.
void BM_ParabolicSarDoublePeerIntoBuffer(benchmark::State& state) {
  const auto& s = series();
  std::unique_ptr<float[]> out(new float[s.size()]);
  out[0] = std::nanf("");
  for (auto _ : state) {
    sar_double(s, out.get());
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  per_bar(state);
}
BENCHMARK(BM_ParabolicSarDoublePeerIntoBuffer)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state) {
  const auto& s = series();
  IndicatorCacheSlot slot;
  const IndicatorKind kind = K::Rsi{14};
  indicator_cache_get(s, kind, slot);
  for (auto _ : state) benchmark::DoNotOptimize(&indicator_cache_get(s, kind, slot));
}
BENCHMARK(BM_CacheHit);

}  // namespace

BENCHMARK_MAIN();
